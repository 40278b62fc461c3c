/*
 * Gathers what is known about one person into `m_in` and derives the whole view from it. The
 * inputs come from the opener or the plain properties and from watches on contacts, session,
 * directory, privacy and signature; a delivery from a watch replaces its own field and calls
 * present(). User actions go the other way, through coroutines that call the repository, the
 * router or the call controller. They copy what they need before waiting, and check that the page
 * still exists before touching it again.
 */
#include "pages/person_page/person_page_state.h"

#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "core/format/format.h"
#include "core/format/labels.h"
#include "data/repository.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/directory.h"
#include "state/friend_privacy.h"
#include "state/mine.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/friend_actions.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

namespace velmora {

PersonPageState::PersonPageState(QObject *parent) : PageState(parent)
{
    // addEnabled depends on busy() but notifies through `changed`, so a busy change has to be
    // passed on.
    connect(this, &PageState::busyChanged, this, &PersonPageState::changed);
}

PersonPageState::PersonPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    connect(this, &PageState::busyChanged, this, &PersonPageState::changed);
}

PersonPageState::~PersonPageState() = default;

// QML calls this once the initial properties are set. setArgs may have started the page already,
// and a second start would only repeat the watches.
void PersonPageState::componentComplete()
{
    if (!m_started)
        start();
}

// Null only clears the stored pointer; the inputs and running watches stay as they were.
void PersonPageState::setArgs(PersonPageArgs *args)
{
    m_args = args;
    if (!args)
        return;
    m_in.userId = args->userId;
    m_in.name = args->name;
    m_in.avatar = args->avatar;
    m_in.signature = args->signature;
    m_in.addProof = args->addProof;
    m_in.cardMessageId = args->cardMessageId;
    m_in.group = args->group;
    m_actions = args->actions;
    // `m_in.actions` holds the labels for the menu and `m_actions` the functions to run. Both keep
    // the same order, because choose() finds the function by index.
    m_in.actions.clear();
    for (const PersonAction &a : m_actions)
        m_in.actions.emplace_back(a.label, a.danger);
    m_embedded = args->embedded;
    m_onClosed = args->onClosed;
    start();
}

// Before the first start the id is only stored, as componentComplete will use it. Afterwards a new
// id needs a full restart, since several watches are tied to it.
void PersonPageState::setUserIdValue(double id)
{
    if (qint64(id) == m_in.userId)
        return;
    m_in.userId = qint64(id);
    if (m_started)
        start();
}

void PersonPageState::setName(const QString &name)
{
    m_in.name = name;
    // The watches don't depend on the name, so deriving the view again is enough.
    present();
}

void PersonPageState::setAvatar(const QString &avatar)
{
    m_in.avatar = avatar;
    present();
}

void PersonPageState::setEmbedded(bool embedded)
{
    m_embedded = embedded;
    Q_EMIT changed();
}

void PersonPageState::start()
{
    // Lets go of the earlier watches, so that results for a former id can't overwrite the inputs
    // of the new one.
    releaseAll();
    m_started = true;
    const qint64 id = m_in.userId;
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &value) {
        m_in.contacts = value.valueOrNull() ? std::optional(*value.valueOrNull()) : std::nullopt;
        present();
    });
    watch(sessionProvider, [this](const AsyncValue<SessionState> &value) {
        const SessionState *session = value.valueOrNull();
        // Two levels can be empty: the async value may have no result, and the session in it may
        // hold no user. Either leaves `me` unset.
        m_in.me = session && *session ? std::optional((*session)->user.id) : std::nullopt;
        present();
    });
    watch(directoryProvider, [this, id](const AsyncValue<RoomDirectory> &value) {
        const RoomDirectory *directory = value.valueOrNull();
        // The `contains` test matters: `value()` alone would return a default-built person for an
        // unknown id, which would look like a real entry.
        m_in.person = directory && directory->people.contains(id) ? std::optional(directory->people.value(id))
                                                                  : std::nullopt;
        present();
    });
    // A failed or missing answer counts as not blocked.
    watch(personPrivacyProvider(id), [this](const AsyncValue<bool> &value) {
        m_in.blockedByPrivacy = value.valueOrNull() ? std::optional(*value.valueOrNull()) : std::nullopt;
        present();
    });
    // A signature handed over by the opener saves the lookup.
    if (m_in.signature.isEmpty())
        watch(signatureProvider(id), [this](const AsyncValue<QString> &value) {
            m_in.fetchedSignature = value.valueOrNull() ? *value.valueOrNull() : QString();
            present();
        });
    present();
}

// The getters read `m_view`, so a change to `m_in` becomes visible only through here.
void PersonPageState::present()
{
    m_view = person::derive(m_in, appShowsChinese());
    Q_EMIT changed();
}

// Without a remark this returns the invitation to add one; use hasRemark to tell the two apart.
QString PersonPageState::remark() const
{
    if (hasRemark())
        return *m_view.contact->remark;
    return localizedPick("添加备注名", "Add a remark");
}

bool PersonPageState::hasRemark() const
{
    return m_view.contact && m_view.contact->remark && !m_view.contact->remark->isEmpty();
}

QString PersonPageState::source() const
{
    return m_view.contact ? channelLabel(m_view.contact->channel) : QString();
}

QString PersonPageState::addedOn() const
{
    return m_view.contact && m_view.contact->acceptedAt ? person::addedOn(*m_view.contact->acceptedAt) : QString();
}

// Being busy is not part of the derived view, so it is combined here.
bool PersonPageState::addEnabled() const
{
    return !m_view.requestPending && !busy() && m_view.addPossible;
}

void PersonPageState::closeUnlessEmbedded()
{
    if (!m_embedded)
        Q_EMIT closeRequested();
}

// Handles a value from the menu. The block entry toggles, sending the opposite of the current
// blocked state.
void PersonPageState::choose(const QString &value)
{
    if (busy())
        return;
    const ViewContext context = ViewContext::of(*this);
    if (value == QLatin1String(person::kReport)) {
        // The group the person was opened from wins, then the direct chat, then 0. With group 12
        // and chat 34 the report gets 12; without the group it gets 34.
        const qint64 room = m_in.group ? m_in.group->id : m_view.contact ? m_view.contact->roomId.value_or(0) : 0;
        const QVariantMap properties{{QStringLiteral("userId"), double(m_in.userId)},
                                     {QStringLiteral("roomId"), double(room)},
                                     {QStringLiteral("messageId"), 0.0},
                                     {QStringLiteral("excerpt"), QString()}};
        (void)pushNamedPage(context, QStringLiteral("chat-report"), properties);
    } else if (value == QLatin1String(person::kBlock)) {
        (void)setContactBlocked(context, container(), m_in.userId, !m_view.blocked, m_in.addProof);
    } else if (value == QLatin1String(person::kShare)) {
        (void)sendContactCard(context, container(), m_in.userId, m_in.cardMessageId);
    } else if (value == QLatin1String(person::kRemark)) {
        editRemark();
    } else if (value == QLatin1String(person::kDelete)) {
        (void)doRemove();
    } else if (value.startsWith(QLatin1String("action:"))) {
        // The prefix is seven characters long, so "action:2" gives index 2.
        const std::size_t index = value.mid(7).toULongLong();
        if (index >= m_actions.size())
            return;
        // Copied before the close request, which may lead to this page and its `m_actions` being
        // destroyed.
        const auto run = m_actions[index].run;
        closeUnlessEmbedded();
        if (run)
            (void)run();
    }
}

void PersonPageState::addToContacts()
{
    // Checked again because QML can invoke this whatever state the button shows.
    if (!addEnabled())
        return;
    (void)doAdd();
}

QCoro::Task<> PersonPageState::doAdd()
{
    QPointer<PersonPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    // A snapshot, so a change of person during the wait can't mix two people in one request.
    const person::Inputs in = m_in;
    ProviderContainer *c = &container();
    BusyAction add = [self, context, in, c]() -> QCoro::Task<> {
        QString proof = in.addProof;
        // With no proof from the opener, the privacy check is asked first and its `add_proof` is
        // used.
        if (proof.isEmpty()) {
            const auto repository = c->read(repositoryProvider);
            auto request = repository->resolvePrivacy(person::resolveBody(in));
            const Json answer = co_await std::move(request);
            proof = jsonText(jsonField(answer, "add_proof"));
        }
        // The request above may have outlived the page, and `context` and `c` are used next.
        if (!self || !self->mounted())
            co_return;
        FoundUser user{in.userId, in.name, QString(), QString(), proof};
        co_await addFriend(context, *c, std::move(user));
    };
    co_await runBusy(std::move(add));
}

void PersonPageState::unblock()
{
    if (busy())
        return;
    (void)setContactBlocked(ViewContext::of(*this), container(), m_in.userId, false);
}

void PersonPageState::editRemark()
{
    if (busy() || !m_view.contact)
        return;
    (void)doRemark();
}

QCoro::Task<> PersonPageState::doRemark()
{
    QPointer<PersonPageState> self(this);
    // A copy, because a contacts update while the dialog is open replaces `m_view`.
    const Contact contact = *m_view.contact;
    PromptOptions options;
    options.hint = localizedPick("只有你能看到备注", "Only you see the remark");
    options.initial = contact.remark.value_or(QString());
    options.maxLength = 30;
    QString title = localizedPick("设置备注", "Set remark");
    ViewContext context = ViewContext::of(*this);
    const std::optional<QString> text = co_await showPromptDialog(std::move(context), std::move(title), std::move(options));
    // No value means the dialog gave no answer. An empty text is passed on as the new remark, and
    // hasRemark treats that as none.
    if (!text || !self || !self->mounted())
        co_return;
    ProviderContainer *c = &container();
    // Captures no `this`. The view isn't edited either; the new remark reaches it through the
    // contacts watch.
    BusyAction change = [c, id = contact.id, remark = *text]() -> QCoro::Task<> {
        const auto repository = c->read(repositoryProvider);
        auto request = repository->setContactRemark(id, remark);
        (void)co_await std::move(request);
        co_await refreshAfterChange(*c);
    };
    co_await runBusy(std::move(change));
}

// Waits twice, for the confirmation and for the request, and checks after each that the page is
// still there.
QCoro::Task<> PersonPageState::doRemove()
{
    if (!m_view.contact)
        co_return;
    QPointer<PersonPageState> self(this);
    const Contact contact = *m_view.contact;
    const ViewContext context = ViewContext::of(*this);
    QString label = localizedPick("删除", "Delete");
    QString message = localizedPick("删除后双方的聊天记录也会清空，可以重新添加好友。",
                                    "The chat history is erased for both of you. You can add each other again later.");
    ConfirmOptions options{true, localizedPick("删除好友", "Remove friend")};
    const bool confirmed = co_await showConfirm(context, std::move(label), std::move(message), std::move(options));
    if (!confirmed || !self || !self->mounted())
        co_return;
    ProviderContainer *c = &container();
    BusyAction remove = [c, id = contact.id]() -> QCoro::Task<> {
        const auto repository = c->read(repositoryProvider);
        auto request = repository->unfriend(id);
        (void)co_await std::move(request);
        co_await refreshAfterChange(*c);
    };
    const bool removed = co_await runGuarded(context, std::move(remove));
    if (!removed || !self || !self->mounted())
        co_return;
    // An embedded page has nothing to pop, so its host is told through the callback and the route
    // stays.
    if (m_embedded) {
        if (m_onClosed)
            m_onClosed();
        co_return;
    }
    // Read before the signal, since the page may be gone after it; from there on only locals are
    // used.
    const std::shared_ptr<Router> router = read(routerProvider);
    Q_EMIT closeRequested();
    // Leaves the chat only if it is the one with the removed contact; from another location the
    // route is kept.
    if (contact.roomId && router && router->location() == chatRoutePath(*contact.roomId))
        router->go(QStringLiteral("/chats"));
}

void PersonPageState::message()
{
    if (!m_view.contact)
        return;
    // A contact can exist before its chat room does; the user is then told to refresh.
    if (!m_view.contact->roomId) {
        if (Prompts *prompts = ViewContext::of(*this).prompts())
            prompts->toast(localizedPick("会话尚未就绪，请刷新后重试", "This chat isn't ready yet. Refresh and try again."));
        return;
    }
    const std::shared_ptr<Router> router = read(routerProvider);
    // The room and router are taken before closing, for the same reason as in doRemove.
    const qint64 room = *m_view.contact->roomId;
    closeUnlessEmbedded();
    if (router)
        router->go(chatRoutePath(room));
}

void PersonPageState::call(bool video)
{
    (void)doCall(video);
}

QCoro::Task<> PersonPageState::doCall(bool video)
{
    if (!m_view.contact)
        co_return;
    std::optional<Room> room;
    // Read once for this call, not watched. The room stays unset if the contact has no room id or
    // the directory doesn't list it.
    const AsyncValue<RoomDirectory> directoryState = read(directoryProvider);
    if (const RoomDirectory *directory = directoryState.valueOrNull())
        for (const Room &r : directory->rooms)
            if (m_view.contact->roomId && r.id == *m_view.contact->roomId)
                room = r;
    const ViewContext context = ViewContext::of(*this);
    if (!room) {
        if (Prompts *prompts = context.prompts())
            prompts->toast(localizedPick("会话尚未就绪，请刷新后重试", "This chat isn't ready yet. Refresh and try again."));
        co_return;
    }
    const std::shared_ptr<CallController> calls = read(callControllerProvider);
    if (!calls)
        co_return;
    // Exceptions are caught here because this coroutine doesn't go through runBusy or runGuarded.
    // The message is shown only if the page is still mounted.
    try {
        co_await calls->startCall(*room, video);
    } catch (const std::exception &e) {
        if (context.mounted())
            showCallUnavailable(context, e);
    }
}

} // namespace velmora
