/*
 * Turns a RecentPage into the texts of its row and sheet and judges the end of a drag; no state is
 * kept, so the caller passes in the language and the time.
 */
#include "pages/recent_pages_page/recent_pages_rules.h"

#include "core/format/time_labels.h"
#include "l10n/localized_pick.h"

#include <QTextBoundaryFinder>

namespace velmora::recent_pages {

QString siteMark(const QUrl &url)
{
    QString host = url.host();
    if (host.startsWith(QLatin1StringView("www.")))
        host = host.mid(4);
    // Also taken by a URL without a host.
    if (host.isEmpty())
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, host);
    const qsizetype end = graphemes.toNextBoundary();
    return host.left(end > 0 ? end : 1).toUpper();
}

QString rowTitle(const RecentPage &page)
{
    return page.title.isEmpty() ? page.url.host() : page.title;
}

RowView rowView(const RecentPage &page, bool chinese, const QString &localeTag, qint64 nowMs)
{
    return {rowTitle(page),
            page.url.host() + QStringLiteral(" · ") + shortTimeLabel(chinese, localeTag, page.at, nowMs),
            siteMark(page.url), page.pinned()};
}

std::vector<SheetEntry> sheetEntries(const RecentPage &page, bool chinese)
{
    return {
        {PageAction::Pin, page.pinned() ? localizedPick(chinese, "取消置顶", "Unpin") : localizedPick(chinese, "置顶", "Pin")},
        {PageAction::Forward, localizedPick(chinese, "转发给好友", "Forward to friends")},
        {PageAction::Copy, localizedPick(chinese, "复制链接", "Copy link")},
        {PageAction::Delete, localizedPick(chinese, "删除", "Delete"), true},
    };
}

bool closesOnDragEnd(double velocityY)
{
    // The comparison is strict: -200 keeps the page open, -201 closes it, and a downward
    // (positive) velocity never does.
    return velocityY < kCloseFlingVelocity;
}

} // namespace velmora::recent_pages
