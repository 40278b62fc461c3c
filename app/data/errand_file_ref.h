#pragma once

#include "core/json/json.h"

#include <QString>
#include <cstdint>

namespace velmora {

// One file attached to an errand task.
struct ErrandFileRef {
    std::int64_t id = 0;
    QString stage;
    QString kind; // "image" for pictures
    QString name;
    std::int64_t size = 0;

    static ErrandFileRef fromJson(const Json &map);
    bool operator==(const ErrandFileRef &) const = default;
};

} // namespace velmora
