#include "state/media_module.h"

namespace velmora {

// Compiled apart from the rest of the state (outside its unity batches): only this small
// object differs between two checkouts, the others come from the compiler cache.
QString mediaModuleBuildFolder()
{
    return QStringLiteral(VELMORA_MEDIA_MODULE_DIR);
}

} // namespace velmora
