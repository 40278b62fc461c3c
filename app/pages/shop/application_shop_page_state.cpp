/*
 * Drives the page of one shop: it loads the shop's status and contents as JSON, derives texts,
 * chips and product rows from them on each read, and sends claims, checkouts and order actions as
 * commands. Setting the public id starts load, whose answers the getters combine with the chosen
 * mode, category, coupon and bag. Commands all pass through post, which lets one run at a time and
 * then either keeps the answer as the last order or reloads the shop. After a wait, the coroutines
 * check that the object still exists and is mounted before they touch its members.
 */
#include "pages/shop/application_shop_page_state.h"

#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "core/format/labels.h"
#include "l10n/localized_pick.h"
#include "pages/shop/shop_actions.h"
#include "state/session.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

namespace {

// The same text in both languages.
QString commandFallback()
{
    return QStringLiteral("操作没有完成");
}

} // namespace

ApplicationShopPageState::ApplicationShopPageState(QObject *parent) : PageState(parent) {}

ApplicationShopPageState::ApplicationShopPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
}

void ApplicationShopPageState::setPublicId(const QString &id)
{
    // The id can be set once; an empty or a second id is ignored, so the bag and the form stay
    // with one shop.
    if (!m_publicId.isEmpty() || id.isEmpty())
        return;
    m_publicId = id;
    Q_EMIT changed();
    (void)load();
}

void ApplicationShopPageState::reload()
{
    if (!m_publicId.isEmpty())
        (void)load();
}

QCoro::Task<> ApplicationShopPageState::load()
{
    // Becomes null when the object is destroyed during a wait. It has to be taken before the first
    // co_await, as this may be dangling afterwards.
    QPointer<ApplicationShopPageState> self(this);
    m_loading = true;
    m_loadError = nullptr;
    Q_EMIT changed();
    try {
        const std::shared_ptr<ServiceShopRepository> repository = read(serviceShopRepositoryProvider);
        Json query{{"public_id", m_publicId.toStdString()}};
        Json status = co_await repository->get(QStringLiteral("status"), query);
        std::optional<Json> shop;
        // The contents are requested only for an open shop. Otherwise shop stays empty, and
        // storing it below also clears contents from an earlier load.
        if (jsonField(status, "open") == Json(true)) {
            Json answer = co_await repository->get(QStringLiteral("shop"), query);
            shop = std::move(answer);
        }
        if (!self || !mounted())
            co_return;
        // Without contents, delivery counts as the one mode. If the customer had "instore" chosen
        // and the shop now offers only "delivery", the mode falls back to "delivery". The call to
        // first() needs modesOf to give at least one mode.
        const QStringList offered = shop ? modesOf(*shop) : QStringList{QStringLiteral("delivery")};
        // Both members are replaced together, after both requests succeeded. If the second request
        // fails, the previous status and shop stay as they were.
        m_status = std::move(status);
        m_shop = std::move(shop);
        if (!offered.contains(m_mode))
            m_mode = offered.first();
    } catch (...) {
        if (!self || !mounted())
            co_return;
        // Kept as the exception and not as text, so errorText words its fallback in the language
        // in use when it is read.
        m_loadError = std::current_exception();
    }
    m_loading = false;
    Q_EMIT changed();
}

QString ApplicationShopPageState::errorText() const
{
    return m_loadError ? shopErrorText(m_loadError, localizedPick("店铺暂时无法打开", "The shop cannot be opened"))
                       : QString();
}

bool ApplicationShopPageState::ready() const
{
    // A failed reload keeps the earlier answers, so this can still be true while errorText has
    // something to say.
    return m_status && jsonField(*m_status, "open") == Json(true) && m_shop;
}

QString ApplicationShopPageState::closedText() const
{
    if (!m_status || ready())
        return QString();
    const QString message = jsonText(jsonField(*m_status, "message"));
    return message.isEmpty() ? localizedPick("店铺暂不接单", "This shop is not taking orders") : message;
}

void ApplicationShopPageState::setShowOrders(bool show)
{
    if (show == m_showOrders)
        return;
    m_showOrders = show;
    Q_EMIT changed();
}

QString ApplicationShopPageState::name() const
{
    return m_shop ? jsonText(jsonField(*m_shop, "name")) : QString();
}

QString ApplicationShopPageState::logo() const
{
    return m_shop ? resolveServerUrl(jsonText(jsonField(*m_shop, "logo_url"))).value_or(QString()) : QString();
}

QString ApplicationShopPageState::intro() const
{
    return m_shop ? jsonText(jsonField(*m_shop, "intro")) : QString();
}

QString ApplicationShopPageState::addressLine() const
{
    const QString address = m_shop ? jsonText(jsonField(*m_shop, "address")) : QString();
    return address.isEmpty() ? QString() : localizedPick("门店地址: ", "Address: ") + address;
}

QList<ChoiceValue> ApplicationShopPageState::categories() const
{
    QList<ChoiceValue> out;
    if (!m_shop)
        return out;
    const std::vector<Json> list = jsonMaps(jsonField(*m_shop, "categories"));
    if (list.empty())
        return out;
    // The value 0 stands for all categories and is also the starting value of m_category, so this
    // chip is selected at first. It is left out when the shop has no categories.
    ChoiceValue all = makeChoice(0.0, localizedPick("全部", "All"));
    all.selected = m_category == 0;
    out << all;
    for (const Json &c : list) {
        const std::int64_t id = jsonInt(jsonField(c, "id"));
        ChoiceValue choice = makeChoice(double(id), jsonText(jsonField(c, "title")));
        choice.selected = id == m_category;
        out << choice;
    }
    return out;
}

QString ApplicationShopPageState::feeLine() const
{
    if (!m_shop)
        return QString();
    if (m_mode == QLatin1String("instore"))
        return localizedPick("到店消费免配送费", "In-store orders have no delivery fee");
    const QString fee = jsonText(jsonField(*m_shop, "delivery_fee"));
    const QString minimum = jsonText(jsonField(*m_shop, "min_order"));
    // The amounts are shown as the service's own text, with no arithmetic: a fee of "5" and a
    // minimum of "20" give "Delivery 5 · minimum 20".
    return localizedPick("配送费 ", "Delivery ") + fee + localizedPick(" · 起送 ", " · minimum ") + minimum;
}

QList<ChoiceValue> ApplicationShopPageState::modes() const
{
    QList<ChoiceValue> out;
    if (!m_shop)
        return out;
    const QStringList offered = modesOf(*m_shop);
    // With a single mode there is nothing to choose, so the list stays empty; load has already
    // moved m_mode to a mode on offer.
    if (!offered.contains(QStringLiteral("delivery")) || !offered.contains(QStringLiteral("instore")))
        return out;
    ChoiceValue delivery = makeChoice(QStringLiteral("delivery"), localizedPick("送货上门", "Delivery"));
    delivery.selected = m_mode == QLatin1String("delivery");
    ChoiceValue instore = makeChoice(QStringLiteral("instore"), localizedPick("到店消费", "In store"));
    instore.selected = m_mode == QLatin1String("instore");
    out << delivery << instore;
    return out;
}

QStringList ApplicationShopPageState::infoLines() const
{
    QStringList out;
    if (!m_shop)
        return out;
    for (const char *key : {"hours", "phone"})
        if (const QString line = jsonText(jsonField(*m_shop, key)); !line.isEmpty())
            out << line;
    for (const Json &block : jsonMaps(jsonField(*m_shop, "blocks"))) {
        const QString type = jsonText(jsonField(block, "type"));
        if (type == QLatin1String("notice") || type == QLatin1String("delivery"))
            out << jsonText(jsonField(block, "text"));
    }
    return out;
}

QList<ShopProductValue> ApplicationShopPageState::products() const
{
    QList<ShopProductValue> out;
    if (!m_shop)
        return out;
    const bool chinese = appShowsChinese();
    // Category and mode both filter the list, so changing either has to emit changed. A package
    // "Tea" at "30" per "box", sold 12 times and including "cup", reads "Tea · Set" with the
    // subtitle "30 / box · Sold 12 · cup".
    for (const Json &p : shop::visibleProducts(jsonMaps(jsonField(*m_shop, "products")), m_category, m_mode)) {
        ShopProductValue v;
        v.id = jsonText(jsonField(p, "id"));
        const bool set = jsonText(jsonField(p, "kind")) == QLatin1String("package");
        v.title = jsonText(jsonField(p, "title"));
        if (set)
            v.title += QStringLiteral(" · ") + localizedPick(chinese, "套餐", "Set");
        v.subtitle = jsonText(jsonField(p, "price")) + QStringLiteral(" / ") + jsonText(jsonField(p, "unit")) +
                     QStringLiteral(" · ") + localizedPick(chinese, "已售 ", "Sold ") +
                     QString::number(jsonInt(jsonField(p, "sold")));
        const QString includes = jsonText(jsonField(p, "includes"));
        if (set && !includes.isEmpty())
            v.subtitle += QStringLiteral(" · ") + includes;
        v.cover = resolveServerUrl(jsonText(jsonField(p, "cover_url"))).value_or(QString());
        // The count comes from the bag and not from the shop's JSON, which is why add and remove
        // emit changed as well.
        v.quantity = shop::quantityIn(m_bag, v.id);
        out << v;
    }
    return out;
}

QList<ChoiceValue> ApplicationShopPageState::coupons() const
{
    QList<ChoiceValue> out;
    if (!m_shop)
        return out;
    const bool chinese = appShowsChinese();
    for (const Json &c : jsonMaps(jsonField(*m_shop, "coupons"))) {
        const QString id = jsonText(jsonField(c, "id"));
        const bool held = jsonField(c, "held") == Json(true);
        // The end of the chip tells what a tap does: a held coupon shows its rule and can be
        // selected, one not yet held shows the claim word.
        ChoiceValue chip = makeChoice(id, jsonText(jsonField(c, "title")) + QLatin1Char(' ') +
                                              (held ? jsonText(jsonField(c, "rule")) : localizedPick(chinese, "领取", "Claim")));
        chip.selected = m_coupon && *m_coupon == id;
        out << chip;
    }
    return out;
}

void ApplicationShopPageState::setContactName(const QString &text)
{
    // Equal text ends here, so a field bound both ways does not keep signalling. The contact
    // setters use formChanged, so typing does not make the view read products and coupons again.
    if (text == m_form.name)
        return;
    m_form.name = text;
    Q_EMIT formChanged();
}

void ApplicationShopPageState::setContactPhone(const QString &text)
{
    if (text == m_form.phone)
        return;
    m_form.phone = text;
    Q_EMIT formChanged();
}

void ApplicationShopPageState::setAddress(const QString &text)
{
    if (text == m_form.address)
        return;
    m_form.address = text;
    Q_EMIT formChanged();
}

QString ApplicationShopPageState::lastOrderLine() const
{
    if (!m_lastOrder)
        return QString();
    return QStringList{jsonText(jsonField(*m_lastOrder, "order_no")), jsonText(jsonField(*m_lastOrder, "total")),
                       orderStatusLabel(appShowsChinese(), jsonText(jsonField(*m_lastOrder, "status")))}
        .join(QStringLiteral(" · "));
}

QString ApplicationShopPageState::redeemCode() const
{
    return m_lastOrder ? jsonText(jsonField(*m_lastOrder, "redeem_code")) : QString();
}

QString ApplicationShopPageState::redeemUrl() const
{
    return m_lastOrder ? jsonText(jsonField(*m_lastOrder, "redeem_url")) : QString();
}

ShopOrderCardValue ApplicationShopPageState::lastOrderCard() const
{
    return m_lastOrder ? shop::orderCard(*m_lastOrder, false, appShowsChinese()) : ShopOrderCardValue{};
}

void ApplicationShopPageState::chooseCategory(const QVariant &category)
{
    // A value that does not convert to a number becomes 0, which shows all categories.
    m_category = category.toLongLong();
    Q_EMIT changed();
}

void ApplicationShopPageState::chooseMode(const QString &mode)
{
    if (mode != QLatin1String("delivery") && mode != QLatin1String("instore"))
        return;
    m_mode = mode;
    Q_EMIT changed();
}

void ApplicationShopPageState::add(const QString &productId)
{
    const int quantity = shop::quantityIn(m_bag, productId);
    // The limit itself can be reached: from one below kMostOfOne a tap still adds, at kMostOfOne
    // it does nothing.
    if (quantity >= shop::kMostOfOne)
        return;
    shop::setQuantity(m_bag, productId, quantity + 1);
    Q_EMIT changed();
}

void ApplicationShopPageState::remove(const QString &productId)
{
    const int quantity = shop::quantityIn(m_bag, productId);
    if (quantity <= 0)
        return;
    shop::setQuantity(m_bag, productId, quantity - 1);
    Q_EMIT changed();
}

const Json *ApplicationShopPageState::couponById(const QString &id) const
{
    if (!m_shop)
        return nullptr;
    // Walks the stored JSON because the result points into it. The pointer is good only until
    // m_shop is replaced, so use it before any wait.
    for (const Json &c : jsonField(*m_shop, "coupons"))
        if (c.is_object() && jsonText(jsonField(c, "id")) == id)
            return &c;
    return nullptr;
}

void ApplicationShopPageState::tapCoupon(const QString &couponId)
{
    const Json *coupon = couponById(couponId);
    if (!coupon)
        return;
    // A held coupon is toggled locally without a request: tapping the chosen one clears it,
    // tapping another replaces it. The choice goes out with the checkout.
    if (jsonField(*coupon, "held") == Json(true)) {
        if (m_coupon && *m_coupon == couponId)
            m_coupon.reset();
        else
            m_coupon = couponId;
        Q_EMIT changed();
        return;
    }
    if (!running())
        (void)claim(couponId);
}

QCoro::Task<> ApplicationShopPageState::claim(QString couponId)
{
    // The view carries the id as text but the command needs a number; text that is not a decimal
    // integer ends the claim without a message.
    const std::optional<std::int64_t> id = shop::decimalInteger(couponId);
    if (!id)
        co_return;
    ShopCommand command(QStringLiteral("claim"), Json{{"public_id", m_publicId.toStdString()}, {"coupon_id", *id}});
    // Passing false makes post reload the shop, so the chip takes its new held state from the
    // service.
    co_await post(std::move(command), false);
}

QCoro::Task<> ApplicationShopPageState::post(ShopCommand command, bool order)
{
    // No wait lies between this test and setting m_running, so two quick taps cannot both get
    // through.
    if (running())
        co_return;
    QPointer<ApplicationShopPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    m_running = command;
    Q_EMIT changed();
    const bool checkout = command.action() == QLatin1String("checkout");
    try {
        const std::shared_ptr<ServiceShopRepository> repository = read(serviceShopRepositoryProvider);
        Json answer = co_await repository->run(command);
        if (!self || !mounted())
            co_return;
        m_running.reset();
        // An answer settles the checkout. Ordering the same bag again afterwards is therefore a
        // new command and not a repeat of this one.
        if (checkout)
            m_unsettledCheckout.reset();
        if (order) {
            m_lastOrder = std::move(answer);
            Q_EMIT changed();
        } else {
            Q_EMIT changed();
            // load catches its own request errors, so a failed reload shows in errorText and is
            // not reported as a failure of the command.
            co_await load();
        }
    } catch (...) {
        if (!self || !mounted())
            co_return;
        const std::exception_ptr error = std::current_exception();
        // A client error means the order was refused, so nothing is left open. After other
        // failures, such as a lost connection, the order may have been placed, and the stored
        // command is kept for a repeat.
        if (checkout && isClientError(error))
            m_unsettledCheckout.reset();
        m_running.reset();
        Q_EMIT changed();
        showShopFailure(context, error, commandFallback());
    }
}

QCoro::Task<> ApplicationShopPageState::run(ShopCommand command)
{
    co_await post(std::move(command), true);
}

void ApplicationShopPageState::checkout()
{
    if (running() || !ready())
        return;
    // Mode and coupon are kept outside m_form, so the form that gets checked is put together here
    // from all parts.
    const shop::CheckoutForm form{m_mode, m_form.name, m_form.phone, m_form.address, m_coupon};
    std::variant<Json, QString> built = shop::checkoutBody(m_publicId, m_bag, form);
    if (const QString *invalid = std::get_if<QString>(&built)) {
        // Invalid input comes back as text. Wrapping it in an ApiException sends it down the same
        // display path as a service failure, without any request.
        const std::exception_ptr error = std::make_exception_ptr(ApiException(QStringLiteral("SERVICE_SHOP_INPUT"), *invalid));
        showShopFailure(ViewContext::of(*this), error, commandFallback());
        return;
    }
    // If a checkout for 2 pieces loses its answer, tapping again with 2 builds an equal body and
    // reuses the stored command; with 3 the bodies differ and a new command replaces it.
    Json body = std::get<Json>(std::move(built));
    // The same order as the one whose answer was lost goes again under its key, so the service
    // does not place it twice; any change is a new order.
    if (!m_unsettledCheckout || m_unsettledCheckout->first != body)
        m_unsettledCheckout.emplace(body, ShopCommand(QStringLiteral("checkout"), body));
    (void)run(m_unsettledCheckout->second);
}

void ApplicationShopPageState::actOnLastOrder(const QString &action)
{
    // The action must still be among those the current order allows, so a tap on an outdated
    // button is dropped.
    if (running() || !m_lastOrder || !shop::orderActions(*m_lastOrder).contains(action))
        return;
    (void)askAndRun(*m_lastOrder, action);
}

QCoro::Task<> ApplicationShopPageState::askAndRun(Json order, QString action)
{
    // Order and action are taken by value because the question can stay open while m_lastOrder
    // changes.
    QPointer<ApplicationShopPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    std::optional<ShopCommand> command = co_await askOrderCommand(context, std::move(order), action);
    if (!self || !mounted() || !command)
        co_return;
    // The answer becomes the new last order. Another command may have started while the question
    // was open; post then returns without sending this one.
    co_await run(std::move(*command));
}

} // namespace velmora
