#include "state/updates/update_state.h"

namespace velmora {

UpdateState UpdateController::build(Ref &)
{
    return {};
}

const NotifierProvider<UpdateController> updateProvider{"updateProvider"};

} // namespace velmora
