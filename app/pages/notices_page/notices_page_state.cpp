/*
 * Connects the notices state to the page's card model and runs the page's actions. Each delivered
 * state is kept in `m_state` and turned into cards by present(), which also runs again on a
 * language change. Taps and "Mark all read" go to the notices controller, not to the model; the
 * cards change when a new state is delivered through the watch.
 */
#include "pages/notices_page/notices_page_state.h"

#include "l10n/app_locale.h"
#include "pages/notices_page/notices_model.h"
#include "pages/notices_page/notices_rules.h"
#include "platform/alerts.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/notices.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <QDateTime>
#include <QPointer>

namespace velmora {

NoticesPageState::NoticesPageState(QObject *parent) : PageState(parent), m_model(new NoticesModel(this))
{
    // The model must exist before this, because the watch ends in present(), which fills it.
    start();
}

NoticesPageState::NoticesPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_model(new NoticesModel(this))
{
    start();
}

NoticesPageState::~NoticesPageState() = default;

void NoticesPageState::start()
{
    watch(noticesProvider, [this](const NoticeState &state) {
        m_state = std::make_shared<const NoticeState>(state);
        present();
    });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &NoticesPageState::present);
}

// Needs `m_state` to be set, unlike the getters below, which accept null. Time labels are worked
// out against the moment of this call.
void NoticesPageState::present()
{
    const NoticeTargetPages pages = read(noticeTargetPagesProvider);
    const auto openable = [&pages](const ServiceNotice &n) {
        const std::optional<NoticeTarget> target = noticeTarget(n);
        // Three things must hold: the notice names a target, a page lookup is installed, and that
        // lookup knows a page for the target.
        return target && pages && pages(*target).has_value();
    };
    const AppLocale &locale = AppLocale::instance();
    m_model->setCards(notices::cardViews(m_state->items, openable, locale.isChinese(), locale.locale().bcp47Name(),
                                         QDateTime::currentMSecsSinceEpoch()));
    Q_EMIT changed();
}

AsyncFace NoticesPageState::face() const
{
    // No state yet and an empty list both show as Empty; there is no separate loading face.
    return {!m_state || m_state->items.isEmpty() ? AsyncFace::Empty : AsyncFace::Data, {}};
}

bool NoticesPageState::showMarkAll() const
{
    // Uses the summary's count, whereas markAll picks its ids from the items.
    return m_state && m_state->summary.unread > 0;
}

void NoticesPageState::open(qint64 noticeId)
{
    // The returned task is dropped; a QCoro coroutine starts at once and carries on without its
    // task object.
    openNotice(noticeId);
}

void NoticesPageState::markAllRead()
{
    markAll();
}

void NoticesPageState::back()
{
    if (const std::shared_ptr<Router> router = read(routerProvider))
        router->pop();
}

// The target page is looked up before the first wait, while the notice is at hand in the current
// state.
QCoro::Task<> NoticesPageState::openNotice(std::int64_t noticeId)
{
    std::optional<PageContent> page;
    for (const ServiceNotice &n : m_state->items) {
        if (n.id != noticeId)
            continue;
        const NoticeTargetPages pages = read(noticeTargetPagesProvider);
        if (const std::optional<NoticeTarget> target = noticeTarget(n); target && pages)
            page = pages(*target);
    }
    QPointer<NoticesPageState> self(this);
    const std::shared_ptr<NoticeController> controller = notifier(noticesProvider);
    const std::shared_ptr<Alerts> alerts = read(alertsProvider);
    const ViewContext context = ViewContext::of(*this);
    // Captures values and a guarded pointer instead of `this`, since the page may be destroyed
    // during a wait. Only the push depends on the page.
    auto action = [self, controller, alerts, context, noticeId, page]() -> QCoro::Task<> {
        QList<std::int64_t> ids{noticeId};
        // If this throws, the steps after it are skipped, so the notification stays and no page
        // opens.
        co_await controller->markRead(std::move(ids));
        if (alerts)
            co_await alerts->cancelNotice(noticeId);
        if (self && page)
            (void)pushPage(context, PageRequest{page->page, page->properties});
    };
    // Quiet: a mark that fails leaves the notice as it was, with nothing to say.
    auto quiet = [](std::exception_ptr) {};
    co_await runBusy(std::move(action), QVariant::fromValue(qint64(noticeId)), std::move(quiet));
}

QCoro::Task<> NoticesPageState::markAll()
{
    // A snapshot: notices that arrive while this runs are neither marked nor cancelled.
    const QList<std::int64_t> ids = notices::unreadIds(m_state->items);
    const std::shared_ptr<NoticeController> controller = notifier(noticesProvider);
    const std::shared_ptr<Alerts> alerts = read(alertsProvider);
    auto action = [controller, alerts, ids]() -> QCoro::Task<> {
        co_await controller->markRead(ids);
        if (!alerts)
            co_return;
        for (const std::int64_t id : ids)
            co_await alerts->cancelNotice(id);
    };
    // No error handler is passed here, unlike in openNotice, so a failure is not silenced by this
    // method.
    co_await runBusy(std::move(action));
}

} // namespace velmora
