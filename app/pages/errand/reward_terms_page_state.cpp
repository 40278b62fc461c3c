/*
 * Collects the terms of a reward task and hands them back as JSON to whoever opened the page. The
 * user first picks a category, then fills in money, deadline, address and phone; setters store
 * filtered input and emit changed(), and the getters recompute their texts from the members. Start
 * data and wallet arrive through two subscriptions, and much of the page stays empty until the
 * start data is there. publish() checks the input, writes the terms into a shared box and asks to
 * close, after which openRewardTermsPage() reads that box.
 */
#include "pages/errand/reward_terms_page_state.h"

#include "core/format/format.h"
#include "core/format/money.h"
#include "core/format/time_labels.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "state/errand.h"
#include "ui/address_pick.h"
#include "ui/errand_views.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>
#include <QTimeZone>

namespace velmora {

namespace errand {

// Works in whole cents to avoid rounding drift. A reward of 2000, goods of 500 and a fee of 100
// give a total of 2600.
FundsSummary fundsSummary(const ErrandBoot &boot, const ErrandCategory &category, const QString &currency,
                          const QString &reward, const QString &goods)
{
    FundsSummary s;
    s.currency = currency.isEmpty() ? boot.defaultCurrency : currency;
    s.reward = parseCents(reward);
    // Goods typed for an earlier category stay in the page state, so they are counted as zero here
    // when the present category does not take goods. termsMap() leaves them out on the same
    // condition.
    s.goods = category.allowGoods ? parseCents(goods) : 0;
    // The fee is worked out from the reward alone, not from the goods budget. If no fee can be
    // computed, it counts as zero.
    s.fee = serviceFee(category.feePercent, s.reward).value_or(0);
    s.total = s.reward + s.goods + s.fee;
    return s;
}

std::vector<int> quickDeadlines(const ErrandCategory &category)
{
    if (category.kind == QLatin1String("online"))
        return {86400, 259200, 604800};
    return {3600, 10800, 21600};
}

QString quickDeadlineLabel(int seconds, bool online, bool chinese)
{
    // Whole-number division suits the fixed offers: 259200 / 86400 gives "3 days" and 10800 / 3600
    // gives "3 hours". A value that is not a multiple would be rounded down in the label.
    if (online) {
        const int days = seconds / 86400;
        return chinese ? QStringLiteral("%1 天").arg(days)
                       : (days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days));
    }
    const int hours = seconds / 3600;
    return chinese ? QStringLiteral("%1 小时后").arg(hours)
                   : (hours == 1 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(hours));
}

} // namespace errand

namespace {

// Both defaults equal the middle offer of quickDeadlines() for their kind, which is why the preset
// deadline also shows up as a selected choice. Change them together.
constexpr qint64 kDefaultOnlineSeconds = 259200;
constexpr qint64 kDefaultOfflineSeconds = 10800;
constexpr qint64 kMinimumLeadSeconds = 1800;
constexpr qint64 kPickerDays = 30;

QString termsText(const std::optional<Json> &initial, const char *key)
{
    return initial ? jsonText(jsonField(*initial, key)) : QString();
}

QString rangeText(const ErrandCategory &category, bool chinese)
{
    return chinese ? QStringLiteral("该分类赏金 %1 到 %2").arg(category.minReward).arg(category.maxReward)
                   : QStringLiteral("From %1 to %2 for this category").arg(category.minReward).arg(category.maxReward);
}

} // namespace

// The answer box is shared with the opener. When none is passed, an own one is created, so
// publish() can write to it without a null check.
RewardTermsPageState::RewardTermsPageState(ProviderContainer &container, CommunityBoot boot,
                                           std::optional<Json> initial, TermsAnswer answer, QObject *parent)
    : PageState(container, parent), m_boot(std::move(boot)), m_initial(std::move(initial)),
      m_answer(answer ? std::move(answer) : std::make_shared<std::optional<Json>>()),
      m_pickAddress(&pickAddress)
{
    // Earlier terms pass through the same amount filter and length limits as typed input, so
    // restored and typed values obey the same rules.
    if (m_initial) {
        m_reward = amountInput(termsText(m_initial, "reward"));
        m_goods = amountInput(termsText(m_initial, "goods_budget"));
        m_phone = termsText(m_initial, "contact_phone").left(20);
        m_address = termsText(m_initial, "address").left(200);
        // A currency that is not text leaves m_currency unset, and the default of the start data
        // then applies.
        if (const Json &currency = jsonField(*m_initial, "currency"); currency.is_string())
            m_currency = jsonText(currency);
        if (const Json &at = jsonField(*m_initial, "deadline_at"); at.is_number_integer())
            m_deadline = QDateTime::fromSecsSinceEpoch(at.get<std::int64_t>());
    }
    watch(errandBootProvider, [this](const AsyncValue<ErrandBoot> &value) {
        m_errandBoot = value;
        // The category of the earlier terms, looked up once when the start data first arrives.
        if (!m_restored && value.hasValue() && !value.hasError()) {
            // Set even when there are no earlier terms or their category is no longer known.
            // Otherwise a later refresh could bring back a category the user has since left with
            // changeCategory().
            m_restored = true;
            if (m_initial)
                if (const ErrandCategory *c = value.value().category(jsonInt(jsonField(*m_initial, "category_id"))))
                    m_category = *c;
        }
        emit changed();
    });
    watch(walletProvider, [this](const AsyncValue<WalletOverview> &value) {
        m_wallet = value;
        emit changed();
    });
}

const ErrandBoot *RewardTermsPageState::bootValue() const
{
    // An error hides the value even if an older one is still held, so callers see either good
    // start data or null. The pointer leads into m_errandBoot and must not be kept past the next
    // delivery, nor across a co_await.
    return m_errandBoot.hasValue() && !m_errandBoot.hasError() ? &m_errandBoot.value() : nullptr;
}

AsyncFace RewardTermsPageState::bootFace() const
{
    return asyncFace(m_errandBoot);
}

QString RewardTermsPageState::title() const
{
    return m_category ? localizedPick("悬赏设置", "Reward terms") : localizedPick("选择任务类型", "What kind of task?");
}

QList<CategoryTileValue> RewardTermsPageState::tiles(bool online) const
{
    QList<CategoryTileValue> out;
    const ErrandBoot *boot = bootValue();
    if (!boot)
        return out;
    const bool zh = appShowsChinese();
    for (const ErrandCategory &c : boot->categories) {
        // Any kind other than "online" lands among the offline tiles, so no category is lost
        // between the two lists.
        if ((c.kind == QLatin1String("online")) != online)
            continue;
        out << CategoryTileValue{c.id, categoryIcon(c.icon), c.title, c.hint, rangeText(c, zh)};
    }
    return out;
}

QStringList RewardTermsPageState::rules() const
{
    const ErrandBoot *boot = bootValue();
    return boot ? boot->rules : QStringList();
}

QString RewardTermsPageState::categoryIconText() const
{
    return categoryIcon(m_category ? m_category->icon : QString());
}

QString RewardTermsPageState::cityLine() const
{
    return localizedPick("发布城市：", "City: ") + m_boot.cityTitle();
}

void RewardTermsPageState::setAddress(const QString &text)
{
    if (text == m_address)
        return;
    // Overlong text differs from the stored text, so changed() is still emitted after cutting and
    // the input field can fall back to the 200 characters kept.
    m_address = text.left(200);
    emit changed();
}

void RewardTermsPageState::setPhone(const QString &text)
{
    if (text == m_phone)
        return;
    m_phone = text.left(20);
    emit changed();
}

void RewardTermsPageState::setReward(const QString &text)
{
    const QString kept = amountInput(text);
    // The second comparison matters when the filter dropped something. If "12x" is reduced to a
    // stored "12", the value has not changed but the field still shows "12x"; emitting changed()
    // lets it return to the kept text.
    if (kept == m_reward && kept == text)
        return;
    m_reward = kept;
    emit changed();
}

void RewardTermsPageState::setGoods(const QString &text)
{
    const QString kept = amountInput(text);
    if (kept == m_goods && kept == text)
        return;
    m_goods = kept;
    emit changed();
}

void RewardTermsPageState::setAgreed(bool agreed)
{
    if (agreed == m_agreed)
        return;
    m_agreed = agreed;
    emit changed();
}

QString RewardTermsPageState::deadlineText() const
{
    if (!m_deadline.isValid())
        return localizedPick("请选择", "Choose");
    return formatErrandTime(AppLocale::instance().language(), m_deadline.toSecsSinceEpoch());
}

QList<QuickDeadlineValue> RewardTermsPageState::quickDeadlineValues() const
{
    QList<QuickDeadlineValue> out;
    if (!m_category)
        return out;
    const bool zh = appShowsChinese();
    // The selected mark compares with m_quickDeadline, which is empty after a hand-picked date, so
    // then no offer is marked.
    for (int seconds : errand::quickDeadlines(*m_category))
        out << QuickDeadlineValue{seconds, seconds / 60, errand::quickDeadlineLabel(seconds, online(), zh),
                                  m_quickDeadline == seconds};
    return out;
}

QList<ChoiceValue> RewardTermsPageState::quickItems() const
{
    QList<ChoiceValue> out;
    for (const QuickDeadlineValue &q : quickDeadlineValues())
        out << makeChoice(q.seconds, q.label);
    return out;
}

QStringList RewardTermsPageState::quickKeys() const
{
    QStringList out;
    // Keys are built from minutes, not seconds: the offer of 10800 seconds becomes
    // "reward-deadline-180".
    for (const QuickDeadlineValue &q : quickDeadlineValues())
        out << QStringLiteral("reward-deadline-%1").arg(q.minutes);
    return out;
}

QList<int> RewardTermsPageState::quickSelected() const
{
    QList<int> out;
    for (const QuickDeadlineValue &q : quickDeadlineValues())
        if (q.selected)
            out << q.seconds;
    return out;
}

QList<ChoiceValue> RewardTermsPageState::currencySegments() const
{
    QList<ChoiceValue> out;
    const ErrandBoot *boot = bootValue();
    // With fewer than two currencies there is nothing to choose, and the empty list tells the page
    // so.
    if (!boot || boot->currencies.size() < 2)
        return out;
    for (const ErrandCurrency &c : boot->currencies)
        out << makeChoice(c.code, c.name);
    return out;
}

QString RewardTermsPageState::summaryCurrency() const
{
    // The user's choice comes first, then the default of the start data, then empty text.
    // fundsSummary() applies the same fallback, which keeps the suffix, the wallet lookup and the
    // total on one currency.
    if (m_currency)
        return *m_currency;
    const ErrandBoot *boot = bootValue();
    return boot ? boot->defaultCurrency : QString();
}

QString RewardTermsPageState::rewardRange() const
{
    return m_category ? rangeText(*m_category, appShowsChinese()) : QString();
}

QString RewardTermsPageState::rewardSuffix() const
{
    const QString code = summaryCurrency();
    const ErrandBoot *boot = bootValue();
    const ErrandCurrency *currency = boot ? boot->currency(code) : nullptr;
    // An unknown code is shown as it is, so the amount does not stand without a unit.
    return currency ? currency->name : code;
}

std::optional<errand::FundsSummary> RewardTermsPageState::summary() const
{
    const ErrandBoot *boot = bootValue();
    if (!boot || !m_category)
        return std::nullopt;
    return errand::fundsSummary(*boot, *m_category, m_currency.value_or(QString()), m_reward, m_goods);
}

QList<DetailRowValue> RewardTermsPageState::fundsRows() const
{
    QList<DetailRowValue> out;
    const std::optional<errand::FundsSummary> s = summary();
    if (!s)
        return out;
    // No null check is needed: summary() has a value only when both the start data and the
    // category are present, and nothing in between can change them. totalText() relies on the same
    // rule.
    const std::vector<ErrandCurrency> &currencies = bootValue()->currencies;
    const auto money = [&](std::int64_t cents) { return formatAmount(formatCents(cents), s->currency, currencies); };
    out << DetailRowValue{localizedPick("赏金", "Reward"), money(s->reward)};
    if (s->goods > 0)
        out << DetailRowValue{localizedPick("商品预算", "Goods budget"), money(s->goods)};
    if (s->fee > 0)
        out << DetailRowValue{localizedPick("发布服务费 ", "Service fee ") + m_category->feePercent + QStringLiteral("%"),
                              money(s->fee)};
    return out;
}

QString RewardTermsPageState::totalText() const
{
    const std::optional<errand::FundsSummary> s = summary();
    return s ? formatAmount(formatCents(s->total), s->currency, bootValue()->currencies) : QString();
}

std::optional<WalletCurrency> RewardTermsPageState::walletCurrency() const
{
    // As with the start data, a wallet in error counts as absent, so an outdated balance is not
    // shown.
    if (!m_wallet.hasValue() || m_wallet.hasError())
        return std::nullopt;
    const WalletCurrency *c = m_wallet.value().currency(summaryCurrency());
    return c ? std::optional<WalletCurrency>(*c) : std::nullopt;
}

bool RewardTermsPageState::showBalance() const
{
    return summary() && walletCurrency();
}

QString RewardTermsPageState::balanceText() const
{
    const std::optional<WalletCurrency> c = walletCurrency();
    const ErrandBoot *boot = bootValue();
    return c && boot ? formatAmount(c->balance, c->code, boot->currencies) : QString();
}

bool RewardTermsPageState::balanceShort() const
{
    const std::optional<WalletCurrency> c = walletCurrency();
    const std::optional<errand::FundsSummary> s = summary();
    // A balance equal to the total is enough. While the wallet or the summary is unknown the
    // answer is false, so no shortage is claimed without figures. publish() does not consult this.
    return c && s && parseCents(c->balance) < s->total;
}

void RewardTermsPageState::chooseCategory(qint64 id)
{
    const ErrandBoot *boot = bootValue();
    const ErrandCategory *category = boot ? boot->category(id) : nullptr;
    if (!category)
        return;
    // Stored as a copy, so the chosen category stays valid when a refresh replaces the start data
    // it came from.
    m_category = *category;
    // Only the first choice sets a deadline. A later one keeps the date the user already has but
    // clears the quick mark, since the offers of the new category may differ.
    if (!m_deadline.isValid()) {
        const qint64 seconds = online() ? kDefaultOnlineSeconds : kDefaultOfflineSeconds;
        m_quickDeadline = seconds;
        m_deadline = QDateTime::fromMSecsSinceEpoch(nowMs() + seconds * 1000);
    } else {
        m_quickDeadline.reset();
    }
    emit changed();
}

void RewardTermsPageState::changeCategory()
{
    // Only the category goes, which brings back the selection step. Amounts, address, phone and
    // deadline stay, so switching category costs no typing.
    m_category.reset();
    emit changed();
}

void RewardTermsPageState::chooseCurrency(const QString &code)
{
    m_currency = code;
    emit changed();
}

void RewardTermsPageState::chooseQuickDeadline(int seconds)
{
    m_quickDeadline = seconds;
    // Widened before multiplying, because the milliseconds can exceed a 32-bit int: thirty days
    // are 2592000 seconds, or 2592000000 milliseconds.
    m_deadline = QDateTime::fromMSecsSinceEpoch(nowMs() + qint64(seconds) * 1000);
    emit changed();
}

void RewardTermsPageState::pickDeadline()
{
    (void)pickDeadlineNow();
}

QCoro::Task<> RewardTermsPageState::pickDeadlineNow()
{
    QPointer<RewardTermsPageState> self(this);
    Prompts *prompts = ViewContext::of(*this).prompts();
    if (!prompts)
        co_return;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs());
    const QDateTime initial = m_deadline.isValid() ? m_deadline : now.addSecs(kDefaultOfflineSeconds);
    // The range runs from today to 30 days ahead. It limits the day only, so an hour already past
    // can still be picked for today; publish() catches that.
    auto pickingDay = prompts->pickDate({initial.date(), now.date(), now.addSecs(kPickerDays * 86400).date()});
    const std::optional<QDate> day = co_await std::move(pickingDay);
    // The page may be gone once the picker closes. self is tested before mounted(), and the lines
    // after each wait go through self for that reason.
    if (!day || !self || !self->mounted())
        co_return;
    auto pickingTime = prompts->pickTime({QTime(initial.time().hour(), initial.time().minute())});
    const std::optional<QTime> time = co_await std::move(pickingTime);
    if (!time || !self || !self->mounted())
        co_return;
    // Members change only after both pickers have answered, so cancelling the time leaves the
    // former deadline and its quick mark untouched.
    self->m_quickDeadline.reset();
    self->m_deadline = QDateTime(*day, QTime(time->hour(), time->minute()));
    emit self->changed();
}

void RewardTermsPageState::fromAddresses()
{
    (void)fromAddressesNow();
}

QCoro::Task<> RewardTermsPageState::fromAddressesNow()
{
    if (!m_pickAddress)
        co_return;
    QPointer<RewardTermsPageState> self(this);
    auto picking = m_pickAddress(ViewContext::of(*this));
    const std::optional<Address> picked = co_await std::move(picking);
    if (!picked || !self || !self->mounted())
        co_return;
    const QString bound = self->m_boot.cityCode();
    // Equal codes are not enough when both are empty: an address or an account without a city is
    // refused, since a match could not be shown.
    if (picked->cityCode.isEmpty() || bound.isEmpty() || picked->cityCode != bound) {
        self->toast(localizedPick("请选择绑定城市内的地址", "Choose an address in your bound city"));
        co_return;
    }
    // Goes through the setters so that the length limits also hold for a saved address.
    self->setAddress(picked->address);
    self->setPhone(picked->phone);
}

void RewardTermsPageState::topUp()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("deposit"),
                        {{QStringLiteral("currencyCode"), summaryCurrency()}});
}

void RewardTermsPageState::retryBoot()
{
    invalidate(errandBootProvider);
}

void RewardTermsPageState::toast(const QString &text) const
{
    // ViewContext::of() takes a non-const reference, hence the cast. It lets this method stay
    // const without changing any member here.
    if (Prompts *prompts = ViewContext::of(const_cast<RewardTermsPageState &>(*this)).prompts())
        prompts->toast(text);
}

void RewardTermsPageState::publish()
{
    // The checks run from top to bottom and stop at the first failure, so the user gets one
    // message at a time. Address and phone are required only for offline tasks.
    if (!m_category || !bootValue())
        return;
    if (!online() && m_address.trimmed().isEmpty())
        return toast(localizedPick("请选择城市并填写区域和详细地址", "Choose the city and enter the area and address"));
    // Said to the poster: the runner is the one who sees the number.
    if (!online() && m_phone.trimmed().isEmpty())
        return toast(localizedPick("请填写联系电话，接单人接单后可见",
                                   "Enter a phone number; the runner sees it after taking the task"));
    if (parseCents(m_reward) <= 0)
        return toast(localizedPick("请填写赏金", "Enter the reward"));
    // Checked here against the present time because the page may stay open for long. A one-hour
    // offer chosen 31 minutes ago has 29 minutes left and is refused.
    if (!m_deadline.isValid() || m_deadline.toMSecsSinceEpoch() < nowMs() + kMinimumLeadSeconds * 1000)
        return toast(localizedPick("截止时间至少在半小时以后", "The deadline must be at least 30 minutes away"));
    if (!m_agreed)
        return toast(localizedPick("请先阅读并同意任务规则", "Read and accept the task rules first"));
    *m_answer = termsMap();
    // Emitted only after the box is filled, since the opener reads it as soon as the page has
    // ended.
    emit closeRequested();
}

Json RewardTermsPageState::termsMap() const
{
    Json map = Json::object();
    const std::optional<errand::FundsSummary> s = summary();
    // Without a category or start data the result is an empty object, not a partly filled one.
    if (!m_category || !s)
        return map;
    map["category_id"] = m_category->id;
    // An address typed before switching to an online category is sent as empty text. The phone
    // below is sent for both kinds.
    map["address"] = online() ? std::string() : m_address.trimmed().toStdString();
    map["contact_phone"] = m_phone.trimmed().toStdString();
    map["deadline_at"] = m_deadline.toMSecsSinceEpoch() / 1000;
    map["reward"] = m_reward.trimmed().toStdString();
    map["currency"] = s->currency.toStdString();
    // The same total that totalText() shows, with goods and fee included, so the receiver can
    // compare it with its own figure.
    map["expected_hold"] = formatCents(s->total).toStdString();
    // The key is omitted, not sent empty, when the category takes no goods or nothing was entered.
    if (m_category->allowGoods && !m_goods.trimmed().isEmpty())
        map["goods_budget"] = m_goods.trimmed().toStdString();
    return map;
}

QCoro::Task<std::optional<Json>> openRewardTermsPage(ViewContext context, ProviderContainer &container,
                                                      CommunityBoot boot, std::optional<Json> initial)
{
    // The page is looked up by name. An unregistered name ends the call with no answer before any
    // state is created.
    std::optional<PageContent> page = namedPage(QStringLiteral("reward-terms"));
    if (!page)
        co_return std::nullopt;
    // Owned jointly by this coroutine and the page state, so the answer can still be read if the
    // state is destroyed with the page. Leaving without publishing keeps it empty, and the caller
    // receives nullopt.
    auto answer = std::make_shared<std::optional<Json>>();
    auto *state = new RewardTermsPageState(container, std::move(boot), std::move(initial), answer);
    page->properties.insert(QStringLiteral("pageState"), QVariant::fromValue(static_cast<QObject *>(state)));
    PageRequest request{page->page, std::move(page->properties), state};
    auto pushing = pushPage(std::move(context), std::move(request));
    co_await std::move(pushing);
    co_return *answer;
}

} // namespace velmora
