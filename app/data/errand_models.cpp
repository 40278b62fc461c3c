/*
 * Turns decoded JSON answers into plain value structs. Most readers first pass the value through
 * errandObject, which throws for a non-object, and then pick fields by key with small helpers;
 * nested lists and objects go to the fromJson of their own type. Plain fields are read leniently,
 * while the deposit readers refuse a few keys of the wrong type. Amounts stay text, and
 * errandAboveZero answers the one numeric question asked of them without converting. No state is
 * kept between calls, so a result depends only on the argument.
 */
#include "data/errand_models.h"

#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "data/format_failure.h"
#include "data/json_fields.h"

namespace velmora {

namespace {

// Returns the very reference it was given, so the result must not outlive the argument. An array,
// a text or null throws here, before a field is looked up.
const Json &errandObject(const Json &value)
{
    if (!value.is_object())
        throwFormatError("Expected a JSON object");
    return value;
}

std::int64_t errandInt(const Json &map, const char *key)
{
    return jsonInt(jsonField(map, key));
}

// Keeps "not sent" apart from an empty text: absent or null gives nullopt, while "" is a value.
std::optional<QString> errandTextOrNone(const Json &map, const char *key)
{
    const Json &v = jsonField(map, key);
    if (v.is_null())
        return std::nullopt;
    return jsonText(v);
}

bool errandFlag(const Json &map, const char *key)
{
    const Json &v = jsonField(map, key);
    // Only a JSON true counts; 1, "true" and null give false. The type test must come first,
    // because get<bool>() throws on another type.
    return v.is_boolean() && v.get<bool>();
}

QStringList errandTexts(const Json &map, const char *key)
{
    QStringList out;
    const Json &v = jsonField(map, key);
    // Anything but an array gives an empty list. Elements keep their order and none is filtered
    // out.
    if (v.is_array())
        for (const Json &e : v)
            out << jsonText(e);
    return out;
}

template <typename T> std::vector<T> errandObjects(const Json &map, const char *key)
{
    std::vector<T> out;
    // An exception from one element leaves the loop, so a single bad entry fails the whole list
    // instead of being dropped.
    for (const Json &e : jsonMapIterable(jsonField(map, key)))
        out.push_back(T::fromJson(e));
    return out;
}

// The strict keys of top-up orders and accounts: absent or null, or of the one JSON type.
const Json *errandStrictText(const Json &map, const char *key)
{
    const Json &v = jsonField(map, key);
    if (v.is_null())
        return nullptr;
    if (!v.is_string())
        throwFormatError("Expected a JSON text");
    // Points into the map, so it is valid only while that JSON lives.
    return &v;
}

// Nullopt lets the caller choose a default. A value such as 1 throws here, where errandFlag would
// quietly read it as false.
std::optional<bool> errandStrictFlag(const Json &map, const char *key)
{
    const Json &v = jsonField(map, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_boolean())
        throwFormatError("Expected a JSON boolean");
    return v.get<bool>();
}

// Compares with ASCII digits because QChar::isDigit also accepts the digits of other scripts.
bool errandDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether a decimal number text (sign, digits, point, exponent) is above zero, without
// floating point: positive when it has no minus sign and a non-zero mantissa digit.
bool errandAboveZero(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negative = t[i++] == QLatin1Char('-');
    bool digits = false, nonZero = false, dot = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (errandDigit(c)) {
            digits = true;
            nonZero = nonZero || c != QLatin1Char('0');
        } else if (c == QLatin1Char('.') && !dot) {
            dot = true;
        } else {
            // Ends the mantissa at the first character that is neither a digit nor the first
            // point. What stands there is judged below.
            break;
        }
    }
    // A lone sign, a lone point or a blank text has no digit and is not a number.
    if (!digits)
        return false;
    if (i < t.size()) {
        // Only an exponent may follow the mantissa: "1.2.3" stops at its second point and "12 USD"
        // at the blank, and both give false.
        if (t[i] != QLatin1Char('e') && t[i] != QLatin1Char('E'))
            return false;
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
        const qsizetype start = i;
        while (i < t.size() && errandDigit(t[i]))
            ++i;
        // The exponent needs a digit and must reach the end, so "5e" and "5e2x" are refused. Its
        // value is not used, since a power of ten cannot turn zero into something else or the
        // reverse.
        if (i == start || i != t.size())
            return false;
    }
    // For example "0.50" and "1e-3" give true, while "0.00", "0e9" and "-3" give false.
    return nonZero && !negative;
}

} // namespace

ErrandPerson ErrandPerson::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    const Json &rating = jsonField(map, "rating");
    // The braces fill the members by position, so this list must follow the declaration order;
    // swapping name and avatar would still compile. A rating sent as the text "4.5" gives nullopt,
    // which keeps "no rating" apart from a rating of 0.
    return {errandInt(map, "id"),
            textAt(map, "name"),
            textAt(map, "avatar"),
            errandInt(map, "done"),
            rating.is_number() ? std::optional<double>(rating.get<double>()) : std::nullopt,
            errandInt(map, "reviews")};
}

ErrandPeople readPeople(const Json &value)
{
    ErrandPeople out;
    // Missing people are no error: null or an array gives an empty map.
    if (!value.is_object())
        return out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it->is_object())
            continue;
        bool ok = false;
        // The conversion succeeds only for a whole number in range: " 42 " gives key 42, while
        // "abc" fails and the member's own id is used.
        const std::int64_t parsed = toQString(it.key()).trimmed().toLongLong(&ok);
        const std::int64_t key = ok ? parsed : errandInt(*it, "id");
        out.insert_or_assign(key, ErrandPerson::fromJson(*it));
    }
    return out;
}

ErrandReviewInfo ErrandReviewInfo::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    return {textAt(map, "role"), errandInt(map, "rating"), textAt(map, "content")};
}

std::optional<ErrandDisputeInfo> ErrandDisputeInfo::fromJson(const Json &map)
{
    // ErrandTask::fromJson passes its "dispute" field here unchecked and relies on this test for
    // tasks that have none.
    if (!map.is_object())
        return std::nullopt;
    return ErrandDisputeInfo{textAt(map, "state"),
                             textAt(map, "publisher_statement"),
                             textAt(map, "runner_statement"),
                             errandTextOrNone(map, "runner_reward"),
                             errandTextOrNone(map, "runner_goods"),
                             textAt(map, "resolution")};
}

ErrandTask ErrandTask::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    ErrandTask t;
    t.id = errandInt(map, "id");
    t.categoryId = errandInt(map, "category_id");
    t.kind = textAt(map, "kind");
    t.sourceModule = textAt(map, "source_module");
    t.title = textAt(map, "title");
    t.content = textAt(map, "content");
    t.city = textAt(map, "city");
    t.district = textAt(map, "district");
    t.currency = textAt(map, "currency");
    t.reward = textAt(map, "reward");
    t.goodsBudget = textAt(map, "goods_budget");
    t.state = textAt(map, "state");
    t.deadlineAt = errandInt(map, "deadline_at");
    t.createdAt = errandInt(map, "created_at");
    t.publisherId = errandInt(map, "publisher_id");
    t.runnerId = intOrNull(jsonField(map, "runner_id"));
    t.role = textAt(map, "role");
    t.files = errandObjects<ErrandFileRef>(map, "files");
    // A task without people still loads, with an empty map.
    t.people = readPeople(jsonField(map, "people"));
    t.actions = errandTexts(map, "actions");
    t.autoConfirmAt = intOrNull(jsonField(map, "auto_confirm_at"));
    t.cancelReason = textAt(map, "cancel_reason");
    t.address = textAt(map, "address");
    t.contactPhone = textAt(map, "contact_phone");
    t.runnerPhone = textAt(map, "runner_phone");
    t.deliveryNote = textAt(map, "delivery_note");
    // From here to the commission the amounts are optional, so a caller can tell one the service
    // left out from one it sent as "0".
    t.goodsCost = errandTextOrNone(map, "goods_cost");
    t.fee = errandTextOrNone(map, "fee");
    t.hold = errandTextOrNone(map, "hold");
    t.paidReward = errandTextOrNone(map, "paid_reward");
    t.paidGoods = errandTextOrNone(map, "paid_goods");
    t.commission = errandTextOrNone(map, "commission");
    t.dispute = ErrandDisputeInfo::fromJson(jsonField(map, "dispute"));
    t.reviews = errandObjects<ErrandReviewInfo>(map, "reviews");
    return t;
}

bool ErrandTask::isOnline() const
{
    // The comparison is exact and case-sensitive; an empty kind counts as not online.
    return kind == QLatin1String("online");
}

bool ErrandTask::hasGoods() const
{
    return errandAboveZero(goodsBudget);
}

TaskPage TaskPage::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    // The page has a people map of its own beside the one in each task. Both are kept as sent and
    // nothing is merged.
    return {errandObjects<ErrandTask>(map, "list"), readPeople(jsonField(map, "people")),
            errandInt(map, "next_before")};
}

ErrandCategory ErrandCategory::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    // Filled by position: several neighbours share a type, so a changed order here or in the
    // struct would compile and mix up their values.
    return {errandInt(map, "id"),
            textAt(map, "title"),
            textAt(map, "kind"),
            textAt(map, "icon"),
            textAt(map, "hint"),
            textAt(map, "fee_percent"),
            errandInt(map, "min_reward"),
            errandInt(map, "max_reward"),
            errandFlag(map, "requires_verified"),
            errandFlag(map, "allow_goods")};
}

ErrandBoot ErrandBoot::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    ErrandBoot b;
    b.categories = errandObjects<ErrandCategory>(map, "categories");
    b.currencies = errandObjects<ErrandCurrency>(map, "currencies");
    b.defaultCurrency = textAt(map, "default_currency");
    const std::int64_t chunk = errandInt(map, "chunk_bytes");
    // Uploads advance by this size, so it must be at least 1: 0 or -5 becomes 262144, while 65536
    // is kept.
    b.chunkBytes = chunk < 1 ? kDefaultChunkBytes : chunk;
    b.fileBytes = errandInt(map, "file_bytes");
    b.filesPerStage = errandInt(map, "files_per_stage");
    b.rules = errandTexts(map, "rules");
    return b;
}

// The pointer leads into this object's categories and dies with them or when the vector changes.
// With duplicate ids the first entry wins; an unknown id gives nullptr.
const ErrandCategory *ErrandBoot::category(std::int64_t id) const
{
    for (const ErrandCategory &c : categories)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Searches like category(), with the same lifetime for the pointer. Codes must match in case too.
const ErrandCurrency *ErrandBoot::currency(const QString &code) const
{
    for (const ErrandCurrency &c : currencies)
        if (c.code == code)
            return &c;
    return nullptr;
}

VerifyStatus VerifyStatus::fromJson(const Json &map)
{
    // The empty braces keep the member defaults, so a wallet overview without "verify" reads as
    // not approved instead of failing.
    if (!map.is_object())
        return {};
    const Json &state = jsonField(map, "state");
    VerifyStatus s;
    // "none" is the reader's default for a missing state.
    if (!state.is_null())
        s.state = jsonText(state);
    s.realName = textAt(map, "real_name");
    s.note = textAt(map, "note");
    return s;
}

WalletCurrency WalletCurrency::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    // Filled by position, like ErrandCategory; the three balances are neighbours of one type, so
    // the order matters.
    return {textAt(map, "code"),
            textAt(map, "title"),
            textAt(map, "balance"),
            textAt(map, "withdrawable"),
            textAt(map, "frozen"),
            errandFlag(map, "can_deposit"),
            errandFlag(map, "can_withdraw"),
            textAt(map, "withdraw_min"),
            textAt(map, "withdraw_fee_percent"),
            textAt(map, "withdraw_fee_fixed")};
}

WalletOverview WalletOverview::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    return {errandObjects<WalletCurrency>(map, "currencies"), errandFlag(map, "has_pay_password"),
            VerifyStatus::fromJson(jsonField(map, "verify"))};
}

// The result points into this overview, so a caller must not keep it after the overview is
// replaced. Nullptr means the wallet has no such currency.
const WalletCurrency *WalletOverview::currency(const QString &code) const
{
    for (const WalletCurrency &c : currencies)
        if (c.code == code)
            return &c;
    return nullptr;
}

DepositAccount DepositAccount::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    DepositAccount a;
    a.id = errandInt(map, "id");
    a.title = textAt(map, "title");
    a.accountName = textAt(map, "account_name");
    a.accountNo = textAt(map, "account_no");
    a.bankName = textAt(map, "bank_name");
    a.bankBranch = textAt(map, "bank_branch");
    a.remark = textAt(map, "remark");
    a.qr = textAt(map, "qr");
    a.min = textAt(map, "min");
    a.max = textAt(map, "max");
    a.autoReceipt = errandFlag(map, "auto_receipt");
    // An explicit false wins even when auto_receipt is true; only an absent or null key takes over
    // autoReceipt, which therefore has to be read first.
    a.receiptEnabled = errandStrictFlag(map, "receipt_enabled").value_or(a.autoReceipt);
    a.receiptOnly = errandFlag(map, "receipt_only");
    a.receiptHint = textAt(map, "receipt_hint");
    a.receiptProvider = textAt(map, "receipt_provider");
    return a;
}

DepositPurchase DepositPurchase::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    DepositPurchase p;
    p.id = errandInt(map, "id");
    p.accountId = errandInt(map, "account_id");
    // Stays nullopt when the key is absent or null; an empty text from the service is kept as a
    // value.
    if (const Json *c = errandStrictText(map, "currency"))
        p.currency = toQString(c->get<std::string>());
    if (const Json *q = errandStrictText(map, "qr"))
        p.qr = toQString(q->get<std::string>());
    p.amount = textAt(map, "amount");
    const Json *credit = errandStrictText(map, "credit_amount");
    // Without a credit amount the paid amount stands in: "100.00" alone gives "100.00" for both.
    // The amount must be read before this line.
    p.creditAmount = credit ? toQString(credit->get<std::string>()) : p.amount;
    const Json &discount = jsonField(map, "discount_amount");
    p.discountAmount = discount.is_null() ? QStringLiteral("0.00") : jsonText(discount);
    const Json &personal = jsonField(map, "personal");
    // The reverse of errandFlag: personal stays true unless the service sends a JSON false, so a
    // missing key, null or 0 leaves it true.
    p.personal = !(personal.is_boolean() && !personal.get<bool>());
    p.manualConfirmation = errandFlag(map, "manual_confirmation");
    p.state = textAt(map, "state");
    const std::optional<bool> canClose = errandStrictFlag(map, "can_close");
    // The service's own answer decides, even against the state. Without it, a "pending" or
    // "expired" order can be closed and one in another state cannot, so the state has to be read
    // first.
    p.canClose = canClose.value_or(p.state == QLatin1String("pending") || p.state == QLatin1String("expired"));
    p.expiresAt = errandInt(map, "expires_at");
    p.needsReview = errandFlag(map, "needs_review");
    return p;
}

LedgerEntry LedgerEntry::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    const Json &direction = jsonField(map, "direction");
    // Only the exact text "credit" sets the flag; a missing or unknown direction gives false. The
    // type test guards get, which throws on a non-text.
    return {textAt(map, "label"),
            direction.is_string() && direction.get<std::string>() == "credit",
            textAt(map, "amount"),
            textAt(map, "balance"),
            textAt(map, "note"),
            errandInt(map, "created_at")};
}

// Serves both deposits and withdrawals, so a change to these keys affects both lists as well as
// the answers to a new deposit or withdrawal.
MoneyRecord MoneyRecord::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    return {errandInt(map, "id"),          textAt(map, "currency"), textAt(map, "amount"),
            textAt(map, "fee"),        textAt(map, "status"),   textAt(map, "account"),
            textAt(map, "note"),       errandInt(map, "created_at"), errandFlag(map, "purchase")};
}

WithdrawBank WithdrawBank::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    return {errandInt(map, "id"), textAt(map, "title"), textAt(map, "min"), textAt(map, "max")};
}

ErrandFileAccess ErrandFileAccess::fromJson(const Json &data)
{
    const Json &url = jsonField(data, "url");
    const Json &size = jsonField(data, "size");
    const Json &sha = jsonField(data, "sha256");
    const std::optional<std::int64_t> bytes = jsonInteger(size);
    // All three are checked before the result is built; name and mime are not checked. The failure
    // is an ApiException, unlike the format errors of the other readers, so a handler for failed
    // calls sees it too.
    if (!url.is_string() || !bytes || !sha.is_string())
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("File access is incomplete"));
    return {toQString(url.get<std::string>()), *bytes, toQString(sha.get<std::string>()),
            textAt(data, "name"), textAt(data, "mime")};
}

} // namespace velmora

namespace velmora {

// A non-object throws, so one bad entry among the currencies fails the whole ErrandBoot.
ErrandCurrency ErrandCurrency::fromJson(const Json &value)
{
    const Json &map = errandObject(value);
    return {textAt(map, "code"), textAt(map, "title"), textAt(map, "symbol")};
}

} // namespace velmora
