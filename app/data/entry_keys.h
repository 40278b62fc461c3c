#pragma once

#include <QString>
#include <cstdint>

namespace velmora {

// The entry key of a message the service knows: "message:" and the decimal id.
QString messageEntryKey(std::int64_t messageId);

} // namespace velmora
