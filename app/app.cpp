#include "app.h"

#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"

#include <QQmlEngine>

namespace velmora {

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
}

QUrl appRootUrl()
{
    return QUrl(QStringLiteral("qrc:/Velmora/App/Main.qml"));
}

} // namespace velmora
