#pragma once

// What the recent pages page shows of each page and what its gestures mean.

#include "state/recent_pages.h"

#include <QString>
#include <QUrl>
#include <vector>

namespace velmora::recent_pages {

// The choices of a page's sheet, in order.
enum class PageAction { Pin, Forward, Copy, Delete };

struct SheetEntry {
    PageAction action;
    QString label;
    bool destructive = false;
};

struct RowView {
    QString title;
    QString subtitle;
    QString mark; // empty: the globe
    bool pinned = false;
    bool operator==(const RowView &) const = default;
};

// The first character (grapheme, upper-cased) of the host without a leading "www.", or
// empty when nothing remains.
QString siteMark(const QUrl &url);
// The title, or the host when the title is empty.
QString rowTitle(const RecentPage &page);
RowView rowView(const RecentPage &page, bool chinese, const QString &localeTag, qint64 nowMs);
std::vector<SheetEntry> sheetEntries(const RecentPage &page, bool chinese);
// A drag on the bottom bar that ends this fast upward (logical pixels per second, negative
// upward) closes the page.
inline constexpr double kCloseFlingVelocity = -200;
bool closesOnDragEnd(double velocityY);

} // namespace velmora::recent_pages
