/*
 * Runs the QML module's type registration once per process, however often it is called.
 */
#include "privacy/privacy_qml.h"

void qml_register_types_Velmora_Privacy();

namespace velmora {

void registerPrivacyQml()
{
    static const bool done = [] {
        qml_register_types_Velmora_Privacy();
        return true;
    }();
    (void)done;
}

} // namespace velmora
