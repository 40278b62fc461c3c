#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmora {

class ApiClient;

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

// The service side of notices: read marks made locally are sent in batches.
class NoticeRepository {
public:
    explicit NoticeRepository(std::shared_ptr<ApiClient> client);

    // POST "inbox@qel_message_inbox_read" {"ids": [...]}; the answer's data is not used.
    QCoro::Task<> markRead(QList<std::int64_t> ids) const;

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace velmora
