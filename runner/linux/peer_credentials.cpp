/*
 * Asks the kernel, through SO_PEERCRED, which user is at the other end of a connected Unix socket
 * and compares it with our real user id; a failed query counts as no match.
 */
#include "linux/peer_credentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace velmora::runner {

std::optional<uid_t> localPeerUid(int socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool isLocalPeerOfCurrentUser(int socketDescriptor)
{
    const auto uid = localPeerUid(socketDescriptor);
    return uid && *uid == getuid();
}

} // namespace velmora::runner
