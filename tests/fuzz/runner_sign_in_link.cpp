// The sign-in link checks of the runner: a link given on the command line, and one that a
// second start forwarded over the local socket. An accepted link has the prefix, the
// length bounds and none of the characters that would break out of a quoted argument.
#include "fuzz_support.h"
#include "sign_in_link.h"

using namespace velmora::runner;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const bool link = isSignInLink(bytes);
    if (link) {
        FUZZ_CHECK(bytes.startsWith("mireldovra://login/") && bytes.size() <= 512);
        for (const char c : {'\r', '\n', '\t', ' ', '"', '\\'})
            FUZZ_CHECK(!bytes.contains(c));
    }
    FUZZ_CHECK(isForwardedSignInLink(bytes) == (link && !bytes.contains('\0')));
    // The pending link is handed out once, as it was given.
    if (link) {
        PendingLoginLink::set(bytes.toByteArray());
        FUZZ_CHECK(PendingLoginLink::take() == bytes);
        FUZZ_CHECK(PendingLoginLink::take().isEmpty());
    }
    return 0;
}
