#pragma once

#include "core/channel_value.h"

#include <memory>

namespace velmora::runner::win32 {

class MethodResult;

inline constexpr const char *kBrowserLoginChannelName = "velmora/browser_login";

// The runner's end of velmora/browser_login: "take" hands out the pending sign-in link once
// (an empty string when there is none). The loopback peer check "verifyPeer" is not built yet
// and answers "not implemented", as any other method does.
void HandleBrowserLoginCall(const core::MethodCall &call, std::unique_ptr<MethodResult> result);

} // namespace velmora::runner::win32
