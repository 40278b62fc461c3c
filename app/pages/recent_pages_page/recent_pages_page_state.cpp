/*
 * Feeds the recent pages to their model and carries out what the user does with a row: open it,
 * pin, forward, copy or delete it. The provider's latest answer is kept in m_pages, and present()
 * rebuilds rows and face from it whenever the list or the language changes. Row numbers are turned
 * into page copies at once, and the coroutines work on those copies. Link cards and the clipboard
 * are reached through recentPageServicesProvider.
 */
#include "pages/recent_pages_page/recent_pages_page_state.h"

#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/recent_pages_page/recent_pages_model.h"
#include "pages/recent_pages_page/recent_pages_rules.h"
#include "realtime/chat_sync.h"
#include "state/chat_providers.h"
#include "ui/dialogs.h"
#include "ui/forward_sheet.h"
#include "ui/open_link.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>

namespace velmora {

// Without a chat engine sendLinkCard stays an empty function, so callers must test it before the
// call, as forward() does.
const Provider<RecentPageServices> recentPageServicesProvider{
    "recentPageServicesProvider", [](Ref &ref) {
        RecentPageServices services;
        services.fetchCard = [](QString url, QString title) -> QCoro::Task<LinkCard> {
            // Lives in this coroutine's frame. The fetch is awaited here because handing its task
            // straight back would destroy the object before the fetch had run.
            const LinkMetadata metadata;
            co_return co_await metadata.fetch(std::move(url), std::move(title));
        };
        if (const std::shared_ptr<ChatSync> sync = ref.watch(chatSyncProvider)) {
            // Weak, so that a copy of the services doesn't keep the engine alive; lock() then
            // holds it for the length of one send.
            const std::weak_ptr<ChatSync> weak = sync;
            services.sendLinkCard = [weak](qint64 room, LinkCard card) -> QCoro::Task<> {
                const std::shared_ptr<ChatSync> engine = weak.lock();
                if (!engine)
                    throw std::runtime_error("The chat engine has closed");
                co_await engine->sendLinkCard(room, std::move(card));
            };
        }
        services.copyText = [](QString text) {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        };
        return services;
    }};

RecentPagesPageState::RecentPagesPageState(QObject *parent) : PageState(parent), m_model(new RecentPagesModel(this))
{
    start();
}

RecentPagesPageState::RecentPagesPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_model(new RecentPagesModel(this))
{
    start();
}

RecentPagesPageState::~RecentPagesPageState() = default;

void RecentPagesPageState::start()
{
    watch(recentPagesProvider, [this](const AsyncValue<RecentPageList> &pages) {
        m_pages = pages;
        present();
    });
    // A new language needs no reload: the rows are built again from the list in m_pages.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &RecentPagesPageState::present);
}

void RecentPagesPageState::present()
{
    const AppLocale &locale = AppLocale::instance();
    // Until a list has loaded this gives the model no rows. The clock is read on each call, so
    // rows are judged against the present moment, and setRows() reports only those that differ.
    m_model->setRows(RecentPagesModel::rowsOf(m_pages.valueOr(RecentPageList{}), locale.isChinese(),
                                              locale.locale().bcp47Name(), QDateTime::currentMSecsSinceEpoch()));
    m_face = asyncFace<RecentPageList>(m_pages, [](const RecentPageList &pages) { return pages.isEmpty(); });
    Q_EMIT changed();
}

// Gives a copy, since the caller's coroutine holds it across suspensions in which the model may
// change. A row of -1, or one equal to the row count, gives nullopt.
std::optional<RecentPage> RecentPagesPageState::pageAt(int row) const
{
    if (row < 0 || row >= m_model->rows().size())
        return std::nullopt;
    return m_model->rows().at(row).page;
}

void RecentPagesPageState::open(int row)
{
    if (const std::optional<RecentPage> page = pageAt(row))
        (void)openPage(*page);
}

void RecentPagesPageState::openSheet(int row)
{
    if (const std::optional<RecentPage> page = pageAt(row))
        (void)pageSheet(*page);
}

void RecentPagesPageState::back()
{
    Q_EMIT closeRequested();
}

void RecentPagesPageState::dragEnded(double velocityY)
{
    if (recent_pages::closesOnDragEnd(velocityY))
        Q_EMIT closeRequested();
}

QCoro::Task<> RecentPagesPageState::openPage(RecentPage page)
{
    const ViewContext own = ViewContext::of(*this);
    // The page is gone once it has closed: the toast belongs to the window beneath.
    const ViewContext window(QCoreApplication::instance(), own.sharedPrompts(), own.sharedNavigator());
    // From here on only locals and the parameter are used, as this request may end the page while
    // the link is still opening.
    Q_EMIT closeRequested();
    co_await openLink(window, page.url);
}

QCoro::Task<> RecentPagesPageState::pageSheet(RecentPage page)
{
    const QPointer<RecentPagesPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    std::vector<SheetAction> actions;
    for (const recent_pages::SheetEntry &entry : recent_pages::sheetEntries(page, AppLocale::instance().isChinese()))
        actions.push_back(SheetAction{int(entry.action), entry.label, entry.destructive});
    const std::optional<QVariant> chosen = co_await showActionSheet(context, std::move(actions), page.url.toString());
    // The page may have been destroyed while the sheet was open, so `self` is tested before it is
    // asked for mounted().
    if (!chosen || !self || !self->mounted())
        co_return;
    // The shared pointer keeps the notifier alive through the awaits below, even if the page goes
    // meanwhile.
    const std::shared_ptr<RecentPages> pages = notifier(recentPagesProvider);
    switch (recent_pages::PageAction(chosen->toInt())) {
    case recent_pages::PageAction::Pin:
        // Goes by the copy the sheet's entries were built from, so a pin changed elsewhere in the
        // meantime doesn't turn the chosen action round.
        co_await pages->setPinned(page.url, !page.pinned());
        break;
    case recent_pages::PageAction::Forward:
        co_await forward(page);
        break;
    case recent_pages::PageAction::Copy: {
        const RecentPageServices services = read(recentPageServicesProvider);
        if (services.copyText)
            services.copyText(page.url.toString());
        if (context.mounted() && context.prompts())
            context.prompts()->toast(localizedPick(context.localizations(), "已复制", "Copied"));
        break;
    }
    case recent_pages::PageAction::Delete:
        co_await pages->remove(page.url);
        break;
    }
}

QCoro::Task<> RecentPagesPageState::forward(RecentPage page)
{
    const QPointer<RecentPagesPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    const std::optional<std::vector<qint64>> rooms = co_await showForwardSheet(context, container());
    // A sheet left without a choice and an empty choice both end here, before a card is fetched.
    if (!rooms || rooms->empty() || !self || !self->mounted())
        co_return;
    const RecentPageServices services = read(recentPageServicesProvider);
    if (!services.sendLinkCard || !services.fetchCard)
        co_return;
    // One card for every room, each sent before the next; the first failure stops the rest.
    BusyAction send = [services, rooms = *rooms, page]() -> QCoro::Task<> {
        // Fetched before the loop, so a failed fetch sends nothing. With rooms 4, 7 and 9 and a
        // failure at 7, room 4 has its card and 9 gets none.
        const LinkCard card = co_await services.fetchCard(page.url.toString(), page.title);
        for (const qint64 room : rooms)
            co_await services.sendLinkCard(room, card);
    };
    // The toast needs a true answer from runGuarded(), and mounted() is asked afterwards because
    // the sending may outlast the page.
    if (co_await runGuarded(context, std::move(send)) && context.mounted() && context.prompts())
        context.prompts()->toast(localizedPick(context.localizations(), "已转发", "Forwarded"));
}

} // namespace velmora
