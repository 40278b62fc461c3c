#pragma once

// What the notices page shows of each notice, and which notices "Mark all read" marks.

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

namespace velmora {
struct ServiceNotice;
}

namespace velmora::notices {

struct NoticeCardView {
    std::int64_t id = 0;
    QString time; // the creation time as the chat timelines show it
    QString title;
    QString content;
    bool unread = false;
    bool openable = false; // a page exists for what the notice refers to
    bool operator==(const NoticeCardView &) const = default;
};

// Whether a page opens the notice's target.
using OpenableTest = std::function<bool(const ServiceNotice &)>;

// One card per notice, in the state's order (newest first).
QList<NoticeCardView> cardViews(const QList<ServiceNotice> &items, const OpenableTest &openable, bool chinese,
                                const QString &localeTag, std::int64_t nowMs);

// The ids of the unread notices, in list order.
QList<std::int64_t> unreadIds(const QList<ServiceNotice> &items);

} // namespace velmora::notices
