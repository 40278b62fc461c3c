#include "pages/pages_qml.h"

void qml_register_types_Velmora_Pages_Launch();

namespace velmora {

void registerPagesQml()
{
    static const bool done = [] {
        qml_register_types_Velmora_Pages_Launch();
        return true;
    }();
    (void)done;
}

} // namespace velmora
