/*
 * Decides whether a text is a sign-in link and holds the last one set until it is taken.
 * Command-line arguments and forwarded messages both go through isSignInLink, so one set of byte
 * rules covers both. Neither check stores the link; that takes a separate call to
 * PendingLoginLink, whose string is shared by the process and has no lock.
 */
#include "sign_in_link.h"

#include <utility>

namespace velmora::runner::core {

namespace {

std::string &pendingLink()
{
    static std::string link;
    return link;
}

} // namespace

bool isSignInLink(std::string_view bytes)
{
    if (bytes.size() < kSignInLinkPrefix.size() || bytes.size() > kMaxSignInLinkBytes ||
        !bytes.starts_with(kSignInLinkPrefix))
        return false;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7E || c == '"' || c == '\\')
            return false;
    }
    return true;
}

std::string firstSignInLink(const std::vector<std::string> &arguments)
{
    for (const std::string &argument : arguments) {
        if (isSignInLink(argument))
            return argument;
    }
    return {};
}

bool isForwardedSignInLink(std::string_view bytes)
{
    return !bytes.empty() && bytes.size() <= kMaxSignInLinkBytes &&
           bytes.find('\0') == std::string_view::npos && isSignInLink(bytes);
}

std::optional<std::string_view> forwardedLinkOf(std::uintptr_t tag, const void *data, std::size_t size)
{
    if (tag != kForwardedLinkTag || !data || size < 1 || size > kMaxSignInLinkBytes)
        return std::nullopt;
    // The view points into `data`, so it must be copied before that buffer goes away.
    const std::string_view link(static_cast<const char *>(data), size);
    if (!isForwardedSignInLink(link))
        return std::nullopt;
    return link;
}

void PendingLoginLink::set(std::string link)
{
    pendingLink() = std::move(link);
}

std::string PendingLoginLink::take()
{
    // The exchange leaves an empty string behind; a bare move would leave unspecified contents.
    return std::exchange(pendingLink(), std::string());
}

} // namespace velmora::runner::core
