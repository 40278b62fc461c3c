#pragma once

#include "core/json/json.h"

#include <QString>
#include <cstdint>

namespace velmora {

// One inbox message of the platform to the user.
struct ServiceNotice {
    std::int64_t id = 0;
    QString title;
    QString content;
    bool isRead = false;
    std::int64_t createdAt = 0;
    QString link;
    QString module;
    QString code;
    QString businessType;
    QString businessId;

    static ServiceNotice fromJson(const Json &map);
    Json toJson() const;
    ServiceNotice asRead() const;
    bool operator==(const ServiceNotice &) const = default;
};

// The badge of the notices entry.
struct NoticeSummary {
    std::int64_t unread = 0;
    std::int64_t latestId = 0;
    QString latestTitle;
    std::int64_t latestCreatedAt = 0;

    Json toJson() const;
    bool operator==(const NoticeSummary &) const = default;
};

} // namespace velmora
