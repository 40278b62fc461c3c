/*
 * Holds the form of a new application and runs its three requests, bootstrap, avatar upload and
 * create, each through runBusy. The bootstrap answer decides the view, while name, description and
 * avatar gather in members that doCreate turns into a request body. The requests hold the state by
 * QPointer and look at it again after their wait, so an answer for a closed page changes nothing
 * here. QML learns of every property through the one `changed` signal.
 */
#include "pages/applications/application_apply_page_state.h"

#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "data/applications_repository.h"
#include "pages/applications/annex_pick.h"
#include "pages/applications/certification_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/applications.h"
#include "ui/common.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

ApplicationApplyPageState::ApplicationApplyPageState(QObject *parent) : PageState(parent)
{
    // canCreate reads busy() but notifies through `changed`; without this link its bindings would
    // stay stale when a request starts or ends.
    connect(this, &PageState::busyChanged, this, &ApplicationApplyPageState::changed);
}

ApplicationApplyPageState::ApplicationApplyPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    connect(this, &PageState::busyChanged, this, &ApplicationApplyPageState::changed);
}

void ApplicationApplyPageState::start()
{
    // Public as well as called on component completion, so a second call must not ask for the
    // bootstrap again.
    if (m_started)
        return;
    m_started = true;
    loadBootstrap();
}

int ApplicationApplyPageState::view() const
{
    return int(applications::applyView(m_loaded, m_boot));
}

void ApplicationApplyPageState::setName(const QString &name)
{
    if (name == m_name)
        return;
    // Keeps the first 30 UTF-16 units. The test above compares the uncut text, so typing a 31st
    // character still emits `changed` and bindings read the cut name again.
    m_name = name.left(30);
    Q_EMIT changed();
}

void ApplicationApplyPageState::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description.left(200);
    Q_EMIT changed();
}

QString ApplicationApplyPageState::avatarPreview() const
{
    if (m_avatarBytes.isEmpty())
        return QString();
    return QStringLiteral("data:image;base64,") + QString::fromLatin1(m_avatarBytes.toBase64());
}

void ApplicationApplyPageState::loadBootstrap()
{
    (void)doLoad();
}

QCoro::Task<> ApplicationApplyPageState::doLoad()
{
    const QPointer<ApplicationApplyPageState> self(this);
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    BusyAction load = [self, repository]() -> QCoro::Task<> {
        auto asking = repository->get(QStringLiteral("bootstrap"));
        Json boot = co_await std::move(asking);
        if (!self || !self->mounted())
            co_return;
        self->m_boot = std::move(boot);
        self->m_loaded = true;
        Q_EMIT self->changed();
    };
    co_await runBusy(std::move(load));
}

void ApplicationApplyPageState::pickAvatar()
{
    if (!busy())
        (void)doPick();
}

QCoro::Task<> ApplicationApplyPageState::doPick()
{
    const QPointer<ApplicationApplyPageState> self(this);
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    const ViewContext context = ViewContext::of(*this);
    BusyAction pick = [self, repository, context]() -> QCoro::Task<> {
        auto picking = pickAndUploadAnnex(context, repository, AnnexKind::Avatar);
        const std::optional<PickedAnnex> picked = co_await std::move(picking);
        // Leaving without a pick keeps the earlier avatar, both its id and its preview.
        if (!picked || !self || !self->mounted())
            co_return;
        self->m_avatarAnnex = picked->annexId;
        self->m_avatarBytes = picked->prepared;
        Q_EMIT self->changed();
    };
    co_await runBusy(std::move(pick));
}

void ApplicationApplyPageState::create()
{
    // Tested here too, since QML can call this whatever its button shows. Two characters must
    // remain after trimming: " ab " passes, " a " does not.
    if (canCreate())
        (void)doCreate();
}

QCoro::Task<> ApplicationApplyPageState::doCreate()
{
    Json body = applications::createBody(m_name, m_description, m_avatarAnnex);
    // The kept command goes again only for the same application; any change is a new request.
    if (m_create) {
        // The new body has no key yet, so the kept one is compared without its own; left in, it
        // would make the two differ and turn each retry into a new request.
        Json kept = m_create->body();
        kept.erase("request_key");
        if (kept != body)
            m_create.reset();
    }
    if (!m_create)
        m_create.emplace(QStringLiteral("create"), std::move(body));
    // The request works on a copy, so resetting m_create cannot disturb the command being sent.
    const ApplicationCommand command = *m_create;
    const QPointer<ApplicationApplyPageState> self(this);
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    BusyAction send = [self, repository, command]() -> QCoro::Task<> {
        auto sending = repository->run(command);
        const Json answer = co_await std::move(sending);
        if (!self || !self->mounted())
            co_return;
        const std::optional<std::int64_t> id = applications::createdApplicationId(answer);
        // Thrown before the reset below, so the kept command is still there when the error handler
        // decides about it.
        if (!id)
            throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Invalid application id"));
        self->m_create.reset();
        self->invalidate(applicationsBootProvider);
        const QString location = QStringLiteral("/applications/manage/") + QString::number(*id);
        Q_EMIT self->created(location);
        if (const std::shared_ptr<Router> router = self->read(routerProvider))
            router->go(location);
    };
    BusyErrorHandler failed = [self, context = ViewContext::of(*this)](std::exception_ptr error) {
        // Refused by the service: a new attempt is a new request.
        if (isClientError(error))
            self->m_create.reset();
        showErrorToast(context, error);
    };
    co_await runBusy(std::move(send), QVariant(), std::move(failed));
}

} // namespace velmora
