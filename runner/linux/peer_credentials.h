#pragma once

#include <optional>
#include <sys/types.h>

namespace velmora::runner {

// The user id of the process at the other end of a connected local (Unix) socket, or none
// when the system cannot tell.
std::optional<uid_t> localPeerUid(int socketDescriptor);

// Whether the other end of the local socket runs as this process's real user.
bool isLocalPeerOfCurrentUser(int socketDescriptor);

} // namespace velmora::runner
