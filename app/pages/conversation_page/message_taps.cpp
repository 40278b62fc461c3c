/*
 * Carries out what a tap or menu choice on a message asks for. The page's methods receive an entry
 * key, look the entry up in the message list at that moment and do nothing when it has gone or no
 * longer qualifies. They then hand over to the action, selection, composer, player or routing
 * objects. Work that waits runs in coroutines started without waiting for their result, so after a
 * wait the code must check that the page still exists before it touches it.
 */
#include "pages/conversation_page/message_taps.h"

#include "core/format/format.h"
#include "l10n/localized_pick.h"
#include "pages/conversation_page/composer/composer_state.h"
#include "pages/conversation_page/conversation_page_state.h"
#include "pages/conversation_page/message_actions.h"
#include "pages/conversation_page/selection_controller.h"
#include "pages/conversation_page/message_list_model.h"
#include "realtime/chat_sync.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/voice_player.h"
#include "ui/page_navigator.h"
#include "ui/common.h"
#include "ui/open_link.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/person_opener.h"
#include "ui/view_context.h"
#include "ui/wallet/red_packets.h"

#include <QPointer>

namespace velmora {

// Gives an address only for a plain link card that can go to a browser: http or https, with a
// host. Post and application links have another action kind and yield nothing here; openCard sends
// them through cardRouteFor.
std::optional<QUrl> cardLinkToOpen(const ChatEntry &entry)
{
    const CardAction action = cardActionFor(entry);
    if (entry.kind != QLatin1String("card") || action.kind != CardAction::Kind::Link)
        return std::nullopt;
    const QUrl url(action.text);
    const QString scheme = url.scheme().toLower();
    // User info in front of the host can make an address look like a different site, so such links
    // are refused.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

// Prefers the group nickname, then the member's name, then the name stored with the entry. That
// last one may be empty, which mentionSender checks for.
QString mentionNameFor(const ChatEntry &entry, const GroupDetails *group)
{
    if (group)
        if (const auto member = group->memberOf(entry.userId)) {
            if (!member->nickname.isEmpty())
                return member->nickname;
            if (!member->name.isEmpty())
                return member->name;
        }
    return entry.senderName;
}

// ---- the page's side ---------------------------------------------------------------------

std::optional<ChatEntry> ConversationPageState::entryOfKey(const QString &key) const
{
    const int row = m_messages->rowOfKey(key);
    // Returns a copy, since entryAt points into rows that the next list update may replace while a
    // coroutine is suspended.
    if (const ChatEntry *entry = row >= 0 ? m_messages->entryAt(row) : nullptr)
        return *entry;
    return std::nullopt;
}

void ConversationPageState::retry(const QString &entryKey)
{
    // The task starts running at once and nobody awaits it, so the caller gets neither its end nor
    // its result. The other wrappers here work the same way.
    auto task = retryTask(entryKey);
    Q_UNUSED(task);
}

// Takes the key by value: a reference parameter could dangle once the coroutine is suspended and
// its caller has returned.
QCoro::Task<> ConversationPageState::retryTask(QString entryKey)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    const qint64 me = m_me ? m_me->id : 0;
    // Only an own failed message shows the mark; its menu offers its two choices.
    if (!entry || entry->userId != me || entry->delivery != Delivery::failed)
        co_return;
    co_await m_actions->showSheet(*entry);
}

QList<velmora::ChoiceValue> ConversationPageState::messageMenu(const QString &entryKey) const
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    // A key without an entry gives an empty menu.
    return entry ? messageMenuChoices(m_actions->itemsFor(*entry)) : ChoiceList();
}

void ConversationPageState::openMessageSheet(const QString &entryKey)
{
    if (const std::optional<ChatEntry> entry = entryOfKey(entryKey)) {
        auto task = m_actions->showSheet(*entry);
        Q_UNUSED(task);
    }
}

void ConversationPageState::runMessageAction(const QString &entryKey, int action)
{
    auto task = runMessageActionTask(entryKey, action);
    Q_UNUSED(task);
}

QCoro::Task<> ConversationPageState::runMessageActionTask(QString entryKey, int action)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    if (!entry)
        co_return;
    // Only what the menu offers now runs: the popup may have been open while the entry changed.
    const std::vector<MessageMenuItem> items = m_actions->itemsFor(*entry);
    // The action arrives as a bare int, so this check also makes sure that the cast below yields
    // an action the menu really contains.
    if (std::none_of(items.begin(), items.end(), [action](const MessageMenuItem &i) { return int(i.action) == action; }))
        co_return;
    co_await m_actions->run(MessageAction(action), *entry);
}

void ConversationPageState::forwardText(const QString &text)
{
    auto task = m_actions->forwardText(text);
    Q_UNUSED(task);
}

void ConversationPageState::toggleSelection(const QString &entryKey)
{
    // Outside selection mode a toggle is ignored, so a late tap cannot start a selection.
    if (const std::optional<ChatEntry> entry = entryOfKey(entryKey); entry && m_selecting)
        m_selection->toggle(*entry);
}

void ConversationPageState::recallSelected()
{
    auto task = m_selection->recallSelected();
    Q_UNUSED(task);
}

void ConversationPageState::forwardSelected()
{
    auto task = m_selection->forwardSelected();
    Q_UNUSED(task);
}

void ConversationPageState::deleteSelected()
{
    auto task = m_selection->eachSelected(true);
    Q_UNUSED(task);
}

void ConversationPageState::openReactions(const QString &entryKey)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    // Reactions belong to a message id, which an entry may still lack.
    if (!entry || !entry->messageId)
        return;
    const auto it = m_interactions.constFind(*entry->messageId);
    auto task = showReactionPicker(ViewContext::of(*this), read(messageServicesProvider), *entry->messageId,
                                   it != m_interactions.constEnd() ? std::optional<Json>(*it) : std::nullopt,
                                   m_me ? m_me->id : 0);
    Q_UNUSED(task);
}

void ConversationPageState::openPinnedMessages()
{
    QVariantMap properties;
    properties.insert(QStringLiteral("roomId"), double(m_roomId));
    auto task = pushNamedPage(ViewContext::of(*this), QStringLiteral("pinned-messages"), std::move(properties));
    Q_UNUSED(task);
}

void ConversationPageState::playVoice(const QString &entryKey)
{
    auto task = playVoiceTask(entryKey);
    Q_UNUSED(task);
}

QCoro::Task<> ConversationPageState::playVoiceTask(QString entryKey)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    const std::shared_ptr<VoicePlayer> player = read(voicePlayerProvider);
    if (!entry || !player || entry->kind != QLatin1String("voice"))
        co_return;
    // Taken before the wait, because the error path below needs a way to ask whether the page is
    // still there.
    const ViewContext context = ViewContext::of(*this);
    const QList<ChatEntry> &visible = m_messages->visible();
    qsizetype index = -1;
    // apply fills the rows and the visible sequence from the same entries, so a key found in the
    // rows is found here too. The queue is built before the wait and no longer depends on the
    // list.
    for (qsizetype i = 0; i < visible.size() && index < 0; ++i)
        if (visible.at(i).entryKey == entryKey)
            index = i;
    const QList<ChatEntry> queue = voiceQueueAfter(visible, index);
    try {
        co_await player->toggle(*entry, queue);
    } catch (...) {
        // The page may have closed while playback was being started, and then no message is shown.
        if (context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick("无法播放这条语音", "Can't play this voice message"));
    }
}

void ConversationPageState::stopVoice()
{
    if (const std::shared_ptr<VoicePlayer> player = read(voicePlayerProvider))
        player->stop();
}

void ConversationPageState::mentionSender(const QString &entryKey)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    // Mentions make sense only in a group and for someone else.
    if (!entry || !m_room || m_room->kind != QLatin1String("group") || (m_me && entry->userId == m_me->id))
        return;
    const QString name = mentionNameFor(*entry, m_group ? &*m_group : nullptr);
    if (!name.isEmpty())
        m_composer->insertMention(name);
}

void ConversationPageState::quoteText(const QString &entryKey, const QString &text)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    // Only a delivered message can be quoted; a pending or failed one is ignored.
    if (!entry || entry->delivery != Delivery::delivered)
        return;
    m_composer->setQuote(entry->toQuote(text));
    m_composer->setVoiceMode(false);
    // Comes last, when the quote is set and the composer has left voice mode.
    emit m_composer->focusField();
}

void ConversationPageState::showNewest()
{
    // A window shows a part of the history that may not reach the newest entry, so the latest list
    // has to be loaded; otherwise scrolling is enough.
    if (m_window)
        toLatest();
    else
        emit scrollToNewest();
}

void ConversationPageState::sendRedPacket()
{
    (void)sendRedPacketTask();
}

QCoro::Task<> ConversationPageState::sendRedPacketTask()
{
    if (!m_room)
        co_return;
    QPointer<ConversationPageState> self(this);
    QVariantMap properties{{QStringLiteral("roomId"), double(m_roomId)},
                           {QStringLiteral("group"), m_room->kind == QLatin1String("group")},
                           {QStringLiteral("memberCount"), double(m_room->memberCount)}};
    auto pushing = pushNamedPage(ViewContext::of(*this), QStringLiteral("send-red-packet"), std::move(properties));
    const std::optional<QVariant> sent = co_await std::move(pushing);
    // The page can be destroyed while the pushed one is open, so self is tested before anything is
    // called on it. A missing or false result leaves the list where it is.
    if (sent && sent->toBool() && self && self->mounted())
        self->showNewest();
}

QCoro::Task<> ConversationPageState::openRedPacketTask(qint64 packetId)
{
    // A second tap while a packet is opening is dropped instead of opening it twice.
    if (m_openingPacket)
        co_return;
    m_openingPacket = true;
    QPointer<ConversationPageState> self(this);
    auto opening = openRedPacket(ViewContext::of(*this), container(), packetId);
    co_await std::move(opening);
    // Goes through self because this may be gone after the wait.
    if (self)
        self->m_openingPacket = false;
}

// Tries the targets in order and stops at the first that fits: red packet, routed page, person,
// chat record, then plain link. OpensCardRole in the message list answers from the same cases, so
// change the two together.
void ConversationPageState::openCard(const QString &entryKey)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    if (entry && entry->kind == QLatin1String("card")) {
        const CardAction action = cardActionFor(*entry);
        if (action.kind == CardAction::Kind::RedPacket) {
            // While selecting, the tap is still used up here and opens nothing.
            if (!m_selecting)
                (void)openRedPacketTask(action.id);
            return;
        }
        // A post's detail or an application's page, by its route; nothing while that page
        // is not part of the client.
        if (const std::optional<QString> location = cardRouteFor(action)) {
            const std::shared_ptr<Router> router = read(routerProvider);
            // A location without a page ends the tap, with no fallback to opening the address as a
            // link.
            if (router && router->hasRoute(*location))
                router->push(*location);
            return;
        }
        if (action.kind == CardAction::Kind::Person) {
            PersonOpenOptions options;
            options.cardMessageId = entry->messageId;
            (void)openPersonPage(ViewContext::of(*this), action.avatar, action.text, action.id, std::move(options));
            return;
        }
    }
    // Outside the check on kind, because a chat record may be carried by an entry of another kind.
    if (entry && entry->card && cardActionFor(*entry).kind == CardAction::Kind::ChatRecord) {
        (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("chat-record"),
                            {{QStringLiteral("card"), compactJsonText(*entry->card)}});
        return;
    }
    const std::optional<QUrl> url = entry ? cardLinkToOpen(*entry) : std::nullopt;
    if (!url)
        return;
    (void)openLink(ViewContext::of(*this), *url);
}

void ConversationPageState::openSender(const QString &entryKey, const QString &avatarUrl)
{
    const std::optional<ChatEntry> entry = entryOfKey(entryKey);
    // The own avatar and entries without a positive user id have no person page to open.
    if (!entry || (m_me && entry->userId == m_me->id) || entry->userId <= 0)
        return;
    const bool group = m_room && m_room->kind == QLatin1String("group");
    QString name;
    // Uses the member's real name, not the nickname that mentionNameFor prefers, then falls back
    // to the friend's name and the one stored with the entry.
    if (group && m_group)
        if (const auto member = m_group->memberOf(entry->userId); member && !member->name.isEmpty())
            name = member->name;
    if (name.isEmpty())
        if (const auto it = m_friends.constFind(entry->userId); it != m_friends.constEnd())
            name = it->name;
    if (name.isEmpty())
        name = entry->senderName;
    PersonOpenOptions options;
    if (group && m_group)
        options.group = m_group;
    (void)openPersonPage(ViewContext::of(*this), avatarUrl, name, entry->userId, std::move(options));
}

} // namespace velmora
