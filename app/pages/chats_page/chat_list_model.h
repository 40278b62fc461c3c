#pragma once

// The chat list's rows as a list model: one row per visible room and the notices row, in
// list order. A new state is applied as removals, moves, inserts and dataChanged of the rows
// that differ, so a new message moves one row and the list never resets for it. What a row
// shows is worked out when the view first asks for it.

#include "design/avatar.h"
#include "pages/chats_page/room_row_presenter.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// What one row is made from; rows are equal when everything they show is equal.
// The room and summary are shared with the list's state, so a row costs no copy of them.
struct ChatListRow {
    qint64 id = 0; // the room id; 0 for the notices row
    std::shared_ptr<const Room> room;
    std::shared_ptr<const ConversationSummary> summary;
    QString senderName;
    // The room's pending composer attachments, behind its draft's placeholders.
    DraftItems draftItems;
    std::int64_t peerRead = 0;
    QList<MemberFace> faces;
    bool selected = false;
    NoticeSummary notices;
    bool operator==(const ChatListRow &other) const;
};

class ChatListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat list")
    Q_PROPERTY(int count READ rowCountProperty NOTIFY countChanged)

public:
    enum Roles {
        RowIdRole = Qt::UserRole + 1,
        NoticeRole,
        TitleRole,
        TimeRole,
        AvatarKindRole,
        AvatarUrlRole,
        AvatarSeedRole,
        FacesRole,
        BadgeRole,
        BadgeTextRole,
        MarkRole,
        DeliveryRole,
        TextRole,
        ReceiptRole,
        MutedRole,
        PinnedRole,
        SelectedRole,
    };
    Q_ENUM(Roles)
    enum Badge { NoBadge, CountBadge, DotBadge };
    Q_ENUM(Badge)
    enum Delivery { NoDelivery, Sending, Failed };
    Q_ENUM(Delivery)
    enum Receipt { NoReceipt, Sent, Read };
    Q_ENUM(Receipt)

    explicit ChatListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int rowCountProperty() const { return int(m_rows.size()); }

    // The viewer: texts, locale, own id and pending draft attachments. A change redraws every row.
    void setViewer(bool zh, QString localeTag, std::int64_t myId);
    // Applies the new rows with the fewest changes (see the header comment).
    void setRows(std::vector<ChatListRow> rows);
    // Replaces everything at once (the first fill).
    void resetRows(std::vector<ChatListRow> rows);

    const ChatListRow &row(int index) const { return m_rows[size_t(index)].input; }
    int indexOf(qint64 id) const;
    // The presented row (computed on first use).
    const RoomRow &presented(int index) const;

Q_SIGNALS:
    void countChanged();

private:
    struct Slot {
        ChatListRow input;
        mutable std::optional<RoomRow> room;
        mutable std::optional<NoticeRow> notice;
    };
    const NoticeRow &presentedNotice(int index) const;

    std::vector<Slot> m_rows;
    bool m_zh = true;
    QString m_localeTag = QStringLiteral("zh");
    std::int64_t m_myId = 0;
};

} // namespace velmora
