#include "app.h"

#include <QQmlEngine>

namespace velmora {

void initializeApp(QQmlEngine &engine)
{
    // Our modules live under qrc:/<URI path> (RESOURCE_PREFIX /).
    engine.addImportPath(QStringLiteral("qrc:/"));
}

QUrl appRootUrl()
{
    return QUrl(QStringLiteral("qrc:/Velmora/App/Main.qml"));
}

} // namespace velmora
