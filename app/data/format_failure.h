#pragma once

#include "core/api/format_exception.h"

namespace velmora {

// Rejects a stored record, transfer file or payload with a fixed English format error.
[[noreturn]] inline void throwFormatError(const char *message)
{
    throw FormatException(QString::fromLatin1(message));
}

} // namespace velmora
