/*
 * Decides which actions a message offers and carries out the chosen one. actionsFor turns an entry
 * and a snapshot of room facts into menu rows; the chosen action goes to run, which wraps
 * runAction in a guard so that a failure is handled in one place. The work goes through
 * MessageServices, a set of functions the provider fills only where the backing object exists, so
 * optional ones are tested before the call. The coroutines may outlive their page, so after a
 * sheet or a download they check a QPointer or the context before touching the page again.
 */
#include "pages/conversation_page/message_actions.h"

#include "core/api/api_exception.h"
#include "core/async/thread_pool.h"
#include "core/format/format.h"
#include "data/attachments.h"
#include "data/bubble_texts.h"
#include "data/chat_interactions.h"
#include "data/link_card.h"
#include "data/repository.h"
#include "state/attachment_store_provider.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"
#include "pages/conversation_page/composer/composer_state.h"
#include "pages/conversation_page/conversation_page_state.h"
#include "platform/clipboard_image.h"
#include "realtime/chat_sync.h"
#include "state/chat_providers.h"
#include "state/mine.h"
#include "state/reactions.h"
#include "state/session.h"
#include "state/voice_player.h"
#include "ui/bubbles/message_text_state.h"
#include "ui/common.h"
#include "ui/friend_actions.h"
#include "ui/dialogs.h"
#include "ui/forward_sheet.h"
#include "ui/page_navigator.h"
#include "ui/page_state.h"
#include "ui/prompts.h"
#include "ui/save_as.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

namespace velmora {

namespace {

bool isKind(const ChatEntry &entry, const char *kind)
{
    return entry.kind == QLatin1String(kind);
}

// A recalled card no longer counts as a card of its type, which takes the forward, copy and recall
// rows out of its menu.
bool isCardOf(const ChatEntry &entry, const char *type)
{
    return isKind(entry, "card") && !entry.recalledAt && entry.cardType() == QLatin1String(type);
}

// An empty result sends the callers on to their fallback: forwarding tries text and then the file,
// copying takes the entry's body.
std::optional<LinkCard> linkCardOf(const ChatEntry &entry)
{
    if (!entry.card)
        return std::nullopt;
    return LinkCard::fromJson(*entry.card);
}

// The path is taken by value so that the coroutine owns it, and the lambda holds its own copy for
// the worker thread. A file that cannot be opened throws with the system's error text, so it is
// not mistaken for an empty file.
QCoro::Task<QByteArray> readFileOffThread(QString path)
{
    const auto read = [path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ApiException(QStringLiteral("API_FILE_READ_FAILED"), file.errorString());
        return file.readAll();
    };
    co_return co_await runOnThreadPool(read);
}

// One entry to one room: a link card or a text is sent anew, an acknowledged plain
// attachment is copied by the service, anything else is sent again from this device.
QCoro::Task<> forwardEntryTo(std::shared_ptr<ChatSync> sync, std::shared_ptr<AttachmentStore> store, ChatEntry entry,
                             qint64 room)
{
    if (const std::optional<LinkCard> card = linkCardOf(entry)) {
        co_await sync->sendLinkCard(room, *card);
        co_return;
    }
    if (isKind(entry, "text")) {
        co_await sync->sendText(room, entry.body);
        co_return;
    }
    // Encrypted attachments and entries without a message id fail this test and go on to the local
    // file below.
    if (entry.attachment && !entry.encrypted && entry.messageId) {
        co_await sync->forwardAttachment(entry, room);
        co_return;
    }
    const QString path = co_await store->ensureLocal(entry);
    // The reference stays valid across the suspensions below because entry is a by-value parameter
    // and lives in the coroutine frame.
    const std::optional<Attachment> &attachment = entry.attachment;
    if (isKind(entry, "video")) {
        // A video with no recorded duration is sent as 1 second long, while an unknown width or
        // height stays unset instead of turning into 0.
        const int seconds = attachment && attachment->duration ? int(*attachment->duration) : 1;
        const std::optional<int> width = attachment && attachment->width ? std::optional<int>(int(*attachment->width))
                                                                         : std::nullopt;
        const std::optional<int> height =
            attachment && attachment->height ? std::optional<int>(int(*attachment->height)) : std::nullopt;
        co_await sync->sendVideo(room, path, seconds, width, height);
        co_return;
    }
    // Videos go to the engine by path; what is left is read whole into memory, on the thread pool,
    // and sent under the entry's own kind.
    const QByteArray bytes = co_await readFileOffThread(path);
    const QString name = attachment && !attachment->name.isEmpty() ? attachment->name : QStringLiteral("file");
    // Sent unchanged: a forwarded picture is not re-encoded.
    co_await sync->sendAttachment(room, bytes, entry.kind, name, true);
}

// Icons and Chinese labels are non-ASCII literals, so both strings are built with fromUtf8. Only
// the label depends on the language.
MessageMenuItem item(MessageAction action, const char *icon, const char *zh, const char *en, bool chinese)
{
    return {action, QString::fromUtf8(icon), QString::fromUtf8(chinese ? zh : en)};
}

} // namespace

bool canRecallFrom(const GroupDetails &group, qint64 senderId)
{
    // This gate comes first, so the owner test below only has to tell the owner from the other
    // managers.
    if (!group.canManage() || senderId < 1)
        return false;
    if (group.role == QLatin1String("owner"))
        return true;
    // Reached by managers who are not the owner. A sender whose role is "member" or empty, or who
    // is not in the list, gives true; a sender with the role "admin" or "owner" gives false.
    const std::optional<GroupMember> member = group.memberOf(senderId);
    return !member || member->role == QLatin1String("member") || member->role.isEmpty();
}

bool mayRecall(qint64 senderId, qint64 viewerId, const std::optional<Room> &room,
               const std::optional<GroupDetails> &group)
{
    // Tested before the own-message rule, so that in a business room not even the viewer's own
    // message can be recalled. An unknown room passes here: own messages stay recallable, those of
    // others do not.
    if (room && room->kind == QLatin1String("business"))
        return false;
    if (senderId == viewerId)
        return true;
    return room && room->kind == QLatin1String("group") && group && canRecallFrom(*group, senderId);
}

std::vector<MessageMenuItem> actionsFor(const ChatEntry &entry, qint64 viewerId, const MessageRoomFacts &facts,
                                        bool zh)
{
    std::vector<MessageMenuItem> items;
    // A failed entry ends here with its two rows, so the room facts play no part for it.
    if (entry.delivery == Delivery::failed) {
        items.push_back(item(MessageAction::Resend, "↻", "重新发送", "Resend", zh));
        items.push_back(item(MessageAction::Delete, "🗑", "删除", "Delete", zh));
        return items;
    }
    if (entry.delivery != Delivery::delivered)
        return items;

    const bool recalled = entry.recalledAt.has_value();
    // Cards and recalled messages are not plain and get their rows by other flags. The viewer's
    // own recalled text in a group, for example, is left with Select and Delete.
    const bool plain = entry.isMessage() && !recalled && !isKind(entry, "card");
    const bool person = isCardOf(entry, "person");
    const bool link = isCardOf(entry, "link");
    const bool record = isCardOf(entry, "record");
    const bool business = facts.room && facts.room->kind == QLatin1String("business");
    const bool manager = facts.room && facts.room->kind == QLatin1String("group") && facts.group &&
                         facts.group->canManage();
    // Computed once from the same facts as the other flags; mayRecall covers both the viewer's own
    // messages and a manager's right over others.
    const bool recallable = mayRecall(entry.userId, viewerId, facts.room, facts.group);
    const bool pinned = facts.interaction && interactionPinned(*facts.interaction);
    const bool own = entry.userId == viewerId;

    if (plain && !business)
        items.push_back(item(MessageAction::React, "☺", "表情回应", "React", zh));
    // Hangs on isMessage and not on plain, so cards and recalled messages of others can still be
    // reported. Sender ids of 0 or below cannot.
    if (entry.isMessage() && !own && entry.userId > 0)
        items.push_back(item(MessageAction::Report, "⚑", "举报", "Report", zh));
    // The pinned state only changes the label. Both rows carry the same action, and runAction
    // works out the direction again from the record.
    if (plain && manager)
        items.push_back(pinned ? item(MessageAction::PinMessage, "📌", "取消消息置顶", "Unpin message", zh)
                               : item(MessageAction::PinMessage, "📌", "置顶消息", "Pin message", zh));
    if (plain && isKind(entry, "image"))
        items.push_back(item(MessageAction::CopyImage, "⧉", "复制图片", "Copy image", zh));
    // Link cards share this row with texts; runAction then copies the card's URL in place of the
    // body.
    if ((plain && isKind(entry, "text")) || link)
        items.push_back(item(MessageAction::Copy, "⧉", "复制", "Copy", zh));
    if (plain && isKind(entry, "text"))
        items.push_back(item(MessageAction::SelectText, "⌶", "选择文本", "Select text", zh));
    if (plain)
        items.push_back(item(MessageAction::Reply, "❝", "引用", "Quote", zh));
    // Voice and sealed messages are left out although they are plain, and the three card types are
    // let in although they are not.
    if ((plain && !isKind(entry, "voice") && !isKind(entry, "sealed")) || person || link || record)
        items.push_back(item(MessageAction::Forward, "➦", "转发", "Forward", zh));
    if (plain)
        items.push_back(item(MessageAction::Favorite, "☆", "收藏", "Favorite", zh));
    // The action copies from the file on this device, so the row needs that file to exist; a text
    // has none to save.
    if (plain && facts.localFileExists && !isKind(entry, "text"))
        items.push_back(item(MessageAction::SaveAs, "⭳", "另存为", "Save as", zh));
    if ((plain || person || link || record) && recallable)
        items.push_back(item(MessageAction::Recall, "↶", "撤回", "Recall", zh));
    // Re-editing recalls the message first, so the row keeps to the viewer's own texts and leaves
    // out business rooms, where mayRecall refuses as well.
    if (plain && !business && own && isKind(entry, "text"))
        items.push_back(item(MessageAction::Reedit, "✎", "撤回并重新编辑", "Recall and edit", zh));
    if (isKind(entry, "voice"))
        items.push_back(item(MessageAction::Speed, "⏲", "语音播放速度", "Voice playback speed", zh));
    if (!business)
        items.push_back(item(MessageAction::Select, "☑", "多选", "Select messages", zh));
    // Added without a condition, so the menu of a delivered entry is never empty.
    items.push_back(item(MessageAction::Delete, "🗑", "删除", "Delete", zh));
    return items;
}

ChoiceList messageMenuChoices(const std::vector<MessageMenuItem> &items)
{
    ChoiceList choices;
    for (const MessageMenuItem &i : items) {
        ChoiceValue choice;
        choice.value = int(i.action);
        choice.label = i.label;
        choice.icon = i.icon;
        choice.destructive = i.action == MessageAction::Delete;
        choices.append(choice);
    }
    return choices;
}

const Provider<MessageServices> messageServicesProvider{
    "messageServicesProvider", [](Ref &ref) {
        MessageServices s;
        // Kept as a weak pointer so that the functions built below do not prolong the engine's
        // life.
        const std::weak_ptr<ChatSync> sync = ref.watch(chatSyncProvider);
        const std::shared_ptr<AttachmentStore> store = ref.watch(attachmentStoreProvider);
        const std::shared_ptr<ChatDatabase> database = ref.watch(chatDatabaseProvider);
        const std::shared_ptr<Repository> repository = ref.watch(repositoryProvider);
        const std::shared_ptr<MineRepository> mine = ref.watch(mineRepositoryProvider);
        const std::shared_ptr<FavoriteFiles> favorites = ref.watch(favoriteFilesProvider);
        const std::weak_ptr<VoicePlayer> player = ref.watch(voicePlayerProvider);
        // The engine is held weakly: an action started before sign-out ends with its failure.
        const auto engine = [sync]() {
            std::shared_ptr<ChatSync> locked = sync.lock();
            if (!locked)
                throw ApiException(QStringLiteral("API_SIGNED_OUT"), QStringLiteral("Signed out"));
            return locked;
        };
        // Without an engine this whole group stays empty. run relies on that: it tests recall
        // alone and takes it to stand for resend and deleteLocal too.
        if (!sync.expired()) {
            // The shared pointer that engine() returns is a temporary of the whole co_await
            // expression, so the engine stays alive until this operation has finished, even if its
            // other owners let go meanwhile.
            s.recall = [engine](ChatEntry e) -> QCoro::Task<> { co_await engine()->recall(std::move(e)); };
            s.resend = [engine](ChatEntry e) -> QCoro::Task<> { co_await engine()->resend(std::move(e)); };
            s.deleteLocal = [engine](ChatEntry e) -> QCoro::Task<> { co_await engine()->deleteLocal(std::move(e)); };
            s.sendText = [engine](qint64 room, QString text) -> QCoro::Task<> {
                co_await engine()->sendText(room, std::move(text));
            };
            s.forwardRecord = [engine](ChatEntry e, qint64 room) -> QCoro::Task<> {
                co_await engine()->forwardRecord(std::move(e), room);
            };
            s.mergeForward = [engine](qint64 source, QList<std::int64_t> ids, qint64 room) -> QCoro::Task<> {
                co_await engine()->mergeForward(source, std::move(ids), room);
            };
            // Needs the store as well as the engine, because an entry the service cannot copy is
            // sent again from its local file.
            if (store)
                s.forwardTo = [engine, store](ChatEntry e, qint64 room) -> QCoro::Task<> {
                    co_await forwardEntryTo(engine(), store, std::move(e), room);
                };
        }
        if (store)
            s.ensureLocal = [store](ChatEntry e) -> QCoro::Task<QString> { co_return co_await store->ensureLocal(std::move(e)); };
        // Set without a condition, so runAction calls copyText untested. The clipboard pointer is
        // null when no application object exists, and the text is then dropped.
        s.copyText = [](QString text) {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        };
        s.copyImage = [](QByteArray bytes) -> QCoro::Task<bool> { co_return co_await copyImageBytes(std::move(bytes)); };
        if (repository) {
            s.pinMessage = [repository](qint64 id, bool pinned) -> QCoro::Task<Json> {
                co_return co_await repository->pinMessage(id, pinned);
            };
            s.react = [repository](qint64 id, QString emoji) -> QCoro::Task<Json> {
                co_return co_await repository->react(id, std::move(emoji));
            };
        }
        if (mine) {
            s.addTextFavorite = [mine](QString content, QString source) -> QCoro::Task<Favorite> {
                co_return co_await mine->addTextFavorite(std::move(content), std::move(source));
            };
            s.uploadFavorite = [mine](QByteArray bytes, ChatEntry e, QString name,
                                      QString source) -> QCoro::Task<Favorite> {
                // An entry without an attachment is uploaded with duration, height and width
                // unset, not 0.
                const std::optional<Attachment> &a = e.attachment;
                // Plain locals: g++ 12 miscompiles conditional temporaries inside co_await.
                std::optional<std::int64_t> duration;
                std::optional<std::int64_t> height;
                std::optional<std::int64_t> width;
                if (a) {
                    duration = a->duration;
                    height = a->height;
                    width = a->width;
                }
                co_return co_await mine->uploadFavorite(std::move(bytes), duration, height, e.kind, std::move(name),
                                                        std::move(source), width);
            };
        }
        // The captured shared pointer keeps the database alive behind the raw pointer that the
        // free function receives.
        if (database)
            s.saveInteraction = [database](Json record) -> QCoro::Task<> {
                co_await saveInteraction(database.get(), std::move(record));
            };
        if (favorites)
            s.storeFavoriteCopy = [favorites](Favorite f, QByteArray bytes) -> QCoro::Task<> {
                co_await favorites->storeCopy(std::move(f), std::move(bytes));
            };
        // The player is locked at the time of the call. If it has gone by then nothing happens,
        // unlike the engine functions, which throw.
        if (!player.expired())
            s.setVoiceRate = [player](double rate) -> QCoro::Task<> {
                if (const auto p = player.lock())
                    co_await p->setRate(rate);
            };
        return s;
    }};

QCoro::Task<> showReactionPicker(ViewContext context, MessageServices services, qint64 messageId,
                                 std::optional<Json> record, qint64 userId)
{
    // Without a record, or without a reaction of this user, the value is empty. It then equals no
    // emoji, so no row is marked as chosen.
    const std::optional<QString> mine = record ? myReaction(*record, userId) : std::nullopt;
    std::vector<SheetAction> actions;
    for (const QString &emoji : offeredReactions())
        actions.push_back(SheetAction{emoji, emoji, false, mine == emoji});
    // Removal uses the same react call with an empty emoji. Dismissing the sheet is a different
    // case: it leaves chosen without a value and sends nothing.
    if (mine)
        actions.push_back(SheetAction{QString(), localizedPick("移出", "Remove")});
    const std::optional<QVariant> chosen = co_await showActionSheet(context, std::move(actions));
    if (!chosen || !context.mounted() || !services.react)
        co_return;
    // The closure owns copies of the services, the id and the emoji, since it runs inside
    // runGuarded. If react throws, the save is skipped, so the stored record changes only after
    // the service has answered.
    BusyAction send = [services, messageId, emoji = chosen->toString()]() -> QCoro::Task<> {
        const Json answer = co_await services.react(messageId, emoji);
        if (services.saveInteraction)
            co_await services.saveInteraction(answer);
    };
    co_await runGuarded(context, std::move(send));
}

QCoro::Task<> favoriteMessage(ViewContext context, MessageServices services, ChatEntry entry, QString source)
{
    // This raw pointer is used only before the first suspension. Later toasts ask the context
    // again, as the page may have closed during the upload.
    Prompts *prompts = context.prompts();
    try {
        if (isKind(entry, "text")) {
            if (!services.addTextFavorite)
                co_return;
            co_await services.addTextFavorite(entry.body, source);
        } else {
            // Both functions are needed, so this is tested before the progress toast; otherwise
            // the user would be told of a save that never starts.
            if (!services.ensureLocal || !services.uploadFavorite)
                co_return;
            if (prompts)
                prompts->toast(localizedPick("正在收藏…", "Saving to favorites…"));
            const QString path = co_await services.ensureLocal(entry);
            const QByteArray bytes = co_await readFileOffThread(path);
            const QString name = entry.attachment ? entry.attachment->name : QFileInfo(path).fileName();
            const Favorite favorite = co_await services.uploadFavorite(bytes, entry, name, source);
            // The cached copy needs the Favorite that the upload returns, so it comes after it,
            // and it reuses the bytes already read.
            if (services.storeFavoriteCopy)
                co_await services.storeFavoriteCopy(favorite, bytes);
        }
        if (context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick("已收藏", "Added to favorites"));
    } catch (...) {
        // The exception is turned into text inside the handler, where current_exception still
        // refers to it. Nothing may be awaited here, as C++ forbids co_await in a handler.
        if (context.mounted() && context.prompts())
            context.prompts()->toast(chatErrorText(context.localizations(), std::current_exception()));
    }
}

// ---- the page's side ----------------------------------------------------------------------

MessageRoomFacts MessageActions::factsFor(const ChatEntry &entry) const
{
    // Facts are filled in only as far as they belong to this entry. One from a room other than the
    // page's gets no room and so no group, which keeps it from being judged by the viewer's role
    // here.
    MessageRoomFacts facts;
    if (m_page.m_room && m_page.m_room->id == entry.roomId)
        facts.room = m_page.m_room;
    if (facts.room && facts.room->kind == QLatin1String("group"))
        facts.group = m_page.m_group;
    if (entry.messageId)
        if (const auto it = m_page.m_interactions.constFind(*entry.messageId); it != m_page.m_interactions.constEnd())
            facts.interaction = *it;
    // The disk is asked on each call, because a recorded path may point to a file that has since
    // been deleted.
    facts.localFileExists = entry.localPath && !entry.localPath->isEmpty() && QFileInfo(*entry.localPath).isFile();
    return facts;
}

std::vector<MessageMenuItem> MessageActions::itemsFor(const ChatEntry &entry) const
{
    // Until the user is known the viewer id is 0, which matches no positive sender id, so such
    // messages are not treated as own.
    return actionsFor(entry, m_page.m_me ? m_page.m_me->id : 0, factsFor(entry), appShowsChinese());
}

QCoro::Task<> MessageActions::showSheet(ChatEntry entry)
{
    const std::vector<MessageMenuItem> items = itemsFor(entry);
    if (items.empty())
        co_return;
    std::vector<SheetAction> actions;
    for (const MessageMenuItem &i : items)
        actions.push_back(SheetAction{int(i.action), i.label, i.action == MessageAction::Delete});
    // The page can be destroyed while the sheet is open, and this object refers to it. The code
    // after the wait therefore uses the QPointer and not m_page.
    QPointer<ConversationPageState> page(&m_page);
    const ViewContext context = ViewContext::of(m_page);
    const std::optional<QVariant> chosen = co_await showActionSheet(context, std::move(actions));
    if (!chosen || !page || !page->mounted())
        co_return;
    // The sheet hands back the int stored above, which is cast to the action again. Going through
    // page->m_actions avoids relying on this object after the wait.
    co_await page->m_actions->run(MessageAction(chosen->toInt()), std::move(entry));
}

QCoro::Task<> MessageActions::run(MessageAction action, ChatEntry entry)
{
    const MessageServices services = m_page.read(messageServicesProvider);
    if (!services.recall)
        co_return; // no chat engine
    const ViewContext context = ViewContext::of(m_page);
    QPointer<ConversationPageState> page(&m_page);
    // The closure captures the guarded page pointer in place of this, so the action is quietly
    // dropped if the page has gone before it starts.
    BusyAction body = [page, action, entry]() -> QCoro::Task<> {
        if (page)
            co_await page->m_actions->runAction(action, entry);
    };
    co_await runGuarded(context, std::move(body));
}

QCoro::Task<> MessageActions::runAction(MessageAction action, ChatEntry entry)
{
    // A local copy, not a reference: the lambda coroutines read their captures from the function
    // objects, which must live until the awaited call ends.
    const MessageServices services = m_page.read(messageServicesProvider);
    const ViewContext context = ViewContext::of(m_page);
    QPointer<ConversationPageState> page(&m_page);
    // Read before any suspension, while m_page is known to be valid; 0 stands for no user.
    const qint64 me = m_page.m_me ? m_page.m_me->id : 0;
    const auto toast = [context](const QString &text) {
        if (context.mounted() && context.prompts())
            context.prompts()->toast(text);
    };
    switch (action) {
    case MessageAction::Copy: {
        const std::optional<LinkCard> card = linkCardOf(entry);
        services.copyText(card ? card->url().toString() : entry.body);
        toast(localizedPick("已复制", "Copied"));
        co_return;
    }
    case MessageAction::CopyImage: {
        if (!services.ensureLocal)
            co_return;
        const QString path = co_await services.ensureLocal(entry);
        const QByteArray bytes = co_await readFileOffThread(path);
        // Fetching and reading the file may take a while. If the page has closed meanwhile, the
        // clipboard is left as it is.
        if (!page || !page->mounted())
            co_return;
        // A missing copyImage function counts as a failed copy and leads to the same toast.
        const bool copied = services.copyImage && co_await services.copyImage(bytes);
        toast(copied ? localizedPick("已复制", "Copied")
                     : localizedPick("图片复制失败，请重试", "Could not copy this image. Please try again."));
        co_return;
    }
    case MessageAction::Reply:
        // Nothing has been awaited on this path, so m_page can be used directly.
        m_page.m_composer->setQuote(entry.toQuote());
        emit m_page.m_composer->focusField();
        co_return;
    case MessageAction::Forward:
        // A person card is not forwarded as an entry: its peer id is read from the card and given
        // to the contact card dialog, with 0 when there is no card data.
        if (isCardOf(entry, "person")) {
            const qint64 peer = entry.card ? jsonInt(jsonField(*entry.card, "peer_id")) : 0;
            co_await sendContactCard(context, m_page.container(), peer, entry.messageId);
            co_return;
        }
        co_await forwardOne(std::move(entry));
        co_return;
    case MessageAction::Favorite:
        co_await favoriteMessage(context, services, entry, senderName(entry));
        co_return;
    case MessageAction::Recall:
        co_await services.recall(std::move(entry));
        co_return;
    case MessageAction::Delete:
        // Others keep a delivered message; a failed one reached nobody, so it goes unasked.
        if (entry.delivery == Delivery::delivered) {
            const bool confirmed = co_await showConfirm(
                context, localizedPick("删除", "Delete"),
                localizedPick("只从本机删除这条消息，对方仍能看到。",
                              "Deletes this message from this device only. Others still see it."));
            if (!confirmed || !page || !page->mounted())
                co_return;
        }
        co_await services.deleteLocal(std::move(entry));
        co_return;
    case MessageAction::Resend:
        co_await services.resend(std::move(entry));
        co_return;
    case MessageAction::SaveAs: {
        // Saving works from the recorded local path and downloads nothing, unlike copying an image
        // or adding a favorite.
        if (!entry.localPath)
            co_return;
        const QString name =
            entry.attachment && !entry.attachment->name.isEmpty() ? entry.attachment->name : QStringLiteral("file");
        if (co_await saveFileAs(context, *entry.localPath, name))
            toast(localizedPick("已保存", "Saved"));
        co_return;
    }
    case MessageAction::Reedit: {
        // The recall comes first, so if it throws, the composer is left untouched. The entry is
        // passed as a copy because its body is still needed below.
        co_await services.recall(entry);
        if (!page || !page->mounted())
            co_return;
        ComposerState *composer = page->m_composer;
        // Read after the recall, so what the user typed during the wait is kept. With "ok" in the
        // composer and a body of "hi", the result is "ok", a line break and "hi", and draftChanged
        // receives its length, 5.
        const QString current = composer->text();
        const QString text = current.isEmpty() ? entry.body : current + QLatin1Char('\n') + entry.body;
        composer->setContent(text);
        page->draftChanged(text, int(text.size()));
        emit composer->focusField();
        co_return;
    }
    case MessageAction::Select:
        m_page.startSelection(entry);
        co_return;
    case MessageAction::SelectText:
        if (entry.messageId)
            m_page.notifier(textSelectRequestProvider)->request(*entry.messageId);
        co_return;
    case MessageAction::Speed: {
        std::vector<SheetAction> rates;
        // One fixed decimal gives the labels 1.0×, 1.5× and 2.0×. The number itself is the row's
        // value and goes to the player, not to this entry.
        for (const double rate : {1.0, 1.5, 2.0})
            rates.push_back(SheetAction{rate, QString::number(rate, 'f', 1) + QStringLiteral("×")});
        const std::optional<QVariant> chosen = co_await showActionSheet(context, std::move(rates));
        if (chosen && services.setVoiceRate)
            co_await services.setVoiceRate(chosen->toDouble());
        co_return;
    }
    case MessageAction::React: {
        if (!entry.messageId)
            co_return;
        // The record is looked up before the picker opens, so the mark on the current reaction
        // shows the state at that moment.
        co_await showReactionPicker(context, services, *entry.messageId, factsFor(entry).interaction, me);
        co_return;
    }
    case MessageAction::PinMessage: {
        if (!entry.messageId || !services.pinMessage)
            co_return;
        // The record is read again here, so the toggle follows the state when the action runs and
        // not when the menu was built. No record counts as unpinned, so the message gets pinned.
        const std::optional<Json> record = factsFor(entry).interaction;
        const bool pinned = record && interactionPinned(*record);
        const Json answer = co_await services.pinMessage(*entry.messageId, !pinned);
        if (services.saveInteraction)
            co_await services.saveInteraction(answer);
        co_return;
    }
    case MessageAction::Report: {
        // The excerpt stays empty for an entry without a message id, and the id itself is then
        // passed as 0.
        QString excerpt;
        if (entry.messageId)
            excerpt = entry.senderName + QStringLiteral(": ") +
                      quotePreviewText(context.localizations(), entry.toQuote());
        QVariantMap properties;
        // Ids are passed as doubles, the number type of QML's JavaScript, which holds integers
        // exactly up to 2^53.
        properties.insert(QStringLiteral("userId"), double(entry.userId));
        properties.insert(QStringLiteral("roomId"), double(entry.roomId));
        properties.insert(QStringLiteral("messageId"), double(entry.messageId.value_or(0)));
        properties.insert(QStringLiteral("excerpt"), excerpt);
        co_await pushNamedPage(context, QStringLiteral("chat-report"), std::move(properties));
        co_return;
    }
    }
}

QCoro::Task<> MessageActions::forwardOne(ChatEntry entry)
{
    const ViewContext context = ViewContext::of(m_page);
    QPointer<ConversationPageState> page(&m_page);
    const std::optional<std::vector<qint64>> rooms = co_await showForwardSheet(context, m_page.container());
    if (!rooms || rooms->empty() || !page || !page->mounted())
        co_return;
    // Read after the sheet closes, so the functions match the account state at the time of sending
    // and not when the sheet opened.
    const MessageServices services = page->read(messageServicesProvider);
    if (!services.forwardTo || !services.forwardRecord)
        co_return;
    // Rooms served before a failure keep their copy; the failure ends the loop and is the
    // caller's error toast.
    for (const qint64 room : *rooms) {
        // Record cards need their own engine call, since forwardEntryTo has no branch for them.
        if (entry.cardType() == QLatin1String("record"))
            co_await services.forwardRecord(entry, room);
        else
            co_await services.forwardTo(entry, room);
    }
    // Reached only when every chosen room was served, because an exception leaves the loop and
    // goes to the guard in run.
    if (context.mounted() && context.prompts())
        context.prompts()->toast(localizedPick("已转发", "Forwarded"));
}

QCoro::Task<> MessageActions::forwardText(QString text)
{
    const ViewContext context = ViewContext::of(m_page);
    QPointer<ConversationPageState> page(&m_page);
    const std::optional<std::vector<qint64>> rooms = co_await showForwardSheet(context, m_page.container());
    if (!rooms || rooms->empty() || !page || !page->mounted())
        co_return;
    const MessageServices services = page->read(messageServicesProvider);
    if (!services.sendText)
        co_return;
    // This method is not started through run, so it brings its own guard. Rooms and text are
    // copied into the closure, which then depends on neither the page nor the sheet's result.
    BusyAction send = [services, rooms = *rooms, text]() -> QCoro::Task<> {
        for (const qint64 room : rooms)
            co_await services.sendText(room, text);
    };
    // The success toast depends on the guard's result, so it does not follow a failed send.
    if (co_await runGuarded(context, std::move(send)) && context.mounted() && context.prompts())
        context.prompts()->toast(localizedPick("已转发", "Forwarded"));
}

QString MessageActions::senderName(const ChatEntry &entry) const
{
    if (m_page.m_me && entry.userId == m_page.m_me->id)
        return m_page.m_me->name;
    // The friend's display name goes before the name carried by the entry, so a favorite shows the
    // sender as the friends list does.
    if (const auto it = m_page.m_friends.constFind(entry.userId); it != m_page.m_friends.constEnd())
        return it->displayName();
    if (!entry.senderName.isEmpty())
        return entry.senderName;
    // In the last resort the room's title serves as the source; without a room the name is empty.
    return m_page.m_room ? m_page.m_room->title : QString();
}

} // namespace velmora
