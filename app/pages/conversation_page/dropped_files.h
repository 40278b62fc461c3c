#pragma once

// What the conversation says about files dropped onto it.

#include "platform/dropped_files.h"

#include <QString>

namespace velmora {

// The text of a refused drop: "name: reason", or the reason alone without a name.
QString dropRejectedText(bool zh, const DropRejected &rejected);

} // namespace velmora
