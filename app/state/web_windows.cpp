/*
 * An empty window list, rebuilt for each user and emptied on request.
 */
#include "state/web_windows.h"

#include "state/session.h"

namespace velmora {

WebWindowsState WebWindows::build(Ref &ref)
{
    // The value goes unused; watching it makes a change of user rebuild the state.
    ref.watch(userIdProvider);
    return {};
}

void WebWindows::closeAll()
{
    setState({});
}

const NotifierProvider<WebWindows> webWindowsProvider{"webWindowsProvider"};

} // namespace velmora
