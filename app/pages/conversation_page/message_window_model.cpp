/*
 * Turns scroll offsets and result counts into the next query limits, keeping no state of its own.
 * A side that returned at least as many entries as were asked for may have more behind it, and
 * growth relies on that sign. A newer side that came back short shows that the newest entry is
 * loaded, which is what allows a return to the latest list. An empty result leaves the list as it
 * is.
 */
#include "pages/conversation_page/message_window_model.h"

#include "data/chat_models.h"

#include <algorithm>

namespace velmora {

MessageWindow MessageWindow::copyWith(std::optional<int> newOlder, std::optional<int> newNewer) const
{
    MessageWindow w = *this;
    w.older = newOlder.value_or(older);
    w.newer = newNewer.value_or(newer);
    return w;
}

std::optional<int> MessageWindowModel::grownLimit(const ScrollGeometry &geometry, int loaded, int limit)
{
    // With limit 50 and maxExtent 2000, an offset of 1500 is past 1400, so 50 loaded entries give
    // 100. With 49 loaded the end was reached and nothing grows.
    if (geometry.offset > geometry.maxExtent - kEdgeDistance && loaded >= limit)
        return limit + kLatestPage;
    return std::nullopt;
}

std::optional<MessageWindow> MessageWindowModel::grownWindow(const MessageWindow &window,
                                                             const ScrollGeometry &geometry,
                                                             std::optional<int> olderCount,
                                                             std::optional<int> newerCount)
{
    MessageWindow next = window;
    // Both tests read the original window, so a short list that lies near both edges can grow on
    // both sides in one call.
    if (geometry.offset > geometry.maxExtent - kEdgeDistance && olderCount.value_or(0) >= window.older)
        next.older = window.older + kWindowStep;
    if (geometry.offset < geometry.minExtent + kEdgeDistance && newerCount.value_or(0) >= window.newer)
        next.newer = window.newer + kWindowStep;
    if (next == window)
        return std::nullopt;
    return next;
}

std::optional<int> MessageWindowModel::limitAtNewestEdge(const MessageWindow &window, const ScrollGeometry &geometry,
                                                         std::optional<int> olderCount,
                                                         std::optional<int> newerCount)
{
    if (!olderCount || !newerCount)
        return std::nullopt;
    // A full newer side may hide later entries, so leaving the window now could skip them.
    if (*newerCount >= window.newer || geometry.offset > geometry.minExtent + 1)
        return std::nullopt;
    return latestLimitFor(*olderCount, *newerCount);
}

WindowFill MessageWindowModel::fill(const MessageWindow &window, const ScrollGeometry &geometry,
                                    std::optional<int> olderCount, std::optional<int> newerCount,
                                    double olderPartHeight, double viewportHeight)
{
    if (!olderCount || !newerCount)
        return {};
    // A full older side can still grow, and a positive maxExtent means the content already passes
    // the top.
    if (*olderCount >= window.older || geometry.maxExtent > 0)
        return {};
    // An older part of 300 in a viewport of 800 gives -500. If minExtent is -700 there is enough
    // below the anchor and the view moves to -500; if it is -200, even the newest edge leaves a
    // gap.
    const double extent = olderPartHeight - viewportHeight;
    if (geometry.minExtent <= extent) {
        if (geometry.offset > extent)
            return {WindowFill::Kind::JumpTo, extent, 0};
        return {};
    }
    if (*newerCount < window.newer)
        return {WindowFill::Kind::ToLatest, 0, latestLimitFor(*olderCount, *newerCount)};
    return {};
}

std::optional<MessageWindow> MessageWindowModel::jumpWindow(const std::optional<ChatEntry> &entry, qint64 roomId)
{
    if (!entry || entry->roomId != roomId)
        return std::nullopt;
    return MessageWindow{entry->entryKey, {entry->timestamp, entry->rank, entry->sortId}, kWindowSide, kWindowSide};
}

int MessageWindowModel::latestLimitFor(int olderCount, int newerCount)
{
    // Counts of 10 and 12 still give a full page of 50, while 40 and 45 give 85.
    return std::max(olderCount + newerCount, kLatestPage);
}

} // namespace velmora
