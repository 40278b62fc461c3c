#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace velmora::runner {

// A sibling program's browser sign-in link: 23 to 512 bytes that begin, byte for byte, with
// "mireldovra://login/" and hold only printable ASCII other than the double quote and the
// backslash (the rules of core/sign_in_link.h). The bare prefix is a link.
bool isSignInLink(QByteArrayView utf8);

// The same rules for a link that a second start forwarded: 1 to 512 bytes, no NUL byte.
bool isForwardedSignInLink(QByteArrayView data);

// The process's one pending sign-in link, kept until the app takes it. A later link
// replaces one that was not taken. UI thread only.
class PendingLoginLink {
public:
    static void set(QByteArray link);
    // The link, handed out once: a second take answers empty.
    static QByteArray take();
};

} // namespace velmora::runner
