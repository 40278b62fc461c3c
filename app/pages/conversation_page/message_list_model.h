#pragma once

// The rows of a conversation: the visible entries (recalled ones dropped) of the latest list
// or of a window, newest first for a bottom-to-top list, with their time separators, sender
// names and avatars, read marks, the jump highlight and the anchor. Updates are inserts,
// removals and data changes of the rows concerned, never a reset.

#include "core/json/json.h"
#include "data/chat_models.h"
#include "data/entry_keys.h"
#include "state/room_directory.h"

#include <QAbstractListModel>
#include <QHash>
#include <QMap>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// Who is who in the list, built once per change and shared by all rows.
struct ListPeople {
    qint64 me = 0;
    QString myName;
    QString myAvatar;
    QString roomKind;
    QString roomAvatar;
    QString roomTitle;
    QHash<qint64, Contact> friends; // by peer id
    QHash<qint64, Person> people;
    std::optional<GroupDetails> group;
    qint64 peerRead = 0;
    bool operator==(const ListPeople &) const = default;
};

// The visible sequence in ascending position: the older part, then the newer part, without
// recalled entries.
QList<ChatEntry> visibleSequence(const QList<ChatEntry> &olderAscending, const QList<ChatEntry> &newer);
// Whether the entry at `index` of the visible sequence gets a time separator above it.
bool startsTimeGroup(const QList<ChatEntry> &visible, qsizetype index);
// The voice messages to play after `index`: later, unrecalled, known to be unplayed.
QList<ChatEntry> voiceQueueAfter(const QList<ChatEntry> &visible, qsizetype index);

// What a tap on a card opens.
struct CardAction {
    enum class Kind { None, ChatRecord, Post, Link, Application, RedPacket, Person };
    Kind kind = Kind::None;
    QString text;   // Link: the address; Application: the application id; Person: the name
    qint64 id = 0;  // Post, RedPacket: the id; Person: the peer id; Application: the sender
    QString avatar; // Person
    bool operator==(const CardAction &) const = default;
};
CardAction cardActionFor(const ChatEntry &entry);
// The location a post or application card opens ("/community/post/<id>",
// "/applications/<id>?ref=<sender>"); none for other cards.
std::optional<QString> cardRouteFor(const CardAction &action);

class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the conversation page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int anchorRow READ anchorRow NOTIFY anchorRowChanged)
public:
    enum Roles {
        EntryKeyRole = Qt::UserRole + 1,
        KindRole,
        BodyRole,
        NoticeRole,
        MineRole,
        SenderNameRole,
        AvatarNameRole,
        AvatarUrlRole,
        AvatarSeedRole,
        ReadRole,
        DeliveryRole,
        SeparatorRole,
        FlashRole,
        AnchorRole,
        SelectedRole,
        TimestampRole,
        ContentRole, // "bubble": BubbleContent
        OpensCardRole, // a tap on the card opens what it links to
        ReactionsRole, // the reaction pills under the message (ChoiceValue: emoji, label, selected)
    };
    Q_ENUM(Roles)

    explicit MessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Latest mode: the list in ascending position.
    void setLatest(const QList<ChatEntry> &ascending);
    // Window mode: the older list newest first (anchor first) and the newer list oldest first.
    void setWindow(const QString &anchorKey, const QList<ChatEntry> &olderNewestFirst,
                   const QList<ChatEntry> &newer);
    void setPeople(ListPeople people);
    void setFlashKey(const std::optional<QString> &key);
    void setSelectedKeys(const QSet<QString> &keys);
    // The room's interaction records by message id, for the reaction pills.
    void setInteractions(const QMap<std::int64_t, Json> &records);
    void setTimeLabels(bool zh, QString localeTag);
    // Whether a location has a page in this client: a post or application card opens (and
    // shows the hand) only then. None: such cards open nothing.
    void setRouteLands(std::function<bool(const QString &)> lands);

    int count() const { return static_cast<int>(m_rows.size()); }
    // Row of the anchor entry, -1 without one.
    int anchorRow() const;
    // The visible sequence (ascending) the rows show.
    const QList<ChatEntry> &visible() const { return m_visible; }
    // The entry of a row (rows run newest first).
    const ChatEntry *entryAt(int row) const;
    int rowOfKey(const QString &key) const;

signals:
    void countChanged();
    void anchorRowChanged();

private:
    struct Row {
        ChatEntry entry;
        bool separator = false;
        QString separatorText;
        bool operator==(const Row &) const = default;
    };
    void apply(QList<ChatEntry> visible, QString anchorKey);
    QString senderName(const ChatEntry &entry) const;
    QString avatarUrl(const ChatEntry &entry) const;
    // The name whose initial the avatar shows when it has no picture.
    QString avatarName(const ChatEntry &entry) const;
    void touchAll(const QList<int> &roles);

    std::vector<Row> m_rows; // newest first
    QList<ChatEntry> m_visible;
    QString m_anchorKey;
    ListPeople m_people;
    std::optional<QString> m_flashKey;
    QSet<QString> m_selected;
    QMap<std::int64_t, Json> m_interactions;
    bool m_zh = true;
    QString m_localeTag = QStringLiteral("zh");
    std::function<bool(const QString &)> m_routeLands;
};

} // namespace velmora
