#pragma once

// Texts about a room that the chat list and the search results both show.

#include <QString>
#include <cstdint>

namespace velmora {

// "3 人" / "3 members" / "1 member".
inline QString memberCountText(std::int64_t count, bool zh)
{
    if (zh)
        return QString::number(count) + QStringLiteral(" 人");
    return count == 1 ? QStringLiteral("1 member") : QString::number(count) + QStringLiteral(" members");
}

} // namespace velmora
