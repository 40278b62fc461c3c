/*
 * Registers the kit's two QML modules once per process, and does so before selecting the controls
 * style.
 */
#include "kestrio_ui/kit_qml.h"

#include <QQuickStyle>

void qml_register_types_Velmora_Kit();
void qml_register_types_Velmora_Kit_Style();

namespace velmora {

void registerKitQml()
{
    // The initialiser of a static local runs once, so repeated calls are harmless.
    static const bool done = [] {
        qml_register_types_Velmora_Kit();
        qml_register_types_Velmora_Kit_Style();
        return true;
    }();
    (void)done;
}

void useKitStyle()
{
    registerKitQml();
    QQuickStyle::setStyle(QStringLiteral("Velmora.Kit.Style"));
    QQuickStyle::setFallbackStyle(QStringLiteral("Basic"));
}

} // namespace velmora
