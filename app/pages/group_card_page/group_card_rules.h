#pragma once

// What the group card and the join page decide: the card's title, faces and validity, the
// preview's texts, which button the join page shows, and the room a chat opens on.

#include "data/chat_models.h"
#include "data/group_codes.h"
#include "design/avatar.h"
#include "state/room_directory.h"

#include <QList>
#include <QString>
#include <optional>

namespace velmora::group_card {

inline constexpr const char *kImageName = "group_qrcode.png";

// The group as the card shows it: the stored details when there are any, else the room and
// the directory's people.
struct CardFacts {
    QList<MemberFace> faces; // at most 4
    QString title;
    qint64 count = 0;
    bool operator==(const CardFacts &) const = default;
};
// `details` counts as stored when it lists members (a stored group lists at least the viewer).
CardFacts cardFacts(const Room &room, const GroupDetails *details, const RoomDirectory *directory);

// "<title>（<n>人）" / "<title> (<n>)"; the title alone below 1.
QString cardTitle(const QString &title, qint64 count);
// "该二维码长期有效" without an end, else "该二维码 <yMMMd> 前有效" / "Valid until <yMMMd>".
QString validityText(std::optional<qint64> expiresAt);
QString cardHint();

// The validity choices in order: 7 days, 30 days, no time limit (0).
struct ValidityChoice {
    int days = 0;
    QString label;
};
QList<ValidityChoice> validityChoices();

// The join page.
QString previewTitle(const GroupPreview &preview);
// "来自 <name> 分享的群二维码" / "Shared by <name>"; empty without a sharer.
QString sharerText(const GroupPreview &preview);
bool showsApprovalHint(const GroupPreview &preview);
QString joinButtonLabel(const GroupPreview &preview);

// The room a chat is opened on; a room id below 1 is a broken answer (API_RESPONSE_INVALID),
// never "/chats/0".
qint64 chatRoomOf(qint64 roomId);

} // namespace velmora::group_card
