/*
 * Gives the QML views of the shop desk one object to bind to. The loaded shop stays as JSON in
 * m_shop, while the values being edited sit beside it in m_settings, m_editor and the coupon and
 * redeem fields, and the getters read from these. Input arrives through the property setters and
 * the invokable methods, and work that waits for an answer or a dialog continues in the
 * coroutines. A change reaches the views through one of two signals, changed() or editorChanged(),
 * so code that alters a field has to emit the one its property names.
 */
#pragma once

// The shop management desk: one "manage" load fills every section (settings, products,
// coupons, redemption; the overview and the orders load their own), one command runs at a
// time through run(), and each success reloads the whole shop. A reload resets the settings
// as stored and empties the product selection; it keeps the section, the filters, the product
// editor and the coupon and redeem fields.

#include "core/json/json.h"
#include "pages/shop/shop_categories_bar_state.h"
#include "pages/shop/shop_rules.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

// One product row of the desk's list.
struct ShopDeskProductValue {
    // A gadget is passed to QML by value and has no notify signals. A row therefore updates on
    // screen when productRows is read again after changed(), not when a member of an old copy is
    // altered.
    Q_GADGET
    QML_VALUE_TYPE(shopDeskProductValue)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString priceLine MEMBER priceLine)
    Q_PROPERTY(QString stockLine MEMBER stockLine)
    Q_PROPERTY(bool low MEMBER low)
    Q_PROPERTY(bool onSale MEMBER onSale)
    Q_PROPERTY(bool selected MEMBER selected)
    Q_PROPERTY(QString cover MEMBER cover)
public:
    // Kept as text, while the selection holds std::int64_t, so comparing a row with m_selected
    // needs a conversion.
    QString id;
    QString title;
    QString priceLine;
    QString stockLine;
    bool low = false;
    bool onSale = false;
    bool selected = false;
    QString cover; // resolved address, empty for none
    // The defaulted comparison covers the whole struct, so two rows that differ in a single flag
    // are unequal, and a member added later takes part without further code.
    bool operator==(const ShopDeskProductValue &) const = default;
};

class ShopDeskState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString applicationId READ applicationId WRITE setApplicationId NOTIFY changed)
    Q_PROPERTY(QString applicationName READ applicationName WRITE setApplicationName NOTIFY changed)
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY changed)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(bool wide READ wide NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasShop READ hasShop NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString section READ section NOTIFY changed)
    Q_PROPERTY(QString shownSection READ shownSection NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showsNavigation READ showsNavigation NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> menu READ menu NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> pills READ pills NOTIFY changed)
    Q_PROPERTY(QString ordersStatus READ ordersStatus NOTIFY changed)
    // Settings
    Q_PROPERTY(QString shopName READ shopName NOTIFY changed)
    Q_PROPERTY(QString stateLine READ stateLine NOTIFY changed)
    Q_PROPERTY(bool shopEnabled READ shopEnabled WRITE setShopEnabled NOTIFY changed)
    Q_PROPERTY(bool canSwitchEnabled READ canSwitchEnabled NOTIFY changed)
    Q_PROPERTY(QString logoSource READ logoSource NOTIFY changed)
    Q_PROPERTY(bool hasLogo READ hasLogo NOTIFY changed)
    // value: the field key, label: the row's label, detail: its text or "未设置".
    Q_PROPERTY(QList<velmora::ChoiceValue> shopRows READ shopRows NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> moneyRows READ moneyRows NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> moreRows READ moreRows NOTIFY changed)
    Q_PROPERTY(QString modesText READ modesText NOTIFY changed)
    Q_PROPERTY(bool delivery READ delivery NOTIFY changed)
    Q_PROPERTY(bool inStore READ inStore NOTIFY changed)
    Q_PROPERTY(QString availabilityMessage READ availabilityMessage NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    // Products
    Q_PROPERTY(QList<velmora::ChoiceValue> productPills READ productPills NOTIFY changed)
    Q_PROPERTY(QString productStatus READ productStatus NOTIFY changed)
    Q_PROPERTY(QString productSearch READ productSearch WRITE setProductSearch NOTIFY changed)
    Q_PROPERTY(double categoryFilter READ categoryFilterNumber NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> filterCategories READ filterCategories NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> editorCategories READ editorCategories NOTIFY changed)
    Q_PROPERTY(QList<velmora::ShopDeskProductValue> productRows READ productRows NOTIFY changed)
    Q_PROPERTY(QString productsEmptyText READ productsEmptyText NOTIFY changed)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool editorShown READ editorShown NOTIFY changed)
    Q_PROPERTY(QString productId READ productId NOTIFY changed)
    Q_PROPERTY(double productCategory READ productCategoryNumber NOTIFY changed)
    Q_PROPERTY(bool isSet READ isSet WRITE setIsSet NOTIFY changed)
    Q_PROPERTY(QString productTitle READ productTitle WRITE setProductTitle NOTIFY editorChanged)
    Q_PROPERTY(QString productPrice READ productPrice WRITE setProductPrice NOTIFY editorChanged)
    Q_PROPERTY(QString productStock READ productStock WRITE setProductStock NOTIFY editorChanged)
    Q_PROPERTY(QString productOriginal READ productOriginal WRITE setProductOriginal NOTIFY editorChanged)
    Q_PROPERTY(QString productIncludes READ productIncludes WRITE setProductIncludes NOTIFY editorChanged)
    Q_PROPERTY(QString coverSource READ coverSource NOTIFY changed)
    Q_PROPERTY(bool hasCover READ hasCover NOTIFY changed)
    Q_PROPERTY(velmora::ShopCategoriesBarState *categoriesBar READ categoriesBar NOTIFY changed)
    // Coupons and redemption
    Q_PROPERTY(QList<velmora::ChoiceValue> couponRows READ couponRows NOTIFY changed)
    Q_PROPERTY(QString couponTitle READ couponTitle WRITE setCouponTitle NOTIFY editorChanged)
    Q_PROPERTY(QString couponAmount READ couponAmount WRITE setCouponAmount NOTIFY editorChanged)
    Q_PROPERTY(QString redeemCode READ redeemCode WRITE setRedeemCode NOTIFY editorChanged)
public:
    // QML creates the type through this constructor, because QML_ELEMENT needs one that works
    // without arguments. The other one takes its provider container from C++ code.
    explicit ShopDeskState(QObject *parent = nullptr);
    explicit ShopDeskState(ProviderContainer &container, QObject *parent = nullptr);
    ~ShopDeskState() override;

    QString applicationId() const { return m_applicationId; }
    // The first id set starts the load.
    void setApplicationId(const QString &id);
    QString applicationName() const { return m_applicationName; }
    void setApplicationName(const QString &name);
    bool embedded() const { return m_embedded; }
    void setEmbedded(bool embedded);
    double width() const { return m_width; }
    void setWidth(double width);
    // Worked out on each read rather than stored. Both m_embedded and m_width feed it, so a change
    // to either can also alter shownSection() and showsNavigation().
    bool wide() const { return shop::deskIsWide(m_embedded, m_width); }
    bool loading() const { return m_loading; }
    bool hasShop() const { return m_shop.has_value(); }
    // An upload counts as running too, since its marker occupies the same slot as a sent command.
    // Use uploading() to tell the two apart.
    bool running() const { return m_running.has_value(); }
    bool uploading() const;
    QString errorText() const;
    QString section() const { return m_section; }
    // m_section keeps the chosen key as it is and the layout decides what is displayed for it, so
    // the two can differ and a width change needs no write to m_section.
    QString shownSection() const { return shop::deskEffectiveSection(wide(), m_section); }
    QString title() const;
    // True only in the narrow layout and away from the menu: narrow with "overview" gives true,
    // narrow with "menu" gives false, and wide gives false for any section.
    bool showsNavigation() const { return !wide() && m_section != QLatin1String("menu"); }
    QList<ChoiceValue> menu() const;
    QList<ChoiceValue> pills() const;
    QString ordersStatus() const { return m_ordersStatus; }

    QString shopName() const;
    QString stateLine() const;
    bool shopEnabled() const { return m_settings.enabled; }
    void setShopEnabled(bool on);
    bool canSwitchEnabled() const;
    QString logoSource() const;
    // Zero or a negative id counts as no logo.
    bool hasLogo() const { return m_settings.logo > 0; }
    QList<ChoiceValue> shopRows() const;
    QList<ChoiceValue> moneyRows() const;
    QList<ChoiceValue> moreRows() const;
    QString modesText() const;
    bool delivery() const { return m_settings.delivery; }
    bool inStore() const { return m_settings.inStore; }
    QString availabilityMessage() const;
    // Needs a loaded shop and a free command slot, so it turns false while an upload or another
    // command is under way.
    bool canSave() const { return m_shop && !m_running; }
    const shop::DeskSettings &settings() const { return m_settings; }

    QList<ChoiceValue> productPills() const;
    QString productStatus() const { return m_productStatus; }
    QString productSearch() const { return m_search; }
    void setProductSearch(const QString &text);
    // QML numbers are doubles, which hold integers exactly up to 9007199254740992 (2 to the power
    // 53). C++ code should read categoryFilter(), which keeps the full 64 bits.
    double categoryFilterNumber() const { return double(m_categoryFilter); }
    std::int64_t categoryFilter() const { return m_categoryFilter; }
    QList<ChoiceValue> filterCategories() const;
    QList<ChoiceValue> editorCategories() const;
    QList<ShopDeskProductValue> productRows() const;
    QString productsEmptyText() const;
    bool selecting() const { return m_selecting; }
    int selectedCount() const { return int(m_selected.size()); }
    // A reference to the live member, not a snapshot. Copy it before a co_await, because a reload
    // empties the selection in the meantime.
    const std::vector<std::int64_t> &selected() const { return m_selected; }
    bool editorShown() const;
    QString productId() const { return m_editor.productId; }
    // The same conversion to double as for the category filter, with the same exact range.
    double productCategoryNumber() const { return double(m_editor.category); }
    bool isSet() const { return m_editor.isSet; }
    void setIsSet(bool set);
    QString productTitle() const { return m_editor.title; }
    void setProductTitle(const QString &text);
    QString productPrice() const { return m_editor.price; }
    void setProductPrice(const QString &text);
    QString productStock() const { return m_editor.stock; }
    void setProductStock(const QString &text);
    QString productOriginal() const { return m_editor.original; }
    void setProductOriginal(const QString &text);
    QString productIncludes() const { return m_editor.includes; }
    void setProductIncludes(const QString &text);
    const shop::ProductEditor &editor() const { return m_editor; }
    QString coverSource() const;
    bool hasCover() const { return m_editor.cover > 0; }
    // The member starts as null, so a view must cope with a missing bar.
    ShopCategoriesBarState *categoriesBar() const { return m_categoriesBar; }

    QList<ChoiceValue> couponRows() const;
    QString couponTitle() const { return m_couponTitle; }
    void setCouponTitle(const QString &text);
    QString couponAmount() const { return m_couponAmount; }
    void setCouponAmount(const QString &text);
    QString redeemCode() const { return m_redeemCode; }
    void setRedeemCode(const QString &text);

    // Empty as long as no shop is held. The reference follows later reloads, so copy the value if
    // it has to stay the same across a suspension.
    const std::optional<Json> &shopRecord() const { return m_shop; }
    const std::optional<ShopCommand> &runningCommand() const { return m_running; }

    // Frame
    Q_INVOKABLE void reload();
    Q_INVOKABLE void chooseSection(const QString &key);
    Q_INVOKABLE void openNavigation();
    // The dashboard's two ways into other sections.
    Q_INVOKABLE void openOrders(const QString &tab);
    Q_INVOKABLE void openLowStock();
    // Settings
    Q_INVOKABLE void editRow(const QString &key);
    // The fulfilment modes dialog's answer; neither mode is refused.
    Q_INVOKABLE bool applyModes(bool delivery, bool inStore);
    Q_INVOKABLE void clearLogo();
    Q_INVOKABLE void save();
    // Logo and cover share one picking flow, and the flag tells them apart: true for the logo,
    // false for the cover. Sharing the slot also means the two cannot be picked at once.
    Q_INVOKABLE void pickLogo() { startPick(true); }
    Q_INVOKABLE void pickCover() { startPick(false); }
    // Products
    Q_INVOKABLE void chooseProductStatus(const QString &key);
    // Takes a QVariant because the value comes from QML, while the filter itself is a
    // std::int64_t.
    Q_INVOKABLE void chooseCategoryFilter(const QVariant &value);
    Q_INVOKABLE void chooseProductCategory(const QVariant &value);
    Q_INVOKABLE void chooseEditing(bool editor);
    Q_INVOKABLE void toggleSelecting();
    // Rows are addressed by position, so an index is meaningful only for the list as it stands at
    // the call. A filter change or a reload can put another product there.
    Q_INVOKABLE void tapProduct(int index);
    Q_INVOKABLE void editProduct(int index);
    Q_INVOKABLE void switchProduct(int index, bool on);
    Q_INVOKABLE void quickStock(int index);
    Q_INVOKABLE void batch(const QString &op);
    Q_INVOKABLE void newProduct();
    Q_INVOKABLE void removeCover();
    Q_INVOKABLE void saveProduct();
    // Coupons and redemption
    Q_INVOKABLE void switchCoupon(int index, bool on);
    Q_INVOKABLE void createCoupon();
    Q_INVOKABLE void redeem();

    QCoro::Task<> load();
    // Sends the command and, on success, reloads; the answer, or none after a failure.
    QCoro::Task<std::optional<Json>> run(ShopCommand command);
    // Holds the one command slot with an upload marker from the pick to the upload's end.
    void startPick(bool logo);
    // The key is taken by value because a coroutine copies its parameters into its own frame. A
    // reference could dangle once the caller has returned and the dialog is still open.
    QCoro::Task<> editRowText(QString key);
    // Holds its own copy of the product, so a reload that replaces m_shop during the dialog does
    // not pull the record away.
    QCoro::Task<> editQuickStock(Json product);
    QCoro::Task<> runBatch(QString op);
    QCoro::Task<> doSaveProduct();

Q_SIGNALS:
    void changed();
    // Separate from changed(), so that a keystroke in a text field does not make the views read
    // the lists again. The product editor is split over both signals: productId, isSet and the
    // cover notify through changed(), the texts through this one.
    void editorChanged();

private:
    QCoro::Task<> pickImage(ShopCommand marker, bool logo);
    void apply(Json shop);
    void fail(const QString &text);
    // Returns copies, which stay valid when m_shop is replaced but do not write back to it.
    std::vector<Json> products() const;
    std::vector<Json> listedProducts() const;
    QString *settingsField(const QString &key);
    QList<ChoiceValue> rowsOf(std::initializer_list<const char *> keys) const;
    // Filling the editor touches properties of both signals, so changed() alone would leave the
    // old title and price on screen.
    void openInEditor(const Json &product);

    QString m_applicationId;
    QString m_applicationName;
    bool m_embedded = false;
    double m_width = 0;
    // Empty means that no shop is held, which is separate from m_loading: both "loading without a
    // shop" and "finished without a shop" can occur.
    std::optional<Json> m_shop;
    std::exception_ptr m_error;
    // Starts true, so a view built before the application id is set reads as loading rather than
    // as having no shop.
    bool m_loading = true;
    // Must be emptied on every way out of a command or upload, failures included. A value left
    // behind keeps running() true and canSave() false.
    std::optional<ShopCommand> m_running;
    QString m_section = QStringLiteral("overview");
    QString m_ordersStatus = QStringLiteral("all");
    // The working copy behind the settings getters. Edits land here and leave m_shop as loaded.
    shop::DeskSettings m_settings;
    QByteArray m_logoBytes;
    QString m_productStatus = QStringLiteral("all");
    std::int64_t m_categoryFilter = 0;
    QString m_search;
    bool m_selecting = false;
    // A vector does not refuse duplicates, so adding an id has to check for it first; the same id
    // twice would make selectedCount() return 2 for one product.
    std::vector<std::int64_t> m_selected;
    // Has three states: empty as long as nothing has been chosen, then true or false. Testing only
    // whether it holds a value would treat a chosen false as true.
    std::optional<bool> m_editing;
    // Price and stock are held as typed text, so unfinished input such as "12." survives until it
    // is parsed.
    shop::ProductEditor m_editor;
    QByteArray m_coverBytes;
    QString m_couponTitle;
    QString m_couponAmount;
    QString m_redeemCode;
    ShopCategoriesBarState *m_categoriesBar = nullptr;
};

} // namespace velmora
