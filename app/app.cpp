#include "app.h"

#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "state/session.h"

#include <QQmlEngine>
#include <memory>

namespace velmora {

namespace {
// Owned here, reached everywhere through ProviderContainer::current().
std::unique_ptr<ProviderContainer> g_container;
} // namespace

void initializeApp(QQmlEngine &engine)
{
    // Our modules live under qrc:/<URI path> (RESOURCE_PREFIX /).
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The kit module and our controls style must be registered before the first import.
    useKitStyle();
    registerDesignQml();
    installAvatarImages(engine);
    registerL10nQml();
    AppLocale::instance().attachToEngine(&engine);

    g_container = std::make_unique<ProviderContainer>();
    bindAccountToSession(*g_container);
    // State classes that QML makes find it here.
    ProviderContainer::setCurrent(g_container.get());
    // Stores and clients close while the event loop still runs, with the engine that shows them.
    QObject::connect(&engine, &QObject::destroyed, [owned = g_container.get()] {
        if (g_container.get() != owned)
            return;
        ProviderContainer::setCurrent(nullptr);
        g_container->dispose();
        g_container.reset();
    });
}

QUrl appRootUrl()
{
    return QUrl(QStringLiteral("qrc:/Velmora/App/Main.qml"));
}

} // namespace velmora
