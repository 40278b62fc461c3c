#include "kestrio_ui/kit_qml.h"
#include "kestrio_ui/qel_theme.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#if __has_include("design/design_qml.h")
#include "design/design_qml.h"
#define VELMORA_HAS_DESIGN 1
#endif

namespace {

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption shots(QStringLiteral("screenshot"), QStringLiteral("Write a PNG of each page to DIR."),
                             QStringLiteral("DIR"));
    parser.addOption(shots);
    parser.process(app);

    velmora::useKitStyle();
#ifdef VELMORA_HAS_DESIGN
    velmora::registerDesignQml();
#endif
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(960, 760);
    view.setSource(QUrl(QStringLiteral("qrc:/Velmora/KitGallery/Gallery.qml")));
    if (view.status() != QQuickView::Ready)
        return 1;
    auto *theme = velmora::QelTheme::instance();

    if (!parser.isSet(shots)) {
        view.show();
        return app.exec();
    }

    // Still frames: no animation half-way through a screenshot.
    theme->setReduceMotion(true);
    const QDir dir(parser.value(shots));
    if (!QDir().mkpath(dir.absolutePath()))
        return 1;
    view.show();
    QQuickItem *root = view.rootObject();
    const QStringList pages = root->property("pageNames").toStringList();
    for (const QString &page : pages) {
        for (auto mode : {velmora::QelThemeMode::Light, velmora::QelThemeMode::Dark}) {
            theme->setMode(mode);
            root->setProperty("currentPage", page);
            settle(400);
            const QString name = page + (mode == velmora::QelThemeMode::Dark ? "-dark.png" : "-light.png");
            if (!view.grabWindow().save(dir.filePath(name)))
                return 1;
        }
    }
    return 0;
}
