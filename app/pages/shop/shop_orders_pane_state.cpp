/*
 * Loads a paged list of shop orders and runs commands on single orders. start() fixes the
 * application and first tab and begins the first load; tab changes, reloads and further pages all
 * go through load(), which numbers its requests so that only the latest one may write its answer.
 * An action on an order first asks for its command, then sends it under the page's busy state and
 * loads the list again from the top.
 */
#include "pages/shop/shop_orders_pane_state.h"

#include "l10n/localized_pick.h"
#include "pages/shop/shop_actions.h"
#include "state/session.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

ShopOrdersPaneState::ShopOrdersPaneState(QObject *parent) : PageState(parent)
{
    // The tabs' enabled flag is computed from busy(), so without this link they would keep their
    // old state when a command starts or ends.
    connect(this, &PageState::busyChanged, this, &ShopOrdersPaneState::changed);
}

ShopOrdersPaneState::ShopOrdersPaneState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    connect(this, &PageState::busyChanged, this, &ShopOrdersPaneState::changed);
}

void ShopOrdersPaneState::setApplicationId(const QString &id)
{
    // Ignored once started, because the running list already belongs to the first id.
    if (m_started || id == m_applicationId)
        return;
    m_applicationId = id;
    Q_EMIT changed();
}

void ShopOrdersPaneState::setInitialTab(const QString &tab)
{
    if (m_started || tab == m_initialTab)
        return;
    m_initialTab = tab;
    Q_EMIT changed();
}

void ShopOrdersPaneState::setSearchText(const QString &text)
{
    // Only stores the text. The list follows with the next load, such as a reload() or a tab
    // change.
    if (text == m_search)
        return;
    m_search = text;
    Q_EMIT changed();
}

void ShopOrdersPaneState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_tab = m_initialTab.isEmpty() ? QStringLiteral("all") : m_initialTab;
    (void)load(false);
}

QList<ChoiceValue> ShopOrdersPaneState::tabs() const
{
    QList<ChoiceValue> out;
    const bool chinese = appShowsChinese();
    for (const QString &key : shop::orderTabs()) {
        QString label = shop::orderTabLabel(chinese, key);
        if (key != QLatin1String("all")) {
            const auto count = m_counts.find(key);
            // A tab missing from the counts shows 0, so a label reads like "name (0)"; "all"
            // carries no number.
            label += QStringLiteral(" (%1)").arg(count == m_counts.end() ? 0 : count->second);
        }
        ChoiceValue choice = makeChoice(key, label);
        choice.selected = key == m_tab;
        choice.enabled = !busy();
        out << choice;
    }
    return out;
}

QString ShopOrdersPaneState::errorText() const
{
    return m_error ? shopErrorText(m_error, localizedPick("订单加载失败", "Could not load orders")) : QString();
}

QList<ShopOrderCardValue> ShopOrdersPaneState::cards() const
{
    QList<ShopOrderCardValue> out;
    const bool chinese = appShowsChinese();
    for (const Json &order : m_orders)
        out << shop::orderCard(order, manage(), chinese);
    return out;
}

void ShopOrdersPaneState::chooseTab(const QString &tab)
{
    // A load in progress does not block a tab change, since the newer request makes the older
    // answer void.
    if (busy() || !shop::orderTabs().contains(tab))
        return;
    m_tab = tab;
    Q_EMIT changed();
    (void)load(false);
}

void ShopOrdersPaneState::reload()
{
    if (busy())
        return;
    (void)load(false);
}

void ShopOrdersPaneState::loadMore()
{
    // Refused during a load, because a new request would void the one still running.
    if (m_loading || busy() || !canLoadMore())
        return;
    (void)load(true);
}

QCoro::Task<> ShopOrdersPaneState::load(bool more)
{
    QPointer<ShopOrdersPaneState> self(this);
    // With two quick tab changes the requests get, say, 4 and 5; when answer 4 arrives the member
    // is 5 and it is dropped.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    Q_EMIT changed();
    Json query = Json::object();
    // "0" asks for the first page, and later pages send the cursor from the previous answer.
    const std::string before = more ? m_next.toStdString() : std::string("0");
    if (manage())
        query = Json{{"id", m_applicationId.toStdString()},
                     {"tab", m_tab.toStdString()},
                     {"q", m_search.trimmed().toStdString()},
                     {"before", before}};
    else
        query = Json{{"before", before}};
    try {
        const std::shared_ptr<ServiceShopRepository> repository = read(serviceShopRepositoryProvider);
        const Json answer = co_await repository->get(QStringLiteral("orders"), std::move(query));
        // A stale answer leaves m_loading alone, as that flag now belongs to the newer load.
        if (!self || !mounted() || generation != m_generation)
            co_return;
        std::vector<Json> list = jsonMaps(jsonField(answer, "list"));
        if (more)
            m_orders.insert(m_orders.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        else
            m_orders = std::move(list);
        m_next = jsonText(jsonField(answer, "next"));
        // Counts are taken from the first page only; further pages keep them.
        if (!more)
            m_counts = parseOrderCounts(jsonField(answer, "counts"));
    } catch (...) {
        if (!self || !mounted() || generation != m_generation)
            co_return;
        // The orders and m_next stay as they were, so a failed further page can be asked for again
        // from the same cursor.
        m_error = std::current_exception();
    }
    m_loading = false;
    Q_EMIT changed();
}

void ShopOrdersPaneState::act(int index, const QString &action)
{
    if (busy() || m_loading || index < 0 || index >= int(m_orders.size()))
        return;
    // A note depends on manage() alone; other actions must be among those the order currently
    // allows.
    if (action == QLatin1String("note") ? !manage() : !shop::orderActions(m_orders[std::size_t(index)]).contains(action))
        return;
    (void)askAndRun(m_orders[std::size_t(index)], action);
}

QCoro::Task<> ShopOrdersPaneState::askAndRun(Json order, QString action)
{
    QPointer<ShopOrdersPaneState> self(this);
    const ViewContext context = ViewContext::of(*this);
    // The order was passed by value, so it outlives a list replaced while the dialog is open. No
    // command means nothing is sent.
    std::optional<ShopCommand> command = co_await askOrderCommand(context, std::move(order), action);
    if (!self || !mounted() || !command)
        co_return;
    co_await runCommand(std::move(*command));
}

QCoro::Task<> ShopOrdersPaneState::runCommand(ShopCommand command)
{
    QPointer<ShopOrdersPaneState> self(this);
    const ViewContext context = ViewContext::of(*this);
    BusyErrorHandler onError = [context](std::exception_ptr error) {
        showShopFailure(context, error, localizedPick("操作没有完成", "Action failed"));
    };
    // Calls load() directly, because reload() returns at once while the page is busy.
    BusyAction action = [self, command]() -> QCoro::Task<> {
        const std::shared_ptr<ServiceShopRepository> repository = self->read(serviceShopRepositoryProvider);
        (void)co_await repository->run(command);
        if (!self || !self->mounted())
            co_return;
        // A failed reload shows in the pane, not as the command's failure.
        co_await self->load(false);
    };
    const bool ran = co_await runBusy(std::move(action), QVariant(), std::move(onError));
    Q_UNUSED(ran);
}

} // namespace velmora
