/*
 * Loads the order behind a redeem code and lets the shop confirm it. The first non-empty code
 * starts load(), whose answer lands in m_info; verify() then sends the same code as a command and
 * puts the answer in its place, so the heading, lines and completed() read the newest order. Both
 * are coroutines: after the wait they touch the page only if it still exists and is mounted.
 */
#include "pages/shop/shop_redeem_page_state.h"

#include "l10n/localized_pick.h"
#include "pages/shop/shop_actions.h"
#include "state/session.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

ShopRedeemPageState::ShopRedeemPageState(QObject *parent) : PageState(parent) {}

ShopRedeemPageState::ShopRedeemPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
}

void ShopRedeemPageState::setCode(const QString &code)
{
    // Only the first non-empty code counts. load() therefore runs once at most, and no earlier
    // answer can arrive late and replace a newer one.
    if (!m_code.isEmpty() || code.isEmpty())
        return;
    m_code = code;
    Q_EMIT changed();
    (void)load();
}

QCoro::Task<> ShopRedeemPageState::load()
{
    // Becomes null if the page is destroyed during the wait, so it must be tested before any
    // member is used, in the catch branch too.
    QPointer<ShopRedeemPageState> self(this);
    m_loading = true;
    m_error = nullptr;
    Q_EMIT changed();
    try {
        const std::shared_ptr<ServiceShopRepository> repository = read(serviceShopRepositoryProvider);
        Json query{{"code", m_code.toStdString()}};
        Json answer = co_await repository->get(QStringLiteral("redeem"), std::move(query));
        if (!self || !mounted())
            co_return;
        m_info = std::move(answer);
    } catch (...) {
        if (!self || !mounted())
            co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    Q_EMIT changed();
}

void ShopRedeemPageState::verify()
{
    // Stops a second tap while a command runs, and a tap before the order is there or after it is
    // completed.
    if (m_verifying || m_loading || !m_info || completed())
        return;
    (void)doVerify();
}

QCoro::Task<> ShopRedeemPageState::doVerify()
{
    QPointer<ShopRedeemPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    m_verifying = true;
    Q_EMIT changed();
    try {
        const std::shared_ptr<ServiceShopRepository> repository = read(serviceShopRepositoryProvider);
        ShopCommand command(QStringLiteral("verify"), Json{{"code", m_code.toStdString()}});
        Json answer = co_await repository->run(std::move(command));
        if (!self || !mounted())
            co_return;
        m_info = std::move(answer);
    } catch (...) {
        if (!self || !mounted())
            co_return;
        // m_info and m_error stay as they were, so the order remains on view and verify() can be
        // tried again.
        showShopFailure(context, std::current_exception(), localizedPick("核销没有完成", "The code was not redeemed"));
    }
    m_verifying = false;
    Q_EMIT changed();
}

QString ShopRedeemPageState::errorText() const
{
    return m_error ? shopErrorText(m_error, localizedPick("核销码不正确", "This code is not valid")) : QString();
}

QString ShopRedeemPageState::heading() const
{
    return m_info ? jsonText(jsonField(*m_info, "service_name")) : QString();
}

QStringList ShopRedeemPageState::lines() const
{
    QStringList out;
    if (!m_info)
        return out;
    const Json &o = *m_info;
    out << jsonText(jsonField(o, "order_no")) + QStringLiteral(" · ") + jsonText(jsonField(o, "total"));
    out << jsonText(jsonField(o, "contact_name")) + QLatin1Char(' ') + jsonText(jsonField(o, "contact_phone"));
    for (const Json &item : jsonMaps(jsonField(o, "items")))
        out << jsonText(jsonField(item, "title")) + QStringLiteral(" × ") + jsonText(jsonField(item, "quantity"));
    return out;
}

bool ShopRedeemPageState::completed() const
{
    return m_info && jsonText(jsonField(*m_info, "status")) == QLatin1String("completed");
}

} // namespace velmora
