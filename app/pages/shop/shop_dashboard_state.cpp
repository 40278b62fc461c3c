/*
 * Loads a shop's statistics for the chosen period and shapes them into rows for the view. Setting
 * the id, choosing another range or retrying calls load(), which clears the old result, asks the
 * repository for "stats" and stores either the answer or the exception. The row getters keep no
 * copies: they rebuild their lists from m_stats on each call and are empty while there is none. A
 * counter raised by each load() decides whose reply may still be stored.
 */
#include "pages/shop/shop_dashboard_state.h"

#include "data/service_shop_repository.h"
#include "l10n/localized_pick.h"
#include "pages/shop/shop_actions.h"
#include "pages/shop/shop_rules.h"
#include "state/session.h"

#include <QPointer>

namespace velmora {

namespace {

// One shape serves three tables, each using only part of it: tone is read for the metrics and icon
// for the tasks, and the other tables leave them at 0 or empty. Table order is display order.
struct DashboardLabel {
    const char *key;
    const char *zh;
    const char *en;
    const char *icon;
    int tone;
};

const DashboardLabel kMetrics[] = {
    {"sales", "成交额", "Sales", "", 4},
    {"orders", "订单数", "Orders", "", 2},
    {"avg", "客单价", "Average", "", 5},
    {"refunds", "退款额", "Refunds", "", 3},
};

const DashboardLabel kTasks[] = {
    {"to_deliver", "待发货", "To deliver", "🚚", 0},
    {"to_redeem", "待核销", "To redeem", "⌗", 0},
    {"refund", "待处理售后", "Refund requests", "🎧", 0},
    {"pending", "待支付", "Pending", "🕒", 0},
    {"low_stock", "库存预警", "Low stock", "📦", 0},
};

const DashboardLabel kRanges[] = {
    {"today", "今日", "Today", "", 0},
    {"7d", "近7天", "7 days", "", 0},
    {"30d", "近30天", "30 days", "", 0},
};

} // namespace

ShopDashboardState::ShopDashboardState(QObject *parent) : PageState(parent) {}

ShopDashboardState::ShopDashboardState(ProviderContainer &container, QObject *parent) : PageState(container, parent) {}

// Only the first non-empty id counts; later ones are ignored. No signal is needed here, since
// load() emits changed() before it first waits.
void ShopDashboardState::setApplicationId(const QString &id)
{
    if (!m_applicationId.isEmpty() || id.isEmpty())
        return;
    m_applicationId = id;
    (void)load();
}

QList<ChoiceValue> ShopDashboardState::ranges() const
{
    QList<ChoiceValue> out;
    for (const DashboardLabel &r : kRanges) {
        ChoiceValue v = makeChoice(QString::fromLatin1(r.key), localizedPick(r.zh, r.en));
        v.selected = m_range == QLatin1String(r.key);
        out << v;
    }
    return out;
}

QString ShopDashboardState::errorText() const
{
    // The exception is kept and put into words on each read, so the fallback is picked when the
    // text is asked for.
    return m_error ? shopErrorText(m_error, localizedPick("统计加载失败", "Could not load statistics")) : QString();
}

QList<ChoiceValue> ShopDashboardState::metrics() const
{
    QList<ChoiceValue> out;
    if (!m_stats)
        return out;
    for (const DashboardLabel &m : kMetrics) {
        ChoiceValue v = makeChoice(m.tone, localizedPick(m.zh, m.en));
        v.detail = jsonText(jsonField(*m_stats, m.key));
        out << v;
    }
    return out;
}

QList<ChoiceValue> ShopDashboardState::tasks() const
{
    QList<ChoiceValue> out;
    if (!m_stats)
        return out;
    const std::map<QString, std::int64_t> pending = parseOrderCounts(jsonField(*m_stats, "pending"));
    for (const DashboardLabel &t : kTasks) {
        const QString key = QString::fromLatin1(t.key);
        std::int64_t count = 0;
        // The stock warning is a field of its own in the answer, while the other counters sit in
        // the "pending" map. A key missing there counts as 0: with only refund at 3, the refund
        // row shows "3" and is selected, and to_deliver shows "0" and is not.
        if (key == QLatin1String("low_stock")) {
            count = jsonInt(jsonField(*m_stats, "low_stock"));
        } else if (const auto it = pending.find(key); it != pending.end()) {
            count = it->second;
        }
        ChoiceValue v = makeChoice(key, localizedPick(t.zh, t.en));
        v.icon = QString::fromUtf8(t.icon);
        v.detail = QString::number(count);
        v.selected = count != 0;
        out << v;
    }
    return out;
}

QList<ChoiceValue> ShopDashboardState::top() const
{
    QList<ChoiceValue> out;
    if (!m_stats)
        return out;
    int position = 0;
    for (const Json &entry : jsonMaps(jsonField(*m_stats, "top"))) {
        // The value is the zero-based position and the rank counts from one: the first entry gets
        // value 0 and rankText(1). The increment must therefore stay after makeChoice.
        ChoiceValue v = makeChoice(position, jsonText(jsonField(entry, "title")));
        v.icon = shop::rankText(++position);
        v.detail = QString::number(jsonInt(jsonField(entry, "quantity"))) + QStringLiteral(" · ") +
                   jsonText(jsonField(entry, "amount"));
        out << v;
    }
    return out;
}

void ShopDashboardState::chooseRange(const QString &range)
{
    // Choosing the current range again sends nothing; retry() is the way to read the same period
    // once more.
    if (range == m_range)
        return;
    m_range = range;
    (void)load();
}

void ShopDashboardState::retry()
{
    (void)load();
}

int ShopDashboardState::columns(double innerWidth) const
{
    return shop::taskColumns(innerWidth);
}

QCoro::Task<> ShopDashboardState::load()
{
    QPointer<ShopDashboardState> self(this);
    // Each load takes the next number. If "today" was load 1, "7d" load 2 and "30d" load 3, a late
    // reply to load 2 finds m_generation at 3 and is dropped, whether it brings data or an error.
    const quint64 generation = ++m_generation;
    // loading() is true while both the result and the error are unset, so both are cleared before
    // the signal.
    m_stats.reset();
    m_error = nullptr;
    Q_EMIT changed();
    try {
        const std::shared_ptr<ServiceShopRepository> repository = read(serviceShopRepositoryProvider);
        Json query{{"id", m_applicationId.toStdString()}, {"range", m_range.toStdString()}};
        Json answer = co_await repository->get(QStringLiteral("stats"), std::move(query));
        if (!self || !mounted() || generation != m_generation)
            co_return;
        m_stats = std::move(answer);
    } catch (...) {
        if (!self || !mounted() || generation != m_generation)
            co_return;
        m_error = std::current_exception();
    }
    Q_EMIT changed();
}

} // namespace velmora
