#include "sign_in_link.h"

#include <utility>

namespace velmora::runner {

namespace {

constexpr QByteArrayView kPrefix("mireldovra://login/");
constexpr qsizetype kMaxLinkBytes = 512;

QByteArray &pendingLink()
{
    static QByteArray link;
    return link;
}

} // namespace

bool isSignInLink(QByteArrayView utf8)
{
    if (utf8.size() < kPrefix.size() || utf8.size() > kMaxLinkBytes || !utf8.startsWith(kPrefix))
        return false;
    for (const char c : utf8) {
        switch (c) {
        case '\r':
        case '\n':
        case '\t':
        case ' ':
        case '"':
        case '\\':
            return false;
        default:
            break;
        }
    }
    return true;
}

bool isForwardedSignInLink(QByteArrayView data)
{
    return !data.isEmpty() && data.size() <= kMaxLinkBytes && !data.contains('\0') && isSignInLink(data);
}

void PendingLoginLink::set(QByteArray link)
{
    pendingLink() = std::move(link);
}

QByteArray PendingLoginLink::take()
{
    return std::exchange(pendingLink(), QByteArray());
}

} // namespace velmora::runner
