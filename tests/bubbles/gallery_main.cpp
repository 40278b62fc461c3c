// The bubble gallery in a window: the gallery's stand-in files, uploads and playback in the
// container, and where the pictures go (`--screenshot DIR`, else the build's screenshots).
#include "core/state/providers.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "support/scripted_ui.h"
#include "support/test_paths.h"
#include "ui/bubbles/bubble_gallery.h"
#include "ui/bubbles/bubble_images.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/views.h"

#include <QDir>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <cstring>

using namespace velmora;

namespace {
// Filled in by main() before the runner starts and not changed afterwards, which is what lets
// screenshotFolder be declared CONSTANT.
QString g_screenshots;
}

class GalleryDriver : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString screenshotFolder READ screenshotFolder CONSTANT)
public:
    QString screenshotFolder() const { return g_screenshots; }
    // mkpath() creates missing parents too and returns true for a folder that already exists.
    Q_INVOKABLE bool makeFolder(const QString &path) const { return QDir().mkpath(path); }
};

// Qt Quick Test finds these slots by name, so renaming one silently stops it from being called.
class Setup : public QObject {
    Q_OBJECT
    std::unique_ptr<ProviderContainer> m_container;
    // The folder is deleted with this object, which main() keeps until the run is over.
    QTemporaryDir m_files;

public slots:
    // Runs before there is an engine, so the types are registered by the time QML imports them.
    void applicationAvailable()
    {
        useKitStyle();
        registerDesignQml();
        registerL10nQml();
        registerUiQml();
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        installAvatarImages(*engine);
        installBubbleImages(*engine);
        m_container = std::make_unique<ProviderContainer>();
        // The overrides go in before the container becomes current, so nothing can read the real
        // prompts or navigator through it.
        m_container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(std::make_shared<test::ScriptedPrompts>()));
        m_container->overrideWithValue(navigatorProvider,
                                       std::shared_ptr<Navigator>(std::make_shared<test::ScriptedNavigator>()));
        installBubbleGallery(*m_container, m_files.path());
        ProviderContainer::setCurrent(m_container.get());
        qmlRegisterSingletonInstance("Velmora.GalleryTest", 1, 0, "Driver", new GalleryDriver);
    }
    void cleanupTestCase()
    {
        ProviderContainer::setCurrent(nullptr);
        // Still null if no engine was ever made.
        if (m_container)
            m_container->dispose();
    }
};

int main(int argc, char **argv)
{
    // Takes "--screenshot DIR" out before the test runner reads the arguments.
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        // As the last argument, with no folder after it, the flag is not taken and goes on to the
        // runner.
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            g_screenshots = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        args.push_back(argv[i]);
    }
    if (g_screenshots.isEmpty())
        g_screenshots = QDir::currentPath() + QStringLiteral("/screenshots/bubbles");
    int count = int(args.size());
    Setup setup;
    // Kept in a variable because constData() points into it for the whole run.
    const QByteArray tests = velmora::test::sourcePath(u"tests/bubbles/qml").toLocal8Bit();
    return quick_test_main_with_setup(count, args.data(), "bubble_gallery", tests.constData(), &setup);
}

#include "gallery_main.moc"
