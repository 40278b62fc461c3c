#pragma once

// The two modes of a conversation's list and the decisions that move between them: the
// latest entries in pages of 50, or a window of entries around an anchor after a jump.
// Pure functions of the scroll geometry and of how many entries each query returned, so the
// view only measures and the rules are tested without a window.
//
// Geometry is that of a reversed list: offset 0 is the newest edge (in window mode the
// anchor line), offsets grow towards older entries, the maximum extent is the oldest edge and
// the minimum extent the newest edge of a window (at or below 0).

#include <QString>
#include <QtGlobal>
#include <optional>

namespace velmora {

struct ChatEntry;

struct EntryPosition {
    qint64 timestamp = 0;
    qint64 rank = 0;
    qint64 sortId = 0;
    bool operator==(const EntryPosition &) const = default;
};

// The entries around a jumped-to entry: `older` at or before it (itself included), `newer`
// after it.
struct MessageWindow {
    QString key;
    EntryPosition at;
    int older = 30;
    int newer = 30;

    MessageWindow copyWith(std::optional<int> newOlder, std::optional<int> newNewer) const;
    bool operator==(const MessageWindow &) const = default;
};

struct ScrollGeometry {
    double offset = 0;
    double minExtent = 0;
    double maxExtent = 0;
};

// What filling a short window asks for.
struct WindowFill {
    enum class Kind { None, JumpTo, ToLatest };
    Kind kind = Kind::None;
    double offset = 0; // JumpTo: the offset to jump to without animation
    int limit = 0;     // ToLatest: the latest limit
    bool operator==(const WindowFill &) const = default;
};

class MessageWindowModel {
public:
    static constexpr int kLatestPage = 50;
    static constexpr int kWindowSide = 30;
    static constexpr int kWindowStep = 50;
    static constexpr double kEdgeDistance = 600;
    static constexpr int kFlashMs = 3000;
    static constexpr int kFlashAnimationMs = 2400;
    static constexpr double kAnchorAlignment = 0.6;

    // Latest mode: the raised limit when the view is near the oldest edge and the list came
    // back full, else none (a query still loading holds the old count, so it waits).
    static std::optional<int> grownLimit(const ScrollGeometry &geometry, int loaded, int limit);
    // Window mode: the window with either side raised by 50 when near that edge and that side
    // came back full; none when nothing changes. A missing list counts as empty.
    static std::optional<MessageWindow> grownWindow(const MessageWindow &window, const ScrollGeometry &geometry,
                                                    std::optional<int> olderCount, std::optional<int> newerCount);
    // Released at the newest edge of a window that reaches the newest entry: the latest limit
    // that keeps what was on screen; none otherwise.
    static std::optional<int> limitAtNewestEdge(const MessageWindow &window, const ScrollGeometry &geometry,
                                                std::optional<int> olderCount, std::optional<int> newerCount);
    // After a jump: a window too short to reach the top either moves so that its oldest
    // entry touches the top edge, or (when even that cannot fill the view and nothing newer is
    // missing) goes back to the latest entries.
    static WindowFill fill(const MessageWindow &window, const ScrollGeometry &geometry, std::optional<int> olderCount,
                           std::optional<int> newerCount, double olderPartHeight, double viewportHeight);
    // The window a jump to `entry` opens, or none when the entry is missing or of another room.
    static std::optional<MessageWindow> jumpWindow(const std::optional<ChatEntry> &entry, qint64 roomId);
    // The latest limit that shows at least the entries of a window.
    static int latestLimitFor(int olderCount, int newerCount);
};

} // namespace velmora
