/*
 * Holds one invitation record as JSON and works out the labels, the expiry line and the choice of
 * actions from it each time a property is read. start() loads once, doLoad() replaces the record
 * and emits changed, and respond() hands the answer to the base class's submit() with a reload as
 * its completion. Setting the id only stores it, so it has to be in place before start(), and a
 * later change needs a call to load().
 */
#include "pages/applications/service_invitation_page_state.h"

#include "core/format/format.h"
#include "data/applications_repository.h"
#include "l10n/localized_pick.h"
#include "pages/applications/certification_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/applications.h"

#include <QPointer>

namespace velmora {

namespace {

bool invitationChinese()
{
    return appShowsChinese();
}

} // namespace

ServiceInvitationPageState::ServiceInvitationPageState(QObject *parent) : ApplicationState(parent)
{
    // The running state of a command belongs to the base class, so its signal is passed on as
    // changed, the one signal this page's properties notify with.
    connect(this, &ApplicationState::commandChanged, this, &ServiceInvitationPageState::changed);
}

ServiceInvitationPageState::ServiceInvitationPageState(ProviderContainer &container, QObject *parent)
    : ApplicationState(container, parent)
{
    connect(this, &ApplicationState::commandChanged, this, &ServiceInvitationPageState::changed);
}

void ServiceInvitationPageState::start()
{
    // A second call does nothing, so completing the QML component after a direct start() does not
    // load twice.
    if (m_started)
        return;
    m_started = true;
    load();
}

void ServiceInvitationPageState::setInvitationId(const QString &id)
{
    if (id == m_id)
        return;
    m_id = id;
    Q_EMIT changed();
}

QString ServiceInvitationPageState::field(const char *key) const
{
    // Without a record the text is empty, so the getters built on this need no check of their own.
    return m_invitation ? jsonText(jsonField(*m_invitation, key)) : QString();
}

QString ServiceInvitationPageState::name() const
{
    return field("name");
}

QString ServiceInvitationPageState::avatar() const
{
    return field("avatar");
}

QString ServiceInvitationPageState::publicId() const
{
    return field("public_id");
}

QString ServiceInvitationPageState::roleLabel() const
{
    return applications::invitationRoleText(field("role"), invitationChinese());
}

QString ServiceInvitationPageState::stateLabel() const
{
    return applications::invitationStateText(field("state"), invitationChinese());
}

QString ServiceInvitationPageState::sentence() const
{
    return m_invitation ? applications::invitationSentence(*m_invitation, invitationChinese()) : QString();
}

QString ServiceInvitationPageState::validUntil() const
{
    const QString time = m_invitation ? formatUnixTime(jsonField(*m_invitation, "expires_at")) : QString();
    // With no time to show the whole line is empty, so the prefix never stands alone.
    return time.isEmpty() ? QString() : localizedPick(QStringLiteral("邀请有效至 "), QStringLiteral("Valid until ")) + time;
}

int ServiceInvitationPageState::actions() const
{
    if (!m_invitation)
        return 0;
    const QString state = field("state");
    const Json &can = jsonField(*m_invitation, "can_respond");
    // A pending invitation gives 1 only when "can_respond" is a boolean true, and 3 for false or
    // any other type. The type is tested first because get<bool>() throws on a value that is not a
    // boolean.
    if (state == QLatin1String("pending"))
        return can.is_boolean() && can.get<bool>() ? 1 : 3;
    return state == QLatin1String("accepted") ? 2 : 0;
}

void ServiceInvitationPageState::load()
{
    (void)doLoad();
}

QCoro::Task<> ServiceInvitationPageState::doLoad()
{
    m_loading = true;
    setError(nullptr);
    // The page can be destroyed while the request is awaited, so self is tested after the await,
    // on success and on failure, before any member is touched.
    const QPointer<ServiceInvitationPageState> self(this);
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    Json query = Json::object();
    query["id"] = m_id.toStdString();
    try {
        auto asking = repository->get(QStringLiteral("invitation"), std::move(query));
        Json answer = co_await std::move(asking);
        if (!self || !self->mounted())
            co_return;
        // An empty object or anything but an object clears the record, and with no error set this
        // is what lets missing() turn true.
        if (answer.is_object() && !answer.empty())
            m_invitation = std::move(answer);
        else
            m_invitation.reset();
    } catch (...) {
        // A failed load keeps what was shown.
        if (!self || !self->mounted())
            co_return;
        setError(std::current_exception());
    }
    // Success and failure both arrive here, so loading ends either way.
    m_loading = false;
    Q_EMIT changed();
}

void ServiceInvitationPageState::respond(bool accept)
{
    // A second tap while a command runs is dropped, so it sends no second answer.
    if (!m_invitation || running())
        return;
    Json body = Json::object();
    body["invitation_id"] = field("id").toStdString();
    // The version goes back just as the held record has it, next to the id from the same record.
    body["version"] = jsonField(*m_invitation, "version");
    body["accept"] = accept ? 1 : 0;
    const QPointer<ServiceInvitationPageState> self(this);
    // The reply is ignored and the record loaded again, so the state and the actions shown come
    // from the service. The completion holds a guarded pointer because the page may be gone by the
    // time it runs.
    Completion reload = [self](Json) -> QCoro::Task<> {
        if (self && self->mounted()) {
            auto loading = self->doLoad();
            co_await std::move(loading);
        }
    };
    (void)submit(QStringLiteral("respond"), std::move(body), std::move(reload));
}

void ServiceInvitationPageState::openWorkbench()
{
    if (const std::shared_ptr<Router> router = read(routerProvider))
        router->push(QStringLiteral("/applications/workbench"));
}

} // namespace velmora
