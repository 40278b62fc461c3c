/*
 * Adapts the link rules and the pending link of core to Qt's byte types, with no checks of its
 * own.
 */
#include "sign_in_link.h"

#include "core/sign_in_link.h"

#include <string_view>

namespace velmora::runner {

namespace {

// Copies nothing, so the result is valid only as long as the bytes behind `data`.
std::string_view bytesOf(QByteArrayView data)
{
    return std::string_view(data.data(), size_t(data.size()));
}

} // namespace

bool isSignInLink(QByteArrayView utf8)
{
    return core::isSignInLink(bytesOf(utf8));
}

bool isForwardedSignInLink(QByteArrayView data)
{
    return core::isForwardedSignInLink(bytesOf(data));
}

void PendingLoginLink::set(QByteArray link)
{
    core::PendingLoginLink::set(link.toStdString());
}

QByteArray PendingLoginLink::take()
{
    return QByteArray::fromStdString(core::PendingLoginLink::take());
}

} // namespace velmora::runner
