#pragma once

// The texts of the personal QR card.

#include "core/json/json.h"

#include <QString>

namespace velmora::my_card {

inline constexpr char kImageName[] = "qrcode.png";

// The paused caption only when the friend privacy settings hold "allow_qr" = false (also the
// normal one while they load: `settings` null).
QString caption(const Json *settings);

} // namespace velmora::my_card
