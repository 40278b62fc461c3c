#include "browser_login_channel.h"

#include "core/sign_in_link.h"
#include "engine/method_channel.h"

namespace velmora::runner::win32 {

void HandleBrowserLoginCall(const core::MethodCall &call, std::unique_ptr<MethodResult> result)
{
    if (call.method == "take") {
        result->Success(core::PendingLoginLink::take());
        return;
    }
    result->NotImplemented();
}

} // namespace velmora::runner::win32
