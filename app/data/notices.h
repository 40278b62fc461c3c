#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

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

// The screen a notice refers to: its kind and the id of the thing it names, as text (a task,
// a post or an invitation; empty for the pages that need none).
struct NoticeTarget {
    enum class Kind { ErrandTask, CommunityPost, PayDeposit, PayDraw, UserVerify, AccountSecurity, ServiceInvitation };
    Kind kind = Kind::ErrandTask;
    QString id;
    bool operator==(const NoticeTarget &) const = default;
};

// The business type and id decide; a notice without a type is read from its link. None when
// the type is unknown or its id is missing, not a decimal number, or beyond 64 bits.
std::optional<NoticeTarget> noticeTarget(const ServiceNotice &notice);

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
