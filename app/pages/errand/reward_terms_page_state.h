#pragma once

// The errand terms a community post carries: the task category, where and until when, the
// reward and goods budget and the currency, what publishing holds from the wallet, and the
// task rules. It sends nothing: publishing closes it with the terms map.

#include "core/json/json.h"
#include "data/address.h"
#include "data/community_models.h"
#include "data/errand_models.h"
#include "pages/errand/errand_rules.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QDateTime>
#include "kestrio_ui/choice_value.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

// One tile of the category chooser.
struct CategoryTileValue {
    Q_GADGET
    QML_VALUE_TYPE(categoryTileValue)
    Q_PROPERTY(double categoryId READ categoryIdNumber)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString hint MEMBER hint)
    Q_PROPERTY(QString range MEMBER range)
public:
    // QML reads the id as a number (qmllint has no type for a 64-bit integer property).
    double categoryIdNumber() const { return double(categoryId); }
    qint64 categoryId = 0;
    QString icon;
    QString title;
    QString hint;
    QString range;
    bool operator==(const CategoryTileValue &) const = default;
};

// A quick deadline: now plus `seconds`.
struct QuickDeadlineValue {
    Q_GADGET
    QML_VALUE_TYPE(quickDeadlineValue)
    Q_PROPERTY(int seconds MEMBER seconds)
    Q_PROPERTY(int minutes MEMBER minutes)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool selected MEMBER selected)
public:
    int seconds = 0;
    int minutes = 0;
    QString label;
    bool selected = false;
    bool operator==(const QuickDeadlineValue &) const = default;
};

namespace errand {

// What publishing holds, in cents.
struct FundsSummary {
    QString currency;
    std::int64_t reward = 0;
    std::int64_t goods = 0;
    std::int64_t fee = 0;
    std::int64_t total = 0;
};
FundsSummary fundsSummary(const ErrandBoot &boot, const ErrandCategory &category, const QString &currency,
                          const QString &reward, const QString &goods);
// The quick deadlines of a category: 1, 3 and 7 days online, else 1, 3 and 6 hours.
std::vector<int> quickDeadlines(const ErrandCategory &category);
QString quickDeadlineLabel(int seconds, bool online, bool chinese);

} // namespace errand

class RewardTermsPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that asks for the terms")
    Q_PROPERTY(velmora::AsyncFace bootFace READ bootFace NOTIFY changed)
    Q_PROPERTY(bool hasCategory READ hasCategory NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QList<velmora::CategoryTileValue> offlineTiles READ offlineTiles NOTIFY changed)
    Q_PROPERTY(QList<velmora::CategoryTileValue> onlineTiles READ onlineTiles NOTIFY changed)
    Q_PROPERTY(QStringList rules READ rules NOTIFY changed)
    Q_PROPERTY(QString categoryIcon READ categoryIconText NOTIFY changed)
    Q_PROPERTY(QString categoryTitle READ categoryTitle NOTIFY changed)
    Q_PROPERTY(QString categoryHint READ categoryHint NOTIFY changed)
    Q_PROPERTY(QString cityLine READ cityLine NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(bool allowGoods READ allowGoods NOTIFY changed)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY changed)
    Q_PROPERTY(QString reward READ reward WRITE setReward NOTIFY changed)
    Q_PROPERTY(QString goods READ goods WRITE setGoods NOTIFY changed)
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY changed)
    Q_PROPERTY(bool deadlineSet READ deadlineSet NOTIFY changed)
    Q_PROPERTY(QString deadlineText READ deadlineText NOTIFY changed)
    // The quick deadline chips as the pill bar takes them: [{label, value}], their keys, the
    // selected value.
    Q_PROPERTY(QList<velmora::ChoiceValue> quickItems READ quickItems NOTIFY changed)
    Q_PROPERTY(QStringList quickKeys READ quickKeys NOTIFY changed)
    Q_PROPERTY(QList<int> quickSelected READ quickSelected NOTIFY changed)
    // [{label, value}] of the currencies, only when there are two or more.
    Q_PROPERTY(QList<velmora::ChoiceValue> currencySegments READ currencySegments NOTIFY changed)
    Q_PROPERTY(QString currency READ summaryCurrency NOTIFY changed)
    Q_PROPERTY(QString rewardRange READ rewardRange NOTIFY changed)
    Q_PROPERTY(QString rewardSuffix READ rewardSuffix NOTIFY changed)
    Q_PROPERTY(QList<velmora::DetailRowValue> fundsRows READ fundsRows NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(bool showBalance READ showBalance NOTIFY changed)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    Q_PROPERTY(bool balanceShort READ balanceShort NOTIFY changed)
    Q_PROPERTY(bool canPickAddress READ canPickAddress CONSTANT)
public:
    using NowMs = std::function<qint64()>;
    using AddressPicker = std::function<QCoro::Task<std::optional<Address>>(ViewContext)>;
    // Where the page leaves its terms map; the opener reads it once the page closed.
    using TermsAnswer = std::shared_ptr<std::optional<Json>>;

    RewardTermsPageState(ProviderContainer &container, CommunityBoot boot, std::optional<Json> initial,
                         TermsAnswer answer = {}, QObject *parent = nullptr);

    AsyncFace bootFace() const;
    bool hasCategory() const { return m_category.has_value(); }
    QString title() const;
    QList<CategoryTileValue> offlineTiles() const { return tiles(false); }
    QList<CategoryTileValue> onlineTiles() const { return tiles(true); }
    QStringList rules() const;
    QString categoryIconText() const;
    QString categoryTitle() const { return m_category ? m_category->title : QString(); }
    QString categoryHint() const { return m_category ? m_category->hint : QString(); }
    QString cityLine() const;
    bool online() const { return m_category && m_category->kind == QLatin1String("online"); }
    bool allowGoods() const { return m_category && m_category->allowGoods; }
    QString address() const { return m_address; }
    void setAddress(const QString &text);
    QString phone() const { return m_phone; }
    void setPhone(const QString &text);
    QString reward() const { return m_reward; }
    void setReward(const QString &text);
    QString goods() const { return m_goods; }
    void setGoods(const QString &text);
    bool agreed() const { return m_agreed; }
    void setAgreed(bool agreed);
    bool deadlineSet() const { return m_deadline.isValid(); }
    QString deadlineText() const;
    QList<QuickDeadlineValue> quickDeadlineValues() const;
    QList<ChoiceValue> quickItems() const;
    QStringList quickKeys() const;
    QList<int> quickSelected() const;
    QList<ChoiceValue> currencySegments() const;
    QString summaryCurrency() const;
    QString rewardRange() const;
    QString rewardSuffix() const;
    QList<DetailRowValue> fundsRows() const;
    QString totalText() const;
    bool showBalance() const;
    QString balanceText() const;
    bool balanceShort() const;
    bool canPickAddress() const { return bool(m_pickAddress); }
    std::optional<errand::FundsSummary> summary() const;
    const std::optional<ErrandCategory> &category() const { return m_category; }
    const QDateTime &deadline() const { return m_deadline; }
    std::optional<std::int64_t> quickDeadline() const { return m_quickDeadline; }

    void setNow(NowMs now) { m_now = std::move(now); }
    void setAddressPicker(AddressPicker picker) { m_pickAddress = std::move(picker); }

    Q_INVOKABLE void chooseCategory(qint64 id);
    Q_INVOKABLE void changeCategory();
    Q_INVOKABLE void chooseCurrency(const QString &code);
    Q_INVOKABLE void chooseQuickDeadline(int seconds);
    Q_INVOKABLE void pickDeadline();
    QCoro::Task<> pickDeadlineNow();
    Q_INVOKABLE void fromAddresses();
    QCoro::Task<> fromAddressesNow();
    Q_INVOKABLE void topUp();
    Q_INVOKABLE void retryBoot();
    // Checks in order and, when all pass, closes with the terms map.
    Q_INVOKABLE void publish();
    // The map publishing returns, keys in their fixed order.
    Json termsMap() const;

signals:
    void changed();
    void closeRequested();

private:
    QList<CategoryTileValue> tiles(bool online) const;
    const ErrandBoot *bootValue() const;
    std::optional<WalletCurrency> walletCurrency() const;
    void toast(const QString &text) const;
    qint64 nowMs() const { return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch(); }

    CommunityBoot m_boot;
    std::optional<Json> m_initial;
    TermsAnswer m_answer;
    QString m_address;
    QString m_phone;
    QString m_reward;
    QString m_goods;
    std::optional<ErrandCategory> m_category;
    std::optional<QString> m_currency;
    QDateTime m_deadline;
    std::optional<std::int64_t> m_quickDeadline;
    bool m_agreed = false;
    bool m_restored = false;
    AsyncValue<ErrandBoot> m_errandBoot;
    AsyncValue<WalletOverview> m_wallet;
    NowMs m_now;
    AddressPicker m_pickAddress;
};

// Pushes the reward terms page; the terms map it published with, none when left.
QCoro::Task<std::optional<Json>> openRewardTermsPage(ViewContext context, ProviderContainer &container,
                                                      CommunityBoot boot, std::optional<Json> initial);

} // namespace velmora
