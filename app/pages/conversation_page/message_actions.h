#pragma once

// What a user does to one message: the menu's rows for an entry (what the viewer may do in
// that room), and running the chosen one against the chat engine, the service, the store,
// the clipboard or the composer. Everything the actions reach is injected, so tests run
// them over fakes.

#include "core/json/json.h"
#include "core/state/providers.h"
#include "data/chat_models.h"
#include "data/mine.h"
#include "kestrio_ui/choice_value.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ConversationPageState;
class ViewContext;

enum class MessageAction {
    Copy,
    CopyImage,
    Reply,
    Forward,
    Favorite,
    Recall,
    Delete,
    Resend,
    SaveAs,
    Reedit,
    Select,
    SelectText,
    Speed,
    React,
    PinMessage,
    Report,
};

struct MessageMenuItem {
    MessageAction action;
    QString icon;
    QString label;
    bool operator==(const MessageMenuItem &) const = default;
};

// What the menu reads of the entry's room when it opens (never watched).
struct MessageRoomFacts {
    std::optional<Room> room;          // from the directory
    std::optional<GroupDetails> group; // loaded details of a group room
    std::optional<Json> interaction;   // the record of the entry's message
    bool localFileExists = false;
};

// An owner may recall anyone's message, an admin only plain members' (a missing member
// counts as one); nobody else, and never for sender ids below 1.
bool canRecallFrom(const GroupDetails &group, qint64 senderId);
// True when the viewer may recall the sender's message in the room (never in business rooms).
bool mayRecall(qint64 senderId, qint64 viewerId, const std::optional<Room> &room,
               const std::optional<GroupDetails> &group);

// The menu of an entry in order: a failed one offers Resend and Delete, a sending one
// nothing, a delivered one the rows its kind, sender and room allow.
std::vector<MessageMenuItem> actionsFor(const ChatEntry &entry, qint64 viewerId, const MessageRoomFacts &facts,
                                        bool zh);
// The menu rows as QML reads them (value = the action); only Delete is destructive.
ChoiceList messageMenuChoices(const std::vector<MessageMenuItem> &items);

// The operations the actions run. Groups are empty without their service: without the
// engine no action runs; without the attachment store copying images, forwarding and
// favouriting files stop; without the store answers are not stored.
struct MessageServices {
    // The chat engine.
    std::function<QCoro::Task<>(ChatEntry)> recall;
    std::function<QCoro::Task<>(ChatEntry)> resend;
    std::function<QCoro::Task<>(ChatEntry)> deleteLocal;
    std::function<QCoro::Task<>(qint64 room, QString text)> sendText;
    // One entry to one room as the engine and the attachment store allow it.
    std::function<QCoro::Task<>(ChatEntry, qint64 room)> forwardTo;
    std::function<QCoro::Task<>(ChatEntry, qint64 room)> forwardRecord;
    std::function<QCoro::Task<>(qint64 sourceRoom, QList<std::int64_t> messageIds, qint64 room)> mergeForward;
    // The attachment store: the entry's local file, downloaded when needed.
    std::function<QCoro::Task<QString>(ChatEntry)> ensureLocal;
    // The clipboard.
    std::function<void(QString)> copyText;
    std::function<QCoro::Task<bool>(QByteArray)> copyImage;
    // The service.
    std::function<QCoro::Task<Json>(qint64 messageId, bool pinned)> pinMessage;
    std::function<QCoro::Task<Json>(qint64 messageId, QString emoji)> react;
    std::function<QCoro::Task<Favorite>(QString content, QString source)> addTextFavorite;
    std::function<QCoro::Task<Favorite>(QByteArray bytes, ChatEntry entry, QString name, QString source)>
        uploadFavorite;
    // The local store and the favourites cache.
    std::function<QCoro::Task<>(Json record)> saveInteraction;
    std::function<QCoro::Task<>(Favorite, QByteArray)> storeFavoriteCopy;
    // The voice player.
    std::function<QCoro::Task<>(double rate)> setVoiceRate;
};
// The services of the signed-in account; tests put their own in.
extern const Provider<MessageServices> messageServicesProvider;

// Asks for the six reactions (and "Remove" once the user has one), then sends the choice and
// stores the answered record. Failures are an error toast.
QCoro::Task<> showReactionPicker(ViewContext context, MessageServices services, qint64 messageId,
                                 std::optional<Json> record, qint64 userId);

// Saves the entry to the user's favourites: a text as text, anything else uploaded from its
// local file (and kept in the favourites cache). Never throws: the outcome is a toast.
QCoro::Task<> favoriteMessage(ViewContext context, MessageServices services, ChatEntry entry, QString source);

// The menu and the actions of one conversation page.
class MessageActions {
public:
    explicit MessageActions(ConversationPageState &page) : m_page(page) {}

    MessageRoomFacts factsFor(const ChatEntry &entry) const;
    std::vector<MessageMenuItem> itemsFor(const ChatEntry &entry) const;
    // The menu without a pointer: the action sheet, then the chosen action.
    QCoro::Task<> showSheet(ChatEntry entry);
    // Runs one action; a failure is one error toast while the page is shown.
    QCoro::Task<> run(MessageAction action, ChatEntry entry);
    // One entry to the rooms of the forward sheet, one after another; the first failure ends it.
    QCoro::Task<> forwardOne(ChatEntry entry);
    QCoro::Task<> forwardText(QString text);
    // The source name of a favourite: the user, else the friend, else the sender, else the room.
    QString senderName(const ChatEntry &entry) const;

private:
    QCoro::Task<> runAction(MessageAction action, ChatEntry entry);
    ConversationPageState &m_page;
};

} // namespace velmora
