#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::runner::core {

inline constexpr std::string_view kSignInLinkPrefix = "mireldovra://login/";
inline constexpr std::size_t kMaxSignInLinkBytes = 512;
// The copy-data tag of a forwarded link ("MBLG").
inline constexpr std::uint32_t kForwardedLinkTag = 0x4D424C47;

// A browser sign-in link: 23 to 512 bytes that begin, byte for byte, with
// "mireldovra://login/" (the bare prefix is a link) and hold only printable ASCII other than
// the double quote and the backslash. The app's parser takes nothing else, and no byte of it
// can split a quoted command-line argument.
bool isSignInLink(std::string_view bytes);

// The first argument that is a sign-in link, or an empty string; the others are skipped.
std::string firstSignInLink(const std::vector<std::string> &arguments);

// The same rules for a link that a second start forwarded: 1 to 512 bytes, no NUL byte.
bool isForwardedSignInLink(std::string_view bytes);

// The link of a forwarded copy-data message (tag, data pointer, byte count), or none when the
// tag is another, the data is missing or the bytes are no forwarded sign-in link.
std::optional<std::string_view> forwardedLinkOf(std::uintptr_t tag, const void *data, std::size_t size);

// The process's one pending sign-in link, kept until the app takes it. A later link replaces
// one that was not taken. Touched from the UI thread only.
class PendingLoginLink {
public:
    static void set(std::string link);
    // The link, handed out once: a second take answers empty.
    static std::string take();
};

} // namespace velmora::runner::core
