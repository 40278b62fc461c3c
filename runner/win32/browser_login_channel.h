#pragma once

#include "core/channel_value.h"
#include "win32_headers.h"

#include <cstdint>
#include <memory>

namespace velmora::runner::win32 {

class MethodResult;

inline constexpr const char *kBrowserLoginChannelName = "velmora/browser_login";

// The runner's end of velmora/browser_login: "take" hands out the pending sign-in link once
// (an empty string when there is none); "verifyPeer" tells whether the client of a loopback
// connection to the app's sign-in server runs as this user in this session.
void HandleBrowserLoginCall(const core::MethodCall &call, std::unique_ptr<MethodResult> result);

// Whether the connection from 127.0.0.1:`peerPort` to 127.0.0.1:`localPort` is one of our own
// server's: a listener of this process on `localPort`, our accepted end of the connection
// established, and the client's end owned by a process of this user in this Windows session.
// Fails closed: anything that cannot be read, the system's process ids, equal ports or a port
// of 0 give false.
bool IsLoopbackPeerOfCurrentUser(std::uint16_t localPort, std::uint16_t peerPort);

} // namespace velmora::runner::win32
