#include "pages/pages_qml.h"

void qml_register_types_Velmora_Pages_Launch();
void qml_register_types_Velmora_Pages_Home();
void qml_register_types_Velmora_Router();
void qml_register_types_Velmora_Pages_SignIn();

namespace velmora {

void registerPagesQml()
{
    static const bool done = [] {
        qml_register_types_Velmora_Pages_Launch();
        qml_register_types_Velmora_Router();
        qml_register_types_Velmora_Pages_Home();
        qml_register_types_Velmora_Pages_SignIn();
        return true;
    }();
    (void)done;
}

} // namespace velmora
