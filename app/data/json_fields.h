#pragma once

#include "core/json/json.h"

namespace velmora {

// A text field of a service answer, empty when absent or not text.
inline QString textAt(const Json &object, const char *key)
{
    return jsonText(jsonField(object, key));
}

} // namespace velmora
