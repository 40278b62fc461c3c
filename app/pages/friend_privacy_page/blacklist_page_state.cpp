/*
 * Connects the blocked contacts page to its provider: values go into the full list model, and the
 * view reads them through the filter model on top. Opening a person looks in the full list, so the
 * filter has no say there. Unblocking marks the row, runs the request under a key of its own and
 * then clears the mark; the row itself goes when the provider delivers a list without it.
 */
#include "pages/friend_privacy_page/blacklist_page_state.h"

#include "pages/friend_privacy_page/blacklist_model.h"
#include "router/router.h"
#include "router/app_routes.h"
#include "state/friend_privacy.h"
#include "ui/friend_actions.h"
#include "ui/person_opener.h"
#include "ui/view_context.h"

namespace velmora {

BlacklistPageState::BlacklistPageState(QObject *parent)
    : PageState(parent), m_model(new BlacklistModel(this)), m_rows(new BlacklistFilterModel(this))
{
    start();
}

BlacklistPageState::BlacklistPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_model(new BlacklistModel(this)), m_rows(new BlacklistFilterModel(this))
{
    start();
}

void BlacklistPageState::start()
{
    m_rows->setSourceModel(m_model);
    watch(blacklistProvider, [this](const AsyncValue<std::vector<Json>> &value) {
        m_face = asyncFace(value);
        // A value without data keeps the present rows, and an equal list skips the model reset,
        // which would make the view rebuild its rows.
        if (const std::vector<Json> *entries = value.valueOrNull(); entries && *entries != m_model->entries())
            m_model->setEntries(*entries);
        Q_EMIT changed();
    });
}

bool BlacklistPageState::listEmpty() const
{
    return m_model->entries().empty();
}

void BlacklistPageState::setFilter(const QString &text)
{
    m_rows->setFilter(text);
}

void BlacklistPageState::open(double peerId)
{
    for (const Json &e : m_model->entries())
        if (jsonInt(jsonField(e, "peer_id")) == qint64(peerId)) {
            auto *args = new PersonPageArgs;
            args->userId = qint64(peerId);
            args->name = jsonText(jsonField(e, "name"));
            args->avatar = jsonText(jsonField(e, "avatar"));
            (void)pushPersonPage(ViewContext::of(*this), args);
            return;
        }
}

void BlacklistPageState::unblock(double peerId)
{
    (void)doUnblock(qint64(peerId));
}

QCoro::Task<> BlacklistPageState::doUnblock(qint64 peerId)
{
    // The busy key is the peer id, so a second call for the same person returns early while other
    // people can still be unblocked.
    const QVariant key = QVariant::fromValue(peerId);
    if (isBusy(key))
        co_return;
    QPointer<BlacklistPageState> self(this);
    m_model->setUnblocking(peerId, true);
    // Taken before the wait and captured by the action, which therefore does not need the page
    // object once it is running.
    const ViewContext context = ViewContext::of(*this);
    ProviderContainer *c = &container();
    // The row stays until the list is read again.
    BusyAction unblock = [context, c, peerId]() -> QCoro::Task<> {
        (void)co_await setContactBlocked(context, *c, peerId, false);
    };
    co_await runBusy(std::move(unblock), key);
    // The page may be gone after the wait, and its child models with it, so the guard is tested
    // before the model is touched.
    if (self && self->mounted())
        m_model->setUnblocking(peerId, false);
}

void BlacklistPageState::retry()
{
    invalidate(blacklistProvider);
}

void BlacklistPageState::back()
{
    // A pushed page asks its holder to close it; otherwise the router goes back, or to the privacy
    // settings when it cannot pop.
    if (m_pushed) {
        Q_EMIT closeRequested();
        return;
    }
    const std::shared_ptr<Router> router = read(routerProvider);
    if (router && !router->pop())
        router->go(QStringLiteral("/settings/privacy"));
}

} // namespace velmora
