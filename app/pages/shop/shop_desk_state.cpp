/*
 * Holds the state of the shop management page. One "manage" read fills it, and the settings form,
 * product list, product editor and coupons are drawn from that copy. Changes reach the server
 * through run(), which takes the single m_running slot, sends the command and reads the shop again
 * on success; form fields are edited locally until save() or saveProduct() sends them. An image
 * upload takes the same slot, so uploads and commands exclude each other. The page may close
 * during any wait, so members are used after a co_await only once the object is known to exist.
 */
#include "pages/shop/shop_desk_state.h"

#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "data/attachment_rules.h"
#include "data/image_prepare.h"
#include "l10n/localized_pick.h"
#include "pages/shop/shop_actions.h"
#include "pages/shop/shop_categories_bar_state.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <stdexcept>

namespace velmora {

namespace {

// 20 × 1024 × 1024 bytes, the 20 MB named in the refusal text. It is compared with the file's
// reported size and then also passed to the read itself.
constexpr qint64 kDeskPickBytes = 20'971'520;

// The same text in both languages.
QString deskCommandFallback()
{
    return QStringLiteral("操作没有完成");
}

struct DeskRowShape {
    const char *key;
    const char *zh;
    const char *en;
    int maxLength;
    int maxLines;
};

// Each key listed here needs a branch in settingsField() as well, because rowsOf() and
// editRowText() use both lookups without testing for null.
const DeskRowShape kDeskRows[] = {
    {"hours", "营业时间", "Hours", 80, 1},
    {"phone", "联系电话", "Phone", 30, 1},
    {"address", "门店地址", "Shop address", 200, 1},
    {"intro", "店铺简介", "Introduction", 200, 3},
    {"fee", "配送费", "Delivery fee", 20, 1},
    {"minimum", "起送金额", "Minimum order", 20, 1},
    {"notice", "公告", "Notice", 200, 3},
    {"delivery_note", "配送说明", "Delivery note", 200, 3},
    {"stock_alert", "库存预警值（0关闭）", "Stock alert (0 disables)", 7, 1},
};

// The pointer leads into a static table, so it stays valid across a co_await. Null means an
// unknown key, and editRow() relies on that to refuse it.
const DeskRowShape *deskRowShape(const QString &key)
{
    for (const DeskRowShape &r : kDeskRows)
        if (key == QLatin1String(r.key))
            return &r;
    return nullptr;
}

// Picked bytes come before the URL, because pickImage() clears the URL once a new picture is
// uploaded and the bytes are then all there is to show. A URL that does not resolve gives an empty
// source.
QString deskImageSource(const QByteArray &bytes, const QString &url)
{
    if (!bytes.isEmpty())
        return QStringLiteral("data:image;base64,") + QString::fromLatin1(bytes.toBase64());
    return resolveServerUrl(url).value_or(QString());
}

} // namespace

ShopDeskState::ShopDeskState(QObject *parent) : PageState(parent) {}

ShopDeskState::ShopDeskState(ProviderContainer &container, QObject *parent) : PageState(container, parent) {}

ShopDeskState::~ShopDeskState() = default;

// The first non-empty id is final: the categories bar is built with it, and a second one would
// need a new bar.
void ShopDeskState::setApplicationId(const QString &id)
{
    if (!m_applicationId.isEmpty() || id.isEmpty())
        return;
    m_applicationId = id;
    QPointer<ShopDeskState> self(this);
    m_categoriesBar = new ShopCategoriesBarState(container(), id,
                                                 [self](ShopCommand command) {
                                                     // The bar checks its busy flag before it opens a
                                                     // dialog, so another command may have started by the
                                                     // time the user answers. Such a late command is
                                                     // dropped here.
                                                     if (self && !self->m_running)
                                                         (void)self->run(std::move(command));
                                                 },
                                                 this);
    Q_EMIT changed();
    (void)load();
}

void ShopDeskState::setApplicationName(const QString &name)
{
    if (name == m_applicationName)
        return;
    m_applicationName = name;
    Q_EMIT changed();
}

void ShopDeskState::setEmbedded(bool embedded)
{
    if (embedded == m_embedded)
        return;
    m_embedded = embedded;
    Q_EMIT changed();
}

void ShopDeskState::setWidth(double width)
{
    if (width == m_width)
        return;
    const bool wasWide = wide();
    m_width = width;
    // Only the layout's switch redraws; a resize within one layout changes nothing here.
    if (wasWide != wide())
        Q_EMIT changed();
}

bool ShopDeskState::uploading() const
{
    // There is no separate upload flag: startPick() puts a marker command with this action into
    // the slot, and its name tells an upload from a sent command.
    return m_running && m_running->action() == QLatin1String("cover_upload");
}

QString ShopDeskState::errorText() const
{
    return m_error ? shopErrorText(m_error, localizedPick("商城暂时无法打开", "The shop cannot be opened")) : QString();
}

QString ShopDeskState::title() const
{
    if (showsNavigation())
        return shop::deskSectionTitle(appShowsChinese(), m_section);
    return localizedPick("商城管理", "Shop management");
}

QList<ChoiceValue> ShopDeskState::menu() const
{
    QList<ChoiceValue> out;
    const bool zh = appShowsChinese();
    const QString shown = shownSection();
    for (const QString &key : shop::deskMenuOrder()) {
        ChoiceValue v = makeChoice(key, shop::deskSectionTitle(zh, key));
        v.icon = shop::deskSectionIcon(key);
        v.selected = key == shown;
        out << v;
    }
    return out;
}

QList<ChoiceValue> ShopDeskState::pills() const
{
    QList<ChoiceValue> out;
    const bool zh = appShowsChinese();
    for (const QString &key : shop::deskPillOrder()) {
        ChoiceValue v = makeChoice(key, shop::deskSectionTitle(zh, key));
        v.selected = key == m_section;
        v.enabled = !m_running;
        out << v;
    }
    return out;
}

void ShopDeskState::reload()
{
    if (!m_applicationId.isEmpty())
        (void)load();
}

// A failed read sets only m_error. The shop, the settings and the selection stay as the last good
// read left them, since apply() runs only with an answer.
QCoro::Task<> ShopDeskState::load()
{
    QPointer<ShopDeskState> self(this);
    m_loading = true;
    m_error = nullptr;
    Q_EMIT changed();
    try {
        const std::shared_ptr<ServiceShopRepository> repository = read(serviceShopRepositoryProvider);
        Json query{{"id", m_applicationId.toStdString()}};
        Json answer = co_await repository->get(QStringLiteral("manage"), std::move(query));
        if (!self || !mounted())
            co_return;
        apply(std::move(answer));
    } catch (...) {
        if (!self || !mounted())
            co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    Q_EMIT changed();
    Q_EMIT editorChanged();
}

// Makes a fresh answer the page's new base. Everything that refers to the old copy by id is
// checked or dropped first, so that nothing points at a category or product that may have gone.
void ShopDeskState::apply(Json shop)
{
    std::vector<std::int64_t> categories;
    for (const Json &c : jsonMaps(jsonField(shop, "categories")))
        categories.push_back(jsonInt(jsonField(c, "id")));
    const auto exists = [&](std::int64_t id) { return std::find(categories.begin(), categories.end(), id) != categories.end(); };
    // Zero stands for "uncategorized" in the editor and for "all" in the filter. If the filter was
    // on category 7 and the new list holds only 3 and 5, it falls back to 0 instead of hiding
    // every product behind a category that no longer exists.
    if (!exists(m_editor.category))
        m_editor.category = 0;
    if (!exists(m_categoryFilter))
        m_categoryFilter = 0;
    // The form starts again from the stored values on each successful load, including the one
    // after a command. The picked logo's bytes go with it, otherwise they would keep covering the
    // loaded logo URL.
    m_settings = shop::deskSettingsOf(shop);
    m_logoBytes.clear();
    m_selected.clear();
    if (m_categoriesBar)
        m_categoriesBar->setCategories(jsonMaps(jsonField(shop, "categories")));
    // Moved last, because the steps above still read from shop.
    m_shop = std::move(shop);
}

void ShopDeskState::fail(const QString &text)
{
    const ViewContext context = ViewContext::of(*this);
    if (context.mounted() && context.prompts())
        context.prompts()->toast(text);
}

// Sends one command at a time. None means that another was running, that this one failed (a toast
// has then been shown) or that the page went away; callers that continue afterwards must check the
// page themselves.
QCoro::Task<std::optional<Json>> ShopDeskState::run(ShopCommand command)
{
    if (m_running)
        co_return std::nullopt;
    QPointer<ShopDeskState> self(this);
    // Stored as a copy, since the command itself is moved into the repository call while m_running
    // has to stay set until the reply.
    m_running = command;
    if (m_categoriesBar)
        m_categoriesBar->setBusy(true);
    Q_EMIT changed();
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ServiceShopRepository> repository = read(serviceShopRepositoryProvider);
        answer = co_await repository->run(std::move(command));
    } catch (...) {
        failure = std::current_exception();
    }
    // Success and failure both pass this check, which is why the exception is held in a variable
    // and not handled in the catch block.
    if (!self || !mounted())
        co_return std::nullopt;
    // The slot is freed before the reload, so the controls work again while the shop is being
    // read; m_loading covers that phase.
    m_running.reset();
    if (m_categoriesBar)
        m_categoriesBar->setBusy(false);
    Q_EMIT changed();
    if (failure) {
        // The toast host shows one bar at a time: this one replaces any earlier one.
        fail(shopErrorText(failure, deskCommandFallback()));
        co_return std::nullopt;
    }
    // Waiting for the reload lets a caller such as doSaveProduct() continue on the new data. If
    // the reload fails, the error shows on the page and the command's answer is still returned,
    // because the command itself went through.
    co_await load();
    co_return answer;
}

void ShopDeskState::chooseSection(const QString &key)
{
    if (key == m_section)
        return;
    m_section = key;
    Q_EMIT changed();
}

void ShopDeskState::openNavigation()
{
    chooseSection(QStringLiteral("menu"));
}

// Sets the status and the section together and signals once, so the view does not draw the orders
// section with the earlier tab in between.
void ShopDeskState::openOrders(const QString &tab)
{
    m_ordersStatus = tab;
    m_section = QStringLiteral("orders");
    Q_EMIT changed();
}

void ShopDeskState::openLowStock()
{
    m_productStatus = QStringLiteral("low");
    // The category filter and the search are cleared too, or they could hide some of the low-stock
    // products this shortcut is meant to list.
    m_categoryFilter = 0;
    m_search.clear();
    m_section = QStringLiteral("products");
    Q_EMIT changed();
}

// --- Settings ---

QString ShopDeskState::shopName() const
{
    return m_applicationName.isEmpty() ? localizedPick("我的店铺", "My shop") : m_applicationName;
}

QString ShopDeskState::availabilityMessage() const
{
    return m_shop ? jsonText(jsonField(*m_shop, "availability_message")) : QString();
}

QString ShopDeskState::stateLine() const
{
    const bool stored = m_shop && jsonField(*m_shop, "enabled") == Json(true);
    const QString message = availabilityMessage();
    // The server's message describes the stored state, so it is shown only while the switch still
    // agrees with it. With the shop stored as open and the switch turned off but not saved, the
    // line reads "Closed" whatever the message says.
    if (m_settings.enabled != stored || message.isEmpty())
        return m_settings.enabled ? localizedPick("营业中", "Open") : localizedPick("已打烊", "Closed");
    return message;
}

bool ShopDeskState::canSwitchEnabled() const
{
    if (m_running || !m_shop)
        return false;
    // Closing needs no permission; only opening depends on deskMayOpen(). setShopEnabled() applies
    // the same rule again, so a call that gets past a disabled switch changes nothing.
    return m_settings.enabled || shop::deskMayOpen(*m_shop);
}

void ShopDeskState::setShopEnabled(bool on)
{
    if (on == m_settings.enabled || m_running || !m_shop || (on && !shop::deskMayOpen(*m_shop)))
        return;
    m_settings.enabled = on;
    Q_EMIT changed();
}

QString ShopDeskState::logoSource() const
{
    return deskImageSource(m_logoBytes, m_settings.logoUrl);
}

// Maps a row key to the form field it edits, so reading and writing share one list. The pointer
// leads into m_settings and should not be held across a co_await; editRowText() looks it up again
// after its dialog.
QString *ShopDeskState::settingsField(const QString &key)
{
    shop::DeskSettings &s = m_settings;
    if (key == QLatin1String("hours"))
        return &s.hours;
    if (key == QLatin1String("phone"))
        return &s.phone;
    if (key == QLatin1String("address"))
        return &s.address;
    if (key == QLatin1String("intro"))
        return &s.intro;
    if (key == QLatin1String("fee"))
        return &s.fee;
    if (key == QLatin1String("minimum"))
        return &s.minimum;
    if (key == QLatin1String("notice"))
        return &s.notice;
    if (key == QLatin1String("delivery_note"))
        return &s.deliveryNote;
    if (key == QLatin1String("stock_alert"))
        return &s.stockAlert;
    return nullptr;
}

QList<ChoiceValue> ShopDeskState::rowsOf(std::initializer_list<const char *> keys) const
{
    QList<ChoiceValue> out;
    const bool zh = appShowsChinese();
    for (const char *key : keys) {
        const DeskRowShape *shape = deskRowShape(QString::fromLatin1(key));
        // The const_cast only gives access to the shared lookup; the text is copied at once and
        // nothing is written through the pointer.
        const QString text = *const_cast<ShopDeskState *>(this)->settingsField(QString::fromLatin1(key));
        ChoiceValue row = makeChoice(QString::fromLatin1(key), localizedPick(zh, shape->zh, shape->en));
        row.detail = text.isEmpty() ? localizedPick(zh, "未设置", "Not set") : text;
        row.enabled = !m_running;
        out << row;
    }
    return out;
}

QList<ChoiceValue> ShopDeskState::shopRows() const
{
    return rowsOf({"hours", "phone", "address", "intro"});
}

QList<ChoiceValue> ShopDeskState::moneyRows() const
{
    return rowsOf({"fee", "minimum"});
}

QList<ChoiceValue> ShopDeskState::moreRows() const
{
    return rowsOf({"notice", "delivery_note", "stock_alert"});
}

QString ShopDeskState::modesText() const
{
    QStringList parts;
    if (m_settings.delivery)
        parts << localizedPick("送货上门", "Delivery");
    if (m_settings.inStore)
        parts << localizedPick("到店消费", "In store");
    return parts.isEmpty() ? localizedPick("未设置", "Not set") : parts.join(QStringLiteral(" · "));
}

void ShopDeskState::editRow(const QString &key)
{
    if (!m_running && deskRowShape(key))
        (void)editRowText(key);
}

// The answer goes into the local form only and reaches the server with the next save(). An empty
// answer is accepted and clears the field, and the row then shows "Not set".
QCoro::Task<> ShopDeskState::editRowText(QString key)
{
    QPointer<ShopDeskState> self(this);
    const DeskRowShape *shape = deskRowShape(key);
    PromptOptions options;
    options.initial = *settingsField(key);
    options.maxLength = shape->maxLength;
    options.maxLines = shape->maxLines;
    const ViewContext context = ViewContext::of(*this);
    QString title = localizedPick(shape->zh, shape->en);
    const std::optional<QString> answer = co_await showPromptDialog(context, std::move(title), options);
    if (!self || !mounted() || !answer)
        co_return;
    *settingsField(key) = *answer;
    Q_EMIT changed();
}

bool ShopDeskState::applyModes(bool delivery, bool inStore)
{
    // At least one way to receive goods must stay on. The form is left as it was, and false tells
    // the caller that the choice was refused.
    if (!delivery && !inStore)
        return false;
    m_settings.delivery = delivery;
    m_settings.inStore = inStore;
    Q_EMIT changed();
    return true;
}

void ShopDeskState::clearLogo()
{
    if (m_running)
        return;
    // The id, the URL and the picked bytes describe the same logo, so they are cleared together;
    // bytes left behind would still be shown by logoSource(). The change is local until save().
    m_settings.logo = 0;
    m_settings.logoUrl.clear();
    m_logoBytes.clear();
    Q_EMIT changed();
}

void ShopDeskState::save()
{
    if (!m_shop || m_running)
        return;
    // Only the step from closed to open is checked. A shop already stored as open passes, so its
    // other settings can be saved even when opening would be refused now. On refusal the switch
    // goes back to off.
    if (m_settings.enabled && jsonField(*m_shop, "enabled") != Json(true) && !shop::deskMayOpen(*m_shop)) {
        fail(availabilityMessage());
        m_settings.enabled = false;
        Q_EMIT changed();
        return;
    }
    // applyModes() refuses to turn both off, but the loaded settings may arrive that way, so the
    // rule is checked again before sending.
    if (!m_settings.delivery && !m_settings.inStore) {
        fail(localizedPick("请至少选择送货上门或到店消费", "Choose delivery or in-store"));
        return;
    }
    (void)run(ShopCommand(QStringLiteral("save"), shop::deskSaveBody(m_applicationId, *m_shop, m_settings)));
}

void ShopDeskState::startPick(bool logo)
{
    if (m_running)
        return;
    // The marker is never sent. It holds the slot from before the file chooser opens until the
    // upload ends, so no command can start and reload the form underneath it.
    ShopCommand marker(QStringLiteral("cover_upload"), Json::object());
    m_running = marker;
    Q_EMIT changed();
    (void)pickImage(std::move(marker), logo);
}

QCoro::Task<> ShopDeskState::pickImage(ShopCommand marker, bool logo)
{
    QPointer<ShopDeskState> self(this);
    const ViewContext context = ViewContext::of(*this);
    try {
        if (!context.prompts())
            throw std::runtime_error("no file chooser");
        FileChooserRequest request;
        request.title = logo ? localizedPick("店铺标志", "Shop logo") : localizedPick("封面", "Cover");
        request.nameFilters = QStringList{localizedPick("图片", "Images") +
                                          QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.bmp *.gif)")};
        const QStringList picked = co_await context.prompts()->chooseFiles(std::move(request));
        // An empty pick means the chooser was cancelled. It skips the upload without a message and
        // still reaches the end, where the slot is freed.
        if (self && mounted() && !picked.isEmpty()) {
            const QFileInfo info(picked.first());
            // Refused before it is read: the preparation below holds the whole file.
            if (info.size() > kDeskPickBytes)
                throw ApiException(QStringLiteral("SERVICE_SHOP_COVER"),
                                   QStringLiteral("请选择 20 MB 以内的图片，上传前会自动压缩"));
            PickedFile file{info.absoluteFilePath(), info.fileName(), std::nullopt};
            QByteArray bytes = co_await readPickedFileBytes(std::move(file), kDeskPickBytes);
            QString name = safeFileName(info.fileName());
            PreparedImage prepared =
                co_await prepareImage(std::move(bytes), std::move(name), ServiceShopRepository::kCoverBytes, true);
            if (!self || !mounted())
                co_return;
            const std::shared_ptr<ServiceShopRepository> repository = read(serviceShopRepositoryProvider);
            // Captures a copy of the context and not this, so the question can still be asked
            // after the page's state is destroyed.
            std::function<bool()> stopped = [context] { return !context.mounted(); };
            const std::int64_t annex =
                co_await repository->uploadCover(prepared.bytes, prepared.name, std::move(stopped));
            if (!self || !mounted())
                co_return;
            // The upload only yields an id for the local form; the shop or product refers to the
            // new picture once save() or saveProduct() has sent it. Clearing the URL and keeping
            // the bytes shows the picture right away.
            if (logo) {
                m_settings.logo = annex;
                m_settings.logoUrl.clear();
                m_logoBytes = prepared.bytes;
            } else {
                m_editor.cover = annex;
                m_editor.coverUrl.clear();
                m_coverBytes = prepared.bytes;
            }
        }
    } catch (...) {
        if (!self || !mounted())
            co_return;
        fail(shopErrorText(std::current_exception(), QStringLiteral("封面没有上传")));
    }
    if (!self || !mounted())
        co_return;
    // Frees the slot only if it still holds this upload's own marker.
    if (m_running == marker)
        m_running.reset();
    Q_EMIT changed();
}

// --- Products ---

std::vector<Json> ShopDeskState::products() const
{
    return m_shop ? jsonMaps(jsonField(*m_shop, "products")) : std::vector<Json>{};
}

// Row indexes coming from the view count within this filtered list, not within products(). The
// methods that take a product index call this again, so they must use the same filters as the rows
// on screen.
std::vector<Json> ShopDeskState::listedProducts() const
{
    return filterShopProducts(products(), m_productStatus, m_categoryFilter, m_search);
}

QList<ChoiceValue> ShopDeskState::productPills() const
{
    return shop::productStatusPills(appShowsChinese(), products(), m_productStatus);
}

void ShopDeskState::setProductSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    Q_EMIT changed();
}

QList<ChoiceValue> ShopDeskState::filterCategories() const
{
    QList<ChoiceValue> out;
    // Category ids travel as doubles, the number type of QML's JavaScript, and
    // chooseCategoryFilter() turns them back into integers. Whole numbers up to 2^53 survive this
    // exactly.
    ChoiceValue all = makeChoice(0.0, localizedPick("全部分类", "All categories"));
    all.selected = m_categoryFilter == 0;
    out << all;
    if (m_shop)
        for (const Json &c : jsonMaps(jsonField(*m_shop, "categories"))) {
            const std::int64_t id = shop::categoryValue(c);
            ChoiceValue v = makeChoice(double(id), jsonText(jsonField(c, "title")));
            v.selected = id == m_categoryFilter;
            out << v;
        }
    return out;
}

QList<ChoiceValue> ShopDeskState::editorCategories() const
{
    QList<ChoiceValue> out;
    ChoiceValue none = makeChoice(0.0, localizedPick("未分类", "Uncategorized"));
    none.selected = m_editor.category == 0;
    out << none;
    if (m_shop)
        for (const Json &c : jsonMaps(jsonField(*m_shop, "categories"))) {
            const std::int64_t id = shop::categoryValue(c);
            ChoiceValue v = makeChoice(double(id), jsonText(jsonField(c, "title")));
            v.selected = id == m_editor.category;
            out << v;
        }
    return out;
}

QList<ShopDeskProductValue> ShopDeskState::productRows() const
{
    QList<ShopDeskProductValue> out;
    const bool zh = appShowsChinese();
    for (const Json &p : listedProducts()) {
        ShopDeskProductValue v;
        const std::int64_t id = jsonInt(jsonField(p, "id"));
        v.id = QString::number(id);
        v.title = jsonText(jsonField(p, "title"));
        v.priceLine = jsonText(jsonField(p, "price")) + QLatin1Char(' ') + m_settings.currency;
        const QString stock = QString::number(jsonInt(jsonField(p, "stock")));
        const QString sold = QString::number(jsonInt(jsonField(p, "sold")));
        v.stockLine = zh ? QStringLiteral("库存 ") + stock + QStringLiteral(" · 销量 ") + sold
                         : QStringLiteral("Stock ") + stock + QStringLiteral(" · Sold ") + sold;
        // Comparing with Json(true) makes a null or a non-boolean value count as not low.
        v.low = jsonField(p, "low_stock") == Json(true);
        v.onSale = jsonInt(jsonField(p, "status")) == 1;
        v.selected = std::find(m_selected.begin(), m_selected.end(), id) != m_selected.end();
        v.cover = resolveServerUrl(jsonText(jsonField(p, "cover_url"))).value_or(QString());
        out << v;
    }
    return out;
}

// Tells an empty shop from a filter that matches nothing. An empty string means there are rows to
// show.
QString ShopDeskState::productsEmptyText() const
{
    if (products().empty())
        return localizedPick("还没有商品", "No products yet");
    return listedProducts().empty() ? localizedPick("没有符合条件的商品", "No matching products") : QString();
}

bool ShopDeskState::editorShown() const
{
    // Until the user has chosen, m_editing is unset and a shop without products opens on the
    // editor. Once it is set, the choice holds even when the product list becomes empty or fills
    // up.
    if (m_editing)
        return *m_editing;
    return products().empty();
}

void ShopDeskState::chooseProductStatus(const QString &key)
{
    if (key == m_productStatus)
        return;
    m_productStatus = key;
    Q_EMIT changed();
}

void ShopDeskState::chooseCategoryFilter(const QVariant &value)
{
    // An invalid value, such as undefined from QML, selects 0, which means all categories.
    m_categoryFilter = value.isValid() ? qint64(value.toDouble()) : 0;
    Q_EMIT changed();
}

void ShopDeskState::chooseProductCategory(const QVariant &value)
{
    if (m_running)
        return;
    m_editor.category = value.isValid() ? qint64(value.toDouble()) : 0;
    Q_EMIT changed();
}

void ShopDeskState::chooseEditing(bool editor)
{
    if (m_running)
        return;
    m_editing = editor;
    m_selecting = false;
    Q_EMIT changed();
}

void ShopDeskState::toggleSelecting()
{
    if (m_running)
        return;
    m_selecting = !m_selecting;
    // Cleared on entering and on leaving, so a batch cannot act on ticks from an earlier round.
    m_selected.clear();
    Q_EMIT changed();
}

void ShopDeskState::tapProduct(int index)
{
    const std::vector<Json> listed = listedProducts();
    if (m_running || index < 0 || index >= int(listed.size()))
        return;
    // The same tap ticks a product in selection mode and opens it in the editor otherwise.
    if (m_selecting) {
        shop::toggleSelected(m_selected, jsonInt(jsonField(listed[size_t(index)], "id")));
        Q_EMIT changed();
        return;
    }
    openInEditor(listed[size_t(index)]);
}

void ShopDeskState::editProduct(int index)
{
    const std::vector<Json> listed = listedProducts();
    if (!m_running && index >= 0 && index < int(listed.size()))
        openInEditor(listed[size_t(index)]);
}

void ShopDeskState::openInEditor(const Json &product)
{
    m_editing = true;
    m_editor = shop::productEditorOf(product);
    // Bytes picked for another product would otherwise cover this one's own cover URL.
    m_coverBytes.clear();
    Q_EMIT changed();
    Q_EMIT editorChanged();
}

// One product's switch is sent as a batch of one, with "on" or "off" as the operation. The row
// itself changes only with the reload after success.
void ShopDeskState::switchProduct(int index, bool on)
{
    const std::vector<Json> listed = listedProducts();
    if (m_running || index < 0 || index >= int(listed.size()))
        return;
    const std::int64_t id = jsonInt(jsonField(listed[size_t(index)], "id"));
    (void)run(ShopCommand(QStringLiteral("products_batch"),
                          shop::productsBatchBody(m_applicationId, {id}, on ? QStringLiteral("on") : QStringLiteral("off"))));
}

void ShopDeskState::quickStock(int index)
{
    const std::vector<Json> listed = listedProducts();
    // Stock editing is off in selection mode as well, unlike editProduct(), which does not look at
    // m_selecting.
    if (m_running || m_selecting || index < 0 || index >= int(listed.size()))
        return;
    (void)editQuickStock(listed[size_t(index)]);
}

// Takes the product by value, so the one that was tapped is edited even if a reload replaces the
// list while the dialog is open. Nine characters limit the entry to 999999999.
QCoro::Task<> ShopDeskState::editQuickStock(Json product)
{
    QPointer<ShopDeskState> self(this);
    PromptOptions options;
    options.initial = QString::number(jsonInt(jsonField(product, "stock")));
    options.maxLength = 9;
    const ViewContext context = ViewContext::of(*this);
    QString title = localizedPick("库存", "Stock");
    const std::optional<QString> answer = co_await showPromptDialog(context, std::move(title), options);
    if (!self || !mounted() || !answer)
        co_return;
    const std::optional<Json> body = shop::quickStockBody(m_applicationId, product, *answer);
    if (!body) {
        fail(localizedPick("请输入非负整数库存", "Enter a non-negative whole stock count"));
        co_return;
    }
    co_await run(ShopCommand(QStringLiteral("product"), *body));
}

void ShopDeskState::batch(const QString &op)
{
    if (!m_running && !m_selected.empty())
        (void)runBatch(op);
}

QCoro::Task<> ShopDeskState::runBatch(QString op)
{
    QPointer<ShopDeskState> self(this);
    // The ids are copied before the question, since a reload clears m_selected and the delete must
    // cover what was ticked when the user was asked.
    const std::vector<std::int64_t> ids = m_selected;
    if (op == QLatin1String("delete")) {
        const ViewContext context = ViewContext::of(*this);
        if (!context.prompts())
            co_return;
        DialogRequest dialog;
        dialog.title = localizedPick("删除所选商品？", "Delete selected products?");
        dialog.message = localizedPick("已有订单的商品只能下架。", "Products with orders can only be taken off sale.");
        dialog.actions.push_back({localizedPick("取消", "Cancel"), false, DialogTone::Normal, true});
        dialog.actions.push_back({localizedPick("删除", "Delete"), true, DialogTone::Danger, true});
        const std::optional<QVariant> answer = co_await context.prompts()->dialog(std::move(dialog));
        if (!self || !mounted() || !answer || answer->toBool() != true)
            co_return;
    }
    // Operations other than "delete" come here without a question. The selection is not cleared by
    // hand: a successful reload does that in apply(), and after a failure the ticks stay for
    // another try.
    co_await run(ShopCommand(QStringLiteral("products_batch"), shop::productsBatchBody(m_applicationId, ids, op)));
}

void ShopDeskState::newProduct()
{
    if (m_running)
        return;
    m_editing = true;
    m_selecting = false;
    m_selected.clear();
    // The whole form is replaced, so nothing of the product edited before, its id included, is
    // carried into the new one.
    m_editor = shop::ProductEditor{};
    m_coverBytes.clear();
    Q_EMIT changed();
    Q_EMIT editorChanged();
}

void ShopDeskState::removeCover()
{
    if (m_running)
        return;
    m_editor.cover = 0;
    m_editor.coverUrl.clear();
    m_coverBytes.clear();
    Q_EMIT changed();
}

QString ShopDeskState::coverSource() const
{
    return deskImageSource(m_coverBytes, m_editor.coverUrl);
}

void ShopDeskState::setIsSet(bool set)
{
    if (m_running || set == m_editor.isSet)
        return;
    m_editor.isSet = set;
    Q_EMIT changed();
}

// The setters return early on equal text, so a field bound both ways does not signal in a loop.
// They emit editorChanged() and not changed(), so typing does not make the view read the product
// and coupon lists again.
#define VELMORA_EDITOR_SETTER(name, field)                                                                             \
    void ShopDeskState::name(const QString &text)                                                                      \
    {                                                                                                                  \
        if (text == field)                                                                                             \
            return;                                                                                                    \
        field = text;                                                                                                  \
        Q_EMIT editorChanged();                                                                                        \
    }
VELMORA_EDITOR_SETTER(setProductTitle, m_editor.title)
VELMORA_EDITOR_SETTER(setProductPrice, m_editor.price)
VELMORA_EDITOR_SETTER(setProductStock, m_editor.stock)
VELMORA_EDITOR_SETTER(setProductOriginal, m_editor.original)
VELMORA_EDITOR_SETTER(setProductIncludes, m_editor.includes)
VELMORA_EDITOR_SETTER(setCouponTitle, m_couponTitle)
VELMORA_EDITOR_SETTER(setCouponAmount, m_couponAmount)
VELMORA_EDITOR_SETTER(setRedeemCode, m_redeemCode)
#undef VELMORA_EDITOR_SETTER

void ShopDeskState::saveProduct()
{
    if (!m_running)
        (void)doSaveProduct();
}

QCoro::Task<> ShopDeskState::doSaveProduct()
{
    QPointer<ShopDeskState> self(this);
    // Decided before the wait, while the id still tells: an empty, unreadable or "0" id means a
    // new product, and "42" means a change to product 42.
    const bool creating = !shop::decimalInteger(m_editor.productId.trimmed()).value_or(0);
    const std::optional<Json> answer =
        co_await run(ShopCommand(QStringLiteral("product"), shop::productBody(m_applicationId, m_editor)));
    if (!self || !mounted() || !answer || !creating)
        co_return;
    // A created product stays in the editor as itself, so a second Save changes it rather
    // than making another one.
    if (const std::optional<std::int64_t> id = jsonInteger(jsonField(*answer, "product_id")); id && *id > 0) {
        m_editor.productId = QString::number(*id);
        Q_EMIT changed();
    }
}

// --- Coupons and redemption ---

QList<ChoiceValue> ShopDeskState::couponRows() const
{
    QList<ChoiceValue> out;
    if (!m_shop)
        return out;
    const bool zh = appShowsChinese();
    // The index counts within the unfiltered coupon list, and switchCoupon() reads the same list
    // again to find the coupon.
    int index = 0;
    for (const Json &c : jsonMaps(jsonField(*m_shop, "coupons"))) {
        ChoiceValue row = makeChoice(index++, jsonText(jsonField(c, "title")));
        row.detail = shop::couponSubtitle(zh, c);
        row.selected = shop::couponOn(c);
        row.enabled = !m_running;
        out << row;
    }
    return out;
}

void ShopDeskState::switchCoupon(int index, bool on)
{
    const std::vector<Json> coupons = m_shop ? jsonMaps(jsonField(*m_shop, "coupons")) : std::vector<Json>{};
    // Without a loaded shop the list is empty, so the range check also covers that case and no
    // index gets through.
    if (m_running || index < 0 || index >= int(coupons.size()))
        return;
    (void)run(ShopCommand(QStringLiteral("coupon"), shop::couponSwitchBody(m_applicationId, coupons[size_t(index)], on)));
}

void ShopDeskState::createCoupon()
{
    // The body is built from the texts as the setters last stored them. run() adds the toast on
    // failure and the reload on success, which is what brings the new coupon into couponRows().
    if (!m_running)
        (void)run(ShopCommand(QStringLiteral("coupon"), shop::newCouponBody(m_applicationId, m_couponTitle, m_couponAmount)));
}

void ShopDeskState::redeem()
{
    // The body is made from the typed code alone, while the other commands here also pass
    // m_applicationId.
    if (!m_running)
        (void)run(ShopCommand(QStringLiteral("verify"), shop::verifyBody(m_redeemCode)));
}

} // namespace velmora
