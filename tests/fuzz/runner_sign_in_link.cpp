// The sign-in link checks of the runner (runner/core, and the Linux runner's wrappers): a link
// given on the command line, one that a second start forwarded, and the copy-data message
// that carries it on Windows. An accepted link has the prefix, the length bounds and only
// printable ASCII other than the quote and the backslash.
#include "core/sign_in_link.h"
#include "fuzz_support.h"
#include "sign_in_link.h"

#include <string_view>

using namespace velmora::runner;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const bool link = isSignInLink(bytes);
    FUZZ_CHECK(link == core::isSignInLink(text));
    if (link) {
        FUZZ_CHECK(bytes.startsWith("mireldovra://login/") && bytes.size() <= 512);
        for (const char c : text)
            FUZZ_CHECK(c >= 0x21 && c <= 0x7E && c != '"' && c != '\\');
    }
    FUZZ_CHECK(isForwardedSignInLink(bytes) == (link && !bytes.contains('\0')));

    // The copy-data message: only the link's own tag, with the bytes given.
    const auto forwarded = core::forwardedLinkOf(core::kForwardedLinkTag, data, size);
    FUZZ_CHECK(forwarded.has_value() == (link && size > 0));
    if (forwarded)
        FUZZ_CHECK(forwarded->data() == text.data() && forwarded->size() == size);
    FUZZ_CHECK(!core::forwardedLinkOf(core::kForwardedLinkTag + 1, data, size));

    // The pending link is handed out once, as it was given.
    if (link) {
        PendingLoginLink::set(bytes.toByteArray());
        FUZZ_CHECK(PendingLoginLink::take() == bytes);
        FUZZ_CHECK(PendingLoginLink::take().isEmpty());
    }
    return 0;
}
