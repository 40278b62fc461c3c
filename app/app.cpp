#include "app.h"

#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "kestrio_ui/qel_theme.h"
#include "l10n/app_locale.h"
#include "pages/pages_qml.h"
#include "platform/clipboard_image.h"
#include "privacy/privacy_qml.h"
#include "startup.h"
#include "state/session.h"
#include "ui/bubbles/bubble_images.h"
#include "ui/views.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>

void qml_register_types_Velmora_App();
void qml_register_types_Velmora_State();

namespace velmora {

namespace {

// The start-up sequence runs once per process, before the window shows its first screen.
void startApplication()
{
    registerPrivacyQml();
    qml_register_types_Velmora_State();
    registerPagesQml();
    qml_register_types_Velmora_App();
    AppStartup::instance().start();
}

std::unique_ptr<ProviderContainer> g_container;
} // namespace

void initializeApp(QQmlEngine &engine)
{
    // Our modules live under qrc:/<URI path> (RESOURCE_PREFIX /).
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Pictures up to the clipboard's 8192 x 8192 decode; every reader keeps its own size check.
    raiseImageAllocationLimit();
    // The kit module and our controls style must be registered before the first import.
    useKitStyle();
    registerDesignQml();
    installAvatarImages(engine);
    installBubbleImages(engine);
    registerL10nQml();
    registerUiQml();
    AppLocale::instance().attachToEngine(&engine);

    g_container = std::make_unique<ProviderContainer>();
    ProviderContainer::setCurrent(g_container.get());
    bindAccountToSession(*g_container);
    // Stores and clients close while the event loop still runs, with the engine that shows them.
    QObject::connect(&engine, &QObject::destroyed, [owned = g_container.get()] {
        if (g_container.get() != owned)
            return;
        g_container->dispose();
        if (ProviderContainer::current() == g_container.get())
            ProviderContainer::setCurrent(nullptr);
        g_container.reset();
    });
    startApplication();
}

QUrl appRootUrl()
{
    return QUrl(QStringLiteral("qrc:/Velmora/App/Main.qml"));
}

void followPageBackground(QQuickWindow &window)
{
    QelTheme *theme = QelTheme::instance();
    const auto follow = [&window, theme] { window.setColor(theme->components().pageBackground); };
    follow();
    QObject::connect(theme, &QelTheme::changed, &window, follow);
}

} // namespace velmora
