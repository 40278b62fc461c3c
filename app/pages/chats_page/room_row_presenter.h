#pragma once

// What one chat-list row shows, decided from the room, its summary and the viewer: the
// badge, the title and time, and the preview line as its pieces (marks in the danger tone,
// the delivery mark, the text, the receipt and the muted bell). The row view only lays
// these out.

#include "data/chat_models.h"
#include "data/local/chat_database.h"
#include "data/notices.h"
#include "state/draft_items.h"
#include "ui/room_texts.h"

#include <QHash>
#include <QString>
#include <optional>

namespace velmora {

// The draft in one line: placeholders of pending attachments become "[图片]" or
// "[文件] name", unmapped ones vanish, white space collapses.
QString draftPreview(bool zh, const QString &draft, const DraftItems &items = {});

enum class RowBadge { None, Count, Dot };
enum class RowDelivery { None, Sending, Failed };
enum class RowReceipt { None, Sent, Read };

struct RoomRowInput {
    const Room *room = nullptr;
    const ConversationSummary *summary = nullptr;
    const DraftItems *draftItems = nullptr;
    std::int64_t myId = 0;
    // The sender of the latest entry as the viewer names it (used in group rooms).
    QString senderName;
    bool selected = false;
    // The highest message id the peer has read (the live mark, else the room's own).
    std::int64_t peerRead = 0;
    bool zh = true;
    QString localeTag = QStringLiteral("zh");
    std::int64_t nowMs = 0; // 0: the current time
};

struct RoomRow {
    QString title;
    QString time; // empty without a latest entry
    RowBadge badge = RowBadge::None;
    QString badgeText;
    QString mark;        // "[有人@我] " and "[草稿] ", in the danger tone
    RowDelivery delivery = RowDelivery::None;
    QString text;        // the unread prefix of a muted room, the draft or the message
    RowReceipt receipt = RowReceipt::None;
    bool mutedMark = false;
    // The preview line as one text, without the icons (what tests and the accessible name read).
    QString preview() const { return mark + text; }
};

RoomRow presentRoomRow(const RoomRowInput &input);

struct NoticeRow {
    QString title;
    QString time;
    QString badgeText; // empty: no badge
    QString preview;
};

NoticeRow presentNoticeRow(const NoticeSummary &summary, bool zh, const QString &localeTag, std::int64_t nowMs = 0);

// The count badge text: the count, "99+" from 100 on.
QString badgeCountText(std::int64_t count);
// The list's time label (now when `nowMs` is 0).
QString rowTimeLabel(bool zh, const QString &localeTag, std::int64_t seconds, std::int64_t nowMs);

} // namespace velmora
