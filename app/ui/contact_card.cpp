/*
 * Sends one person's card to the rooms the user picks. The directory supplies the candidates, the
 * prompt returns room ids, and a guarded action posts one request per room and stores the answered
 * messages in the local database. The view may close while the user picks, so the context is
 * tested again after each wait before it is used.
 */
#include "ui/contact_card.h"

#include "core/api/random.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "l10n/localized_pick.h"
#include "state/directory.h"
#include "state/session.h"
#include "ui/page_state.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

namespace velmora {

QCoro::Task<> sendContactCard(ViewContext context, ProviderContainer &container, qint64 peerId,
                              std::optional<qint64> forwardMessageId)
{
    if (!context.prompts())
        co_return;
    PeoplePickRequest request;
    request.title = localizedPick("发送名片到", "Send contact card to");
    const AsyncValue<RoomDirectory> directory = container.read(directoryProvider);
    // With no directory value the list of candidates stays empty, and the picker is still opened.
    if (const RoomDirectory *value = directory.valueOrNull())
        for (const Room &room : value->rooms)
            if (!room.blockedByMe)
                request.candidates.push_back(PeopleCandidate{room.avatar, room.id, room.title});
    const std::optional<PeoplePickResult> picked = co_await context.prompts()->pickPeople(std::move(request));
    if (!picked || picked->ids.empty() || !context.mounted())
        co_return;
    std::vector<std::pair<qint64, QString>> sends;
    // Each room gets its client message id before the action is built, so running the action again
    // would repeat the same ids instead of making new ones.
    for (const qint64 room : picked->ids)
        sends.emplace_back(room, randomHex(16));
    const std::shared_ptr<Repository> repository = container.read(repositoryProvider);
    const std::shared_ptr<ChatDatabase> database = container.read(chatDatabaseProvider);
    const std::optional<qint64> me = container.read(userIdProvider);
    if (!repository)
        co_return;
    // The captures live in the lambda object, not in the coroutine's frame, so that object must
    // outlive the task it returns.
    BusyAction send = [repository, database, me, sends, peerId, forwardMessageId]() -> QCoro::Task<> {
        // Rooms are served one after another: if the second of three throws, the first has its
        // card and the third is not tried.
        for (const auto &[room, clientMessageId] : sends) {
            Json body = Json::object();
            body["peer_id"] = peerId;
            body["room_id"] = room;
            body["client_message_id"] = toJson(clientMessageId);
            body["forward_message_id"] = forwardMessageId ? Json(*forwardMessageId) : Json(nullptr);
            const Json answer = co_await repository->privacy(QStringLiteral("share_card"), std::move(body));
            const Json &message = jsonField(answer, "message");
            if (message.is_object() && database)
                co_await database->putEntry(ChatEntry::fromJson(message), true, false, me);
        }
    };
    if (co_await runGuarded(context, std::move(send)) && context.mounted() && context.prompts())
        context.prompts()->toast(localizedPick("名片已发送", "Contact card sent"));
}

} // namespace velmora
