/*
 * Carries out changes between the user and other people: sending a contact card to chats, asking
 * for a friendship, and blocking or unblocking. Each action asks the user first, stops if the view
 * has gone meanwhile, and then calls the repository. addFriend() and setContactBlocked() go on to
 * refreshAfterChange(), which reads contacts and directory again. The card and block requests run
 * inside runGuarded(), while addFriend() lets a failure reach its caller.
 */
#include "ui/friend_actions.h"

#include "core/api/api_exception.h"
#include "core/api/random.h"
#include "data/chat_models.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"
#include "state/directory.h"
#include "state/friend_privacy.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/logging.h"
#include "ui/page_state.h"
#include "ui/people_picker.h"
#include "ui/view_context.h"

namespace velmora {

namespace {

// Turns a failed re-read into a log line. The change itself has already gone through by then, so
// it must not look failed to its caller, and the second refresh is still awaited when the first
// one fails.
QCoro::Task<> awaitLogged(QCoro::Task<> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcUi) << "Re-reading the" << what << "after a change failed:" << e.what();
    } catch (...) {
        qCWarning(lcUi) << "Re-reading the" << what << "after a change failed";
    }
}

} // namespace

QCoro::Task<> refreshAfterChange(ProviderContainer &container)
{
    auto contacts = container.notifier(contactsProvider);
    auto directory = container.notifier(directoryProvider);
    // Both start before either is awaited.
    QCoro::Task<> contactsDone = awaitLogged(contacts->refresh(), "contacts");
    QCoro::Task<> directoryDone = awaitLogged(directory->refresh(), "directory");
    co_await std::move(contactsDone);
    co_await std::move(directoryDone);
}

QCoro::Task<> sendContactCard(ViewContext context, ProviderContainer &container, qint64 peerId,
                              std::optional<qint64> forwardMessageId)
{
    std::vector<PeopleCandidate> candidates;
    // Kept in a local so that the pointer taken from it stays valid through the loop. With no
    // directory loaded the picker gets an empty list.
    const AsyncValue<RoomDirectory> directoryState = container.read(directoryProvider);
    if (const RoomDirectory *directory = directoryState.valueOrNull())
        for (const Room &room : directory->rooms)
            if (!room.blockedByMe)
                candidates.push_back({room.avatar, room.id, room.title});
    const bool zh = context.localizations().isChinese();
    QString pickTitle = localizedPick(zh, "发送名片到", "Send contact card to");
    const std::optional<std::vector<qint64>> rooms =
        co_await pickPeopleIds(context, std::move(candidates), std::move(pickTitle));
    // The picker may stay open longer than the view lives, so mounted() is asked again after the
    // wait.
    if (!rooms || !context.mounted())
        co_return;
    // Every id first, so each chat's request keeps its own whatever happens to the others.
    std::vector<std::pair<qint64, QString>> sends;
    for (qint64 room : *rooms)
        sends.emplace_back(room, randomHex(16));
    ProviderContainer *c = &container;
    // The ids and the list of sends are captured by value; the container is only pointed to and
    // has to outlive the action.
    BusyAction send = [c, peerId, forwardMessageId, sends]() -> QCoro::Task<> {
        const auto repository = c->read(repositoryProvider);
        const std::optional<qint64> me = c->read(userIdProvider);
        // Requests go out one after another. If the second of three throws, the first stays sent
        // and the third is not tried.
        for (const auto &[room, clientMessageId] : sends) {
            Json body = Json::object();
            body["peer_id"] = peerId;
            body["room_id"] = room;
            body["client_message_id"] = toJson(clientMessageId);
            // The request carries 0 when no message id was given.
            body["forward_message_id"] = forwardMessageId.value_or(0);
            auto request = repository->privacy(QStringLiteral("share_card"), std::move(body));
            const Json answer = co_await std::move(request);
            const Json &message = jsonField(answer, "message");
            const std::shared_ptr<ChatDatabase> db = c->read(chatDatabaseProvider);
            // The returned message is put into the local database right away. Without a message
            // object or a database this step is skipped and the next chat is served.
            if (message.is_object() && db) {
                ChatEntry entry = ChatEntry::fromJson(message);
                (void)co_await db->putEntry(std::move(entry), true, false, me);
            }
        }
    };
    const bool sent = co_await runGuarded(context, std::move(send));
    if (sent && context.mounted())
        if (Prompts *prompts = context.prompts())
            prompts->toast(localizedPick(zh, "名片已发送", "Contact card sent"));
}

// Status 1 is tested before the flags, so they cannot hide an accepted request. Status 0 counts as
// pending only while it is neither expired nor blocked by the user; with expired set, for example,
// the last text is given.
QString friendRequestToast(const Contact &answer, bool chinese)
{
    if (answer.status == 1)
        return localizedPick(chinese, "已添加为朋友", "Friend added");
    if (answer.status == 0 && !answer.expired && !answer.blockedByMe)
        return answer.incoming
                   ? localizedPick(chinese, "对方已发来申请，请在新的朋友中处理", "Review their request in New friends")
                   : localizedPick(chinese, "已发送好友申请", "Request sent");
    return localizedPick(chinese, "该申请已处理，请刷新后重新添加", "This request is no longer pending");
}

QCoro::Task<> addFriend(ViewContext context, ProviderContainer &container, FoundUser user)
{
    // Checked before the dialog opens, so nobody types an introduction that cannot be sent. The
    // exception surfaces where the caller awaits the task.
    if (user.addProof.isEmpty())
        throw ApiException(QStringLiteral("CHAT_ADD_PROOF_REQUIRED"), QStringLiteral("请重新打开添加入口"));
    const bool zh = context.localizations().isChinese();
    PromptOptions options;
    options.hint = localizedPick(zh, "验证消息（选填）", "Introduction (optional)");
    options.maxLength = kFriendIntroMaxLength;
    QString promptTitle = localizedPick(zh, "添加到通讯录", "Add to contacts");
    const std::optional<QString> intro = co_await showPromptDialog(context, std::move(promptTitle), std::move(options));
    // A dismissed dialog gives no value and ends here; an empty introduction is a value and goes
    // on to the request.
    if (!intro || !context.mounted())
        co_return;
    const auto repository = container.read(repositoryProvider);
    // A longer text than the field takes is cut, never sent whole.
    QString message = intro->left(kFriendIntroMaxLength);
    auto request = repository->requestFriend(user.id, user.addProof, std::move(message));
    const Contact answer = co_await std::move(request);
    // A failed re-read is only logged, so the toast below still reports the answer to the request.
    // The view is checked again because two waits have passed.
    co_await refreshAfterChange(container);
    if (context.mounted())
        if (Prompts *prompts = context.prompts())
            prompts->toast(friendRequestToast(answer, zh));
}

// Gives false when the user declines or the view has gone, and otherwise the result of
// runGuarded().
QCoro::Task<bool> setContactBlocked(ViewContext context, ProviderContainer &container, qint64 peerId, bool blocked,
                                    QString proof)
{
    const bool zh = context.localizations().isChinese();
    const QString title = blocked ? localizedPick(zh, "加入黑名单", "Block contact")
                                  : localizedPick(zh, "移出黑名单", "Unblock contact");
    const QString message =
        blocked ? localizedPick(zh,
                                "你们将无法发送新的私聊消息、发起私聊通话或添加好友；正在进行的私聊通话会结束。"
                                "共同群聊、已有订单和本机聊天记录会保留。",
                                "This stops new direct messages, calls and friend requests, and ends your current "
                                "direct call. Shared groups, orders and local history remain.")
                : localizedPick(zh, "解除本人的限制；如果已删除好友，需要重新申请。已停止的消息不会自动补发。",
                                "Removes your block. Deleted friends must be added again. Cancelled messages are "
                                "not resent.");
    ConfirmOptions options{true, title};
    const bool confirmed = co_await showConfirm(context, title, message, std::move(options));
    if (!confirmed || !context.mounted())
        co_return false;
    ProviderContainer *c = &container;
    BusyAction change = [c, peerId, blocked, proof]() -> QCoro::Task<> {
        const auto repository = c->read(repositoryProvider);
        Json body = Json::object();
        body["peer_id"] = peerId;
        body["enabled"] = blocked;
        body["add_proof"] = toJson(proof);
        auto request = repository->privacy(QStringLiteral("block"), std::move(body));
        (void)co_await std::move(request);
        // Reached only once the request has returned without throwing, so the privacy data is read
        // again after the server took the change. A failed request leaves these providers as they
        // were.
        c->invalidate(friendPrivacyProvider);
        c->invalidate(blacklistProvider);
        c->invalidate(personPrivacyProvider(peerId));
        // Awaited inside the action, so the result is held back until both lists have been read
        // again or their failure logged.
        co_await refreshAfterChange(*c);
    };
    co_return co_await runGuarded(context, std::move(change));
}

} // namespace velmora
