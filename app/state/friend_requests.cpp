// Answering friend requests: the answer goes to the service, then straight into the contacts
// cache and state, without waiting for the next directory snapshot.

#include "core/api/api_exception.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "state/directory.h"
#include "state/session.h"

namespace velmora {

namespace {

const QString kUpdatedMessage = QStringLiteral("申请已更新，已显示最新内容，请核对后重新选择接受或拒绝");
const QString kOutdatedMessage = QStringLiteral("好友申请服务未返回完整信息，请联系管理员更新服务端后刷新");

ApiException requestUpdated()
{
    return ApiException(QStringLiteral("CHAT_REQUEST_UPDATED"), kUpdatedMessage);
}

// Writes the cache's layout: friends first, requests second. applyResponse reads the row back
// through decodeContacts and splitContacts, so the order must stay the same on both sides.
Json contactsJson(const ContactsState &state)
{
    Json friends = Json::array();
    for (const Contact &c : state.contacts)
        friends.push_back(c.toJson());
    Json requests = Json::array();
    for (const Contact &c : state.requests)
        requests.push_back(c.toJson());
    return Json::array({std::move(friends), std::move(requests)});
}

// A refusal that may only mean the request changed or was answered elsewhere meanwhile.
bool mayBeStale(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // Checked before the codes, so a sign-in failure is passed on to the caller and never
        // taken for an outdated request.
        if (e.isAuthFailure())
            return false;
        // A network failure belongs here because the answer may have reached the service although
        // its reply was lost; respond() looks at the request again to find out.
        return e.code() == QLatin1String("CHAT_CONTACT_RESPONSE_FORBIDDEN") ||
               e.code() == QLatin1String("CHAT_CONTACT_NOT_FOUND") ||
               e.code() == QLatin1String("API_NETWORK_FAILED");
    } catch (...) {
        return false;
    }
}

} // namespace

std::optional<Contact> latestRequestCopy(const ContactsState &state, std::int64_t id)
{
    for (const Contact &c : state.requests)
        if (c.id == id)
            return c;
    for (const Contact &c : state.contacts)
        if (c.id == id)
            return c;
    return std::nullopt;
}

std::optional<ContactsState> withResponse(const ContactsState &base, const Contact &response)
{
    // An answer without a version cannot be older than anything: it is taken as it is.
    const auto newer = [&response](const Contact &c) {
        // Equal versions do not count as newer: a held version 5 turns down an answer with version
        // 4 but takes 5 or 6.
        return c.id == response.id && response.hasRequestVersion && c.hasRequestVersion &&
               c.requestVersion > response.requestVersion;
    };
    if (std::any_of(base.contacts.cbegin(), base.contacts.cend(), newer) ||
        std::any_of(base.requests.cbegin(), base.requests.cend(), newer))
        return std::nullopt;
    ContactsState next;
    // The person is first taken out of the friends and put back at the end only for status 1. This
    // avoids a duplicate, and any other status removes them from the friends.
    for (const Contact &c : base.contacts)
        if (c.id != response.id)
            next.contacts.append(c);
    if (response.status == 1)
        next.contacts.append(response);
    next.requests = base.requests;
    // Replaced in place, so the request keeps its position. An answer whose id is not among the
    // requests is not added to them.
    for (Contact &c : next.requests)
        if (c.id == response.id)
            c = response;
    return next;
}

QCoro::Task<> ContactsController::applyResponse(Contact response)
{
    auto self = shared_from_this();
    const std::shared_ptr<ChatDatabase> db = ref().read(chatDatabaseProvider);
    const AsyncValue<ContactsState> shown = state();
    // Copied before the await as the base to fall back on when the store has no readable contacts.
    const std::optional<ContactsState> fallback =
        shown.valueOrNull() ? std::optional<ContactsState>(*shown.valueOrNull()) : std::nullopt;
    std::optional<ContactsState> next;
    if (db) {
        // Reading, merging and writing happen inside one transaction, so a snapshot stored at the
        // same time is not overwritten with lists computed from older ones. The stored row is
        // preferred to the shown state, which may lag behind it.
        auto write = [fallback, response](ChatTransaction &t) -> std::optional<ContactsState> {
            std::optional<ContactsState> base;
            if (const auto text = t.readValue(QStringLiteral("cache.contacts"))) {
                try {
                    if (const auto lists = decodeContacts(parseJson(text->toUtf8())))
                        base = splitContacts(*lists);
                } catch (...) {
                    // An unreadable cache is replaced by what is shown.
                }
            }
            if (!base)
                base = fallback;
            if (!base)
                throw std::runtime_error("No contacts to answer from");
            std::optional<ContactsState> changed = withResponse(*base, response);
            // Nothing is written when a newer copy is held. A write touches a "cache." row, so the
            // listener set up by bindCacheRefresh also re-reads the contacts.
            if (changed)
                t.putValue(QStringLiteral("cache.contacts"), compactJsonText(contactsJson(*changed)));
            return changed;
        };
        auto writing = db->transaction(std::move(write));
        next = co_await std::move(writing);
    } else {
        if (!fallback)
            throw std::runtime_error("No contacts to answer from");
        next = withResponse(*fallback, response);
    }
    if (next)
        setData(std::move(*next));
}

QCoro::Task<> ContactsController::respond(Contact request, bool accept)
{
    auto self = shared_from_this();
    // Reads the state anew on each call, so the second use, after the later refresh, sees the new
    // lists.
    const auto latest = [this, id = request.id]() -> std::optional<Contact> {
        const AsyncValue<ContactsState> now = state();
        return now.valueOrNull() ? latestRequestCopy(*now.valueOrNull(), id) : std::nullopt;
    };
    // The cache is re-read first, so the checks below compare with the latest stored copy and not
    // with what the page was drawn from. A failure here goes to the caller before anything is
    // sent.
    auto first = refresh();
    co_await std::move(first);
    const std::optional<Contact> copy = latest();
    if (!copy || !isPendingRequest(*copy))
        co_return;
    if (!copy->hasRequestVersion)
        throw ApiException(QStringLiteral("CHAT_REQUEST_PROTOCOL_OUTDATED"), kOutdatedMessage);
    // If the page showed version 3 and the latest copy has version 4, the user decided on outdated
    // content, so nothing is sent and they must choose again.
    if (!request.hasRequestVersion || request.requestVersion != copy->requestVersion)
        throw requestUpdated();
    const std::int64_t version = copy->requestVersion;

    const Ref ref = this->ref();
    ProviderContainer &container = ref.container();
    std::exception_ptr failure;
    try {
        const auto repository = ref.read(repositoryProvider);
        // The guarded action returns no value, so the service's answer leaves it through this
        // shared object, which also stays valid for as long as the coroutine needs it.
        auto answer = std::make_shared<Contact>();
        auto send = [repository, id = copy->id, accept, version, answer]() -> QCoro::Task<> {
            *answer = co_await repository->respondFriendRequest(id, accept, version);
        };
        auto sending = guardSession(container, std::move(send));
        co_await std::move(sending);
        // Within the same try, so a failure to store the answer is judged below too; a
        // runtime_error such as the one for missing contacts is rethrown.
        auto applying = applyResponse(*answer);
        co_await std::move(applying);
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch handler, and the recovery
        // below has to await a refresh.
        failure = std::current_exception();
    }
    if (failure) {
        if (!mayBeStale(failure))
            std::rethrow_exception(failure);
        auto again = refresh();
        co_await std::move(again);
        const std::optional<Contact> now = latest();
        // Suppose version 3 was answered. If the request is still pending at version 3, nothing
        // has changed and the original failure stands. If it is pending at another version, the
        // caller is told that it was updated.
        if (now && isPendingRequest(*now)) {
            if (now->hasRequestVersion && now->requestVersion == version)
                std::rethrow_exception(failure);
            throw requestUpdated();
        }
        // Answered elsewhere, withdrawn, expired or blocked meanwhile: nothing is left to do.
    }
    (void)ignoreRefreshFailure(refresh());
    // Accepting re-reads the room directory as well. Neither closing refresh is awaited, so the
    // answer counts as done without them and their failures do not reach the caller.
    if (accept)
        (void)ignoreRefreshFailure(container.notifier(directoryProvider)->refresh());
}

} // namespace velmora
