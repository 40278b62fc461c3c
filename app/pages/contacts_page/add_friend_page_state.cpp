/*
 * Looks a person up by account or mobile number and offers one action on the result: open the chat
 * with a contact, or ask to add them. doFind() leaves its answer in m_found; name, label and
 * enabled state are then worked out from it together with the friends and requests that the
 * contacts watch keeps current. No flag here records a sent request: the label changes when the
 * watched list holds it. Both the search and the adding run through runBusy.
 */
#include "pages/contacts_page/add_friend_page_state.h"

#include "core/format/format.h"
#include "data/repository.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/directory.h"
#include "state/session.h"
#include "ui/friend_actions.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

namespace velmora {

AddFriendPageState::AddFriendPageState(QObject *parent) : PageState(parent)
{
    start();
}

AddFriendPageState::AddFriendPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void AddFriendPageState::start()
{
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &value) {
        const ContactsState *state = value.valueOrNull();
        // No value is kept apart from an empty list; without one, contact() and requestPending()
        // find nothing.
        m_friends = state ? std::optional(state->contacts) : std::nullopt;
        m_requests = state ? std::optional(state->requests) : std::nullopt;
        Q_EMIT changed();
    });
    watch(sessionProvider, [this](const AsyncValue<SessionState> &value) {
        const SessionState *session = value.valueOrNull();
        // Two tests: the provider may have no value yet, and the session inside a value may itself
        // be empty.
        m_myAccount = session && *session ? (*session)->user.account : QString();
        Q_EMIT changed();
    });
    // actionEnabled() depends on busy(), so QML has to read it again when that flips.
    connect(this, &PageState::busyChanged, this, &AddFriendPageState::changed);
}

void AddFriendPageState::setByPhone(bool phone)
{
    // Refused while busy, so that the answer of a running search cannot land after the switch to
    // the other channel.
    if (busy() || phone == m_byPhone)
        return;
    m_byPhone = phone;
    m_found.reset();
    m_searched = false;
    m_query.clear();
    Q_EMIT changed();
}

void AddFriendPageState::setQuery(const QString &text)
{
    if (text == m_query)
        return;
    // The last result stays while the text is edited; only a finished search or a switch of the
    // channel replaces it.
    m_query = text;
    Q_EMIT changed();
}

std::optional<Contact> AddFriendPageState::contact() const
{
    if (!m_found || !m_friends)
        return std::nullopt;
    for (const Contact &c : *m_friends)
        if (c.peerId == m_found->id)
            return c;
    return std::nullopt;
}

QString AddFriendPageState::resultName() const
{
    if (const std::optional<Contact> c = contact())
        return c->displayName();
    return m_found ? m_found->name : QString();
}

bool AddFriendPageState::requestPending() const
{
    if (!m_found || !m_requests)
        return false;
    return std::any_of(m_requests->cbegin(), m_requests->cend(), [this](const Contact &r) {
        // Only an own request that is still open counts. An expired or incoming one does not, so
        // the button keeps offering to add the person.
        return !r.incoming && r.status == 0 && !r.expired && !r.blockedByMe && r.peerId == m_found->id;
    });
}

QString AddFriendPageState::actionLabel() const
{
    if (isContact())
        return localizedPick("发消息", "Message");
    return requestPending() ? localizedPick("已发送好友申请", "Request sent") : localizedPick("添加到通讯录", "Add to contacts");
}

bool AddFriendPageState::actionEnabled() const
{
    // For a contact only the room matters, even while busy; without a room there is no chat to
    // open.
    if (const std::optional<Contact> c = contact())
        return c->roomId.has_value();
    return !requestPending() && !busy();
}

void AddFriendPageState::find()
{
    (void)doFind();
}

QCoro::Task<> AddFriendPageState::doFind()
{
    const QString query = m_query.trimmed();
    if (query.isEmpty())
        co_return;
    const ViewContext context = ViewContext::of(*this);
    // Measured after trimming, in UTF-16 units, and before runBusy, so a text that is too long
    // costs no request.
    if (query.size() > kMaxQuery) {
        if (context.prompts())
            context.prompts()->toast(
                localizedPick("账号需为 4–32 位字母、数字或下划线", "Use 4–32 letters, digits or underscores"));
        co_return;
    }
    Json body = Json::object();
    if (m_byPhone) {
        body["channel"] = "mobile";
        body["mobile"] = query.toStdString();
    } else {
        body["channel"] = "account";
        body["account"] = query.toStdString();
    }
    const QPointer<AddFriendPageState> self(this);
    const auto repository = read(repositoryProvider);
    // Captures by value, because the page may go while the request runs; after the await, self and
    // mounted() are tested before any member is written.
    BusyAction search = [self, repository, body]() -> QCoro::Task<> {
        auto resolving = repository->resolvePrivacy(body);
        const Json answer = co_await std::move(resolving);
        if (!self || !self->mounted())
            co_return;
        const Json &user = jsonField(answer, "user");
        // An answer without a user object clears the former result. With m_searched set, that
        // means "nobody found" rather than "not searched yet".
        self->m_found = user.is_object() ? std::optional(FoundUser::fromJson(answer)) : std::nullopt;
        self->m_searched = true;
        Q_EMIT self->changed();
    };
    auto running = runBusy(std::move(search));
    co_await std::move(running);
}

void AddFriendPageState::act()
{
    if (!m_found || !actionEnabled())
        return;
    if (const std::optional<Contact> c = contact()) {
        // Fetched before closeRequested, whose handler may close the page; the contact is a local
        // copy for the same reason.
        const auto router = read(routerProvider);
        Q_EMIT closeRequested();
        if (router && c->roomId)
            router->go(chatRoutePath(*c->roomId));
        return;
    }
    (void)doAdd();
}

QCoro::Task<> AddFriendPageState::doAdd()
{
    if (!m_found)
        co_return;
    const ViewContext context = ViewContext::of(*this);
    ProviderContainer *c = &container();
    // A copy, so the action adds the person shown at the press whatever m_found holds later.
    const FoundUser user = *m_found;
    BusyAction add = [context, c, user]() -> QCoro::Task<> {
        auto adding = addFriend(context, *c, user);
        co_await std::move(adding);
    };
    auto running = runBusy(std::move(add));
    co_await std::move(running);
}

} // namespace velmora
