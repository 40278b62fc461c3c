/*
 * Pure conversions from service notices to what the page needs, keeping the input order; the
 * current time and language come in as arguments, so nothing is read from global state.
 */
#include "pages/notices_page/notices_rules.h"

#include "core/format/time_labels.h"
#include "data/notices.h"

namespace velmora::notices {

QList<NoticeCardView> cardViews(const QList<ServiceNotice> &items, const OpenableTest &openable, bool chinese,
                                const QString &localeTag, std::int64_t nowMs)
{
    QList<NoticeCardView> out;
    out.reserve(items.size());
    // An empty `openable` function gives cards that can't be opened, instead of throwing when
    // called.
    for (const ServiceNotice &n : items)
        out.push_back(NoticeCardView{n.id, chatTimeLabel(chinese, localeTag, n.createdAt, nowMs), n.title,
                                     n.content, !n.isRead, openable && openable(n)});
    return out;
}

QList<std::int64_t> unreadIds(const QList<ServiceNotice> &items)
{
    QList<std::int64_t> ids;
    for (const ServiceNotice &n : items)
        if (!n.isRead)
            ids.push_back(n.id);
    return ids;
}

} // namespace velmora::notices
