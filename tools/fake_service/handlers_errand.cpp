/*
 * Plays the errand board and the member wallet of the service: reward tasks, file uploads,
 * identity verification, top-ups, withdrawals and the pay password. The state sits in one
 * FakeErrands object per service; registerErrandHandlers binds the operations, whose handlers read
 * and change that object directly. Money is reckoned in whole cents and stored in tasks, orders
 * and records as text. Publishing a task freezes the publisher's money while the balance stays
 * put; confirming the task books it from one wallet to the other. Refusals are thrown as
 * FakeError, and the expiry of an order is worked out when it is read, with no timer.
 */
#include "handlers_errand.h"

#include "core/format/money.h"
#include "fake_auth.h"
#include "fake_realtime.h"
#include "fake_service.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>
#include <algorithm>

namespace velmora::fake {

namespace {

// 20 MiB, the same figure as file_bytes in the bootstrap below. The client is told the one and the
// upload handler enforces the other, so they have to change together.
constexpr std::int64_t kFileBytes = 20971520;
constexpr int kPageSize = 10;
// The wallet's lists: records and ledger lines.
constexpr int kWalletPageSize = 20;

// Starting value of the bootstrap member. Category rules and currency titles are looked up in that
// member at each use, so data put there later takes effect at the next request.
Json defaultBootstrap()
{
    return parseJson(QByteArrayLiteral(R"({
        "categories": [
            {"id": 1, "title": "跑腿代办", "kind": "offline", "icon": "package", "hint": "取快递、代买、送东西",
             "fee_percent": "5", "min_reward": 1, "max_reward": 500, "requires_verified": false, "allow_goods": true},
            {"id": 2, "title": "宠物照看", "kind": "offline", "icon": "pets", "hint": "遛狗、喂猫、上门照看",
             "fee_percent": "5", "min_reward": 10, "max_reward": 800, "requires_verified": true, "allow_goods": false},
            {"id": 11, "title": "设计制图", "kind": "online", "icon": "design", "hint": "海报、图标、排版",
             "fee_percent": "5", "min_reward": 20, "max_reward": 5000, "requires_verified": false, "allow_goods": false},
            {"id": 12, "title": "翻译校对", "kind": "online", "icon": "translate", "hint": "中英互译、润色",
             "fee_percent": "5", "min_reward": 10, "max_reward": 3000, "requires_verified": false, "allow_goods": false}
        ],
        "currencies": [
            {"code": "CNY", "title": "人民币", "symbol": "¥"},
            {"code": "QQD", "title": "雀雀豆", "symbol": "豆"}
        ],
        "default_currency": "CNY",
        "chunk_bytes": 65536,
        "file_bytes": 20971520,
        "files_per_stage": 9,
        "rules": ["赏金在发布时冻结，确认完成后付给接单人。", "接单后不能随意放弃；有争议时由平台裁定。",
                  "禁止发布违法、危险或侵犯他人隐私的任务。"]
    })"));
}

// A field of another type counts as missing: the number 5 gives an empty text, not "5". The
// callers' checks for empty text therefore cover absent and mistyped fields alike. Queries are
// read through it as well as bodies.
QString bodyText(const Json &body, const char *key)
{
    const Json &v = jsonField(body, key);
    return v.is_string() ? toQString(v.get<std::string>()) : QString();
}

// Keeps a missing field apart from 0, which the upload handler needs: offset 0 is a valid first
// chunk, no offset is an error. Texts and fractions give nullopt too.
std::optional<std::int64_t> bodyInt(const Json &body, const char *key)
{
    const Json &v = jsonField(body, key);
    if (!v.is_number_integer())
        return std::nullopt;
    return v.get<std::int64_t>();
}

// Maps currency code to title for walletAnswer, which has only the codes at hand.
Json currencyTitles(const FakeErrands &errands)
{
    Json titles = Json::object();
    for (const Json &c : jsonMaps(jsonField(errands.bootstrap, "currencies")))
        titles[jsonText(jsonField(c, "code")).toStdString()] = jsonField(c, "title");
    return titles;
}

// Newest first, cut at "before" (an id, 0 for the first page), ten to a page.
Json pageOf(const std::vector<Json> &items, std::int64_t before, const char *idKey = "id", int pageSize = kPageSize)
{
    // Relies on the items running from the highest id to the lowest. With ids 25 to 1 and ten to a
    // page, the first page is 25 to 16 with next_before 16, the second 15 to 6 with next_before 6,
    // and the last 5 to 1 with 0.
    Json list = Json::array();
    std::int64_t next = 0;
    for (const Json &item : items) {
        const std::int64_t id = jsonInt(jsonField(item, idKey));
        if (before > 0 && id >= before)
            continue;
        // Reached only when another item exists beyond a full page. A list that ends exactly at
        // the page size therefore answers 0, and the client isn't sent on to an empty page.
        if (int(list.size()) == pageSize) {
            next = jsonInt(jsonField(list.back(), idKey));
            break;
        }
        list.push_back(item);
    }
    Json data = Json::object();
    data["list"] = list;
    data["next_before"] = next;
    return data;
}

// Divides the "mine" lists: these four states are still running, and any other, such as completed
// or cancelled, belongs to the done scope. A new running state has to be added here, or its tasks
// land among the finished ones.
bool activeState(const QString &state)
{
    return state == QLatin1String("open") || state == QLatin1String("accepted") ||
           state == QLatin1String("delivered") || state == QLatin1String("disputed");
}

// The task as its viewer sees it: the viewer's part and what the viewer may do now; what
// only its parties see is left out for anybody else (unless a test asks to leak it).
Json taskFor(const Json &task, const QString &userId, bool leakPrivate = false)
{
    // Works on a copy, so the role, the actions and the removed fields never reach the stored
    // task. The actions list is also the permission check of the task operations, which makes this
    // function the place where the rules for who may do what are kept.
    Json t = task;
    const QString publisher = QString::number(jsonInt(jsonField(task, "publisher_id")));
    const auto runner = jsonField(task, "runner_id");
    const QString state = jsonText(jsonField(task, "state"));
    QString role;
    Json actions = Json::array();
    // Each side states its case in a dispute once.
    const auto stated = [&task](const char *side) {
        return !jsonText(jsonField(jsonField(task, "dispute"), side)).isEmpty();
    };
    // The publisher is tested first, so nobody is offered "accept" on a task of their own. A
    // runner who abandoned has no runner_id left on the task and falls through to the last branch
    // like any stranger.
    if (publisher == userId) {
        role = QStringLiteral("publisher");
        if (state == QLatin1String("open"))
            actions.push_back("cancel");
        if (state == QLatin1String("delivered"))
            actions = Json::array({"confirm", "dispute"});
        if (state == QLatin1String("disputed") && !stated("publisher_statement"))
            actions.push_back("dispute");
    } else if (runner.is_number_integer() && QString::number(runner.get<std::int64_t>()) == userId) {
        role = QStringLiteral("runner");
        if (state == QLatin1String("accepted"))
            actions = Json::array({"deliver", "abandon"});
        if (state == QLatin1String("disputed") && !stated("runner_statement"))
            actions.push_back("dispute");
    } else if (state == QLatin1String("open")) {
        actions.push_back("accept");
    }
    // One review per side.
    bool reviewed = false;
    for (const Json &review : jsonMaps(jsonField(task, "reviews")))
        reviewed = reviewed || jsonText(jsonField(review, "role")) == role;
    // The role is tested because a stranger has made no review either and would otherwise be
    // offered one on every completed task.
    if (state == QLatin1String("completed") && !role.isEmpty() && !reviewed)
        actions.push_back("review");
    t["role"] = role.toStdString();
    t["actions"] = actions;
    if (role.isEmpty() && !leakPrivate) {
        for (const char *key : {"address", "contact_phone", "runner_phone", "delivery_note", "goods_cost", "hold",
                                "fee", "paid_reward", "paid_goods", "commission", "dispute", "reviews"})
            t.erase(key);
        Json briefs = Json::array();
        // Outsiders keep the files that describe the task; those added by a delivery or a dispute
        // are dropped.
        for (const Json &file : jsonMaps(jsonField(task, "files")))
            if (jsonText(jsonField(file, "stage")) == QLatin1String("brief"))
                briefs.push_back(file);
        t["files"] = briefs;
    }
    return t;
}

Json peopleOf(FakeService &service, const std::vector<Json> &tasks)
{
    Json people = Json::object();
    for (const Json &task : tasks)
        for (const char *key : {"publisher_id", "runner_id"}) {
            // Somebody who appears in several tasks gets one entry, because the map is keyed by
            // id. A task nobody has taken has no integer runner_id and adds no runner.
            const Json &id = jsonField(task, key);
            if (!id.is_number_integer())
                continue;
            const QString userId = QString::number(id.get<std::int64_t>());
            // An account the service doesn't know still gets an entry, with an empty name. The
            // counts and the rating are the same fixed figures for everybody.
            const FakeAccounts::User *user = service.accounts().user(userId);
            people[userId.toStdString()] = {{"id", id},
                                            {"name", user ? user->name.toStdString() : std::string()},
                                            {"avatar", ""},
                                            {"done", 3},
                                            {"rating", 4.8},
                                            {"reviews", 2}};
        }
    return people;
}

// Tells only whether a pay password exists, never the password itself. The withdrawal minimum and
// the fee percentage written here repeat what withdraw() enforces in cents, so the two must be
// kept in step.
Json walletAnswer(FakeErrands &errands, const QString &userId)
{
    FakeErrands::Wallet &w = errands.wallet(userId);
    const Json titles = currencyTitles(errands);
    Json currencies = Json::array();
    for (const char *code : {"CNY", "QQD"}) {
        const std::int64_t balance = w.balances[code];
        const std::int64_t frozen = w.frozen[code];
        const bool cny = QLatin1String(code) == QLatin1String("CNY");
        // Frozen money is still part of the balance, so it is taken off for the withdrawable
        // amount: a balance of 100.00 with 30.00 frozen gives 70.00. The floor of 0 covers a
        // frozen sum above the balance. QQD shows 0, since it can't be withdrawn.
        currencies.push_back({{"code", code},
                              {"title", jsonField(titles, code)},
                              {"balance", formatCents(balance).toStdString()},
                              {"withdrawable", formatCents(cny ? std::max<std::int64_t>(balance - frozen, 0) : 0)
                                                   .toStdString()},
                              {"frozen", formatCents(frozen).toStdString()},
                              {"can_deposit", true},
                              {"can_withdraw", cny},
                              {"withdraw_min", cny ? "10.00" : "0.00"},
                              {"withdraw_fee_percent", cny ? "0.1" : "0"},
                              {"withdraw_fee_fixed", "0.00"}});
    }
    Json data = Json::object();
    data["currencies"] = currencies;
    data["has_pay_password"] = w.payPassword.has_value();
    data["verify"] = w.verify;
    return data;
}

// Gives lowercase digits. The upload handler compares the result as text with the client's sha256,
// so an uppercase digest would be refused.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Shared by serveAnnex, which registers the route, and the "file" operation, which hands the same
// path to the client.
const QString kAnnexPath = QStringLiteral("/_fake/errand/annex/");

std::int64_t nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// A money text of the request: an exact amount with at most two decimals, above zero.
std::int64_t requestCents(const Json &body, const char *key)
{
    // An amount finer than a cent is refused, not rounded, and so are zero and negative ones:
    // "12.34" is 1234, while "12.345" and "0" are errors.
    const std::optional<std::int64_t> cents = minorUnits(bodyText(body, key), 2);
    if (!cents || *cents <= 0)
        throw FakeError(QStringLiteral("AMOUNT_INVALID"), QStringLiteral("金额不正确"), 400);
    return *cents;
}

// A limit text of the service data; "" (no limit) gives the fallback.
std::int64_t limitCents(const Json &item, const char *key, std::int64_t fallback)
{
    // Callers pass the fallback that leaves the limit without effect: 0 or 1 for a minimum,
    // INT64_MAX for a maximum.
    const QString text = jsonText(jsonField(item, key));
    return text.isEmpty() ? fallback : parseCents(text);
}

// One line of the user's ledger, newest first, with the balance after it.
void book(FakeErrands &errands, FakeErrands::Wallet &w, const QString &currency, std::int64_t cents,
          const char *label, const QString &note)
{
    // The balance moves first, so the line records the value after it. The amount is stored
    // without its sign, which direction carries: -2500 cents on a balance of 10000 becomes a debit
    // of "25.00" with balance "75.00". Inserting at the front keeps the order pageOf needs.
    std::int64_t &balance = w.balances[currency];
    balance += cents;
    w.ledger.insert(w.ledger.begin(), Json{{"id", errands.nextLedgerId++},
                                           {"currency", currency.toStdString()},
                                           {"label", label},
                                           {"direction", cents >= 0 ? "credit" : "debit"},
                                           {"amount", formatCents(cents < 0 ? -cents : cents).toStdString()},
                                           {"balance", formatCents(balance).toStdString()},
                                           {"note", note.toStdString()},
                                           {"created_at", nowSeconds()}});
}

// Never returns null; an unknown id is thrown as a 404. The pointer leads into errands.tasks, so
// don't keep it across openRewardTask, which inserts at the front of that list.
Json *taskById(FakeErrands &errands, std::int64_t id)
{
    for (Json &task : errands.tasks)
        if (jsonInt(jsonField(task, "id")) == id)
            return &task;
    throw FakeError(QStringLiteral("ERRAND_NOT_FOUND"), QStringLiteral("任务不存在"), 404);
}

// What a task holds of the publisher's money: the reward and the goods budget.
std::int64_t heldCents(const Json &task)
{
    return parseCents(jsonText(jsonField(task, "reward"))) + parseCents(jsonText(jsonField(task, "goods_budget")));
}

void releaseHold(FakeErrands::Wallet &publisher, const Json &task)
{
    std::int64_t &frozen = publisher.frozen[jsonText(jsonField(task, "currency"))];
    // Clamped because loaded demo data gives frozen sums and tasks separately, and the two needn't
    // agree.
    frozen = std::max<std::int64_t>(frozen - heldCents(task), 0);
}

// Turns the annex ids of a request into the file entries a task stores, marked with the stage they
// belong to. Files are optional, so anything but an array gives an empty list. One id that is
// unknown or was uploaded by somebody else refuses the whole request, which is why runTaskAction
// calls this before it changes the task.
Json fileRefs(FakeErrands &errands, const QString &userId, const Json &ids, const char *stage)
{
    Json refs = Json::array();
    if (!ids.is_array())
        return refs;
    for (const Json &id : ids) {
        const auto it = id.is_number_integer() ? errands.annexes.find(id.get<std::int64_t>()) : errands.annexes.end();
        if (it == errands.annexes.end() || it->second.userId != userId)
            throw FakeError(QStringLiteral("ERRAND_FILE_NOT_FOUND"), QStringLiteral("附件不存在"), 400);
        const FakeErrands::Annex &a = it->second;
        refs.push_back({{"id", a.id}, {"stage", stage}, {"kind", a.kind.toStdString()},
                        {"name", a.name.toStdString()}, {"size", a.bytes.size()}});
    }
    return refs;
}

void appendFiles(Json &task, const Json &refs)
{
    // Starts from the files already there, so the brief files stay in the list when a delivery or
    // a dispute adds its own.
    Json files = jsonField(task, "files").is_array() ? jsonField(task, "files") : Json::array();
    for (const Json &ref : refs)
        files.push_back(ref);
    task["files"] = files;
}

// The task action after its checks: the viewer may take it now (the task's "actions").
void runTaskAction(FakeErrands &errands, Json &task, const QString &action, const FakeRequest &r)
{
    // The state isn't checked again in here: the caller must have found the action in the list
    // taskFor gives this user. Within each branch the refusals come before the first write to the
    // task, so a refused action leaves it as it was. Keep that order when adding a check.
    const std::int64_t user = r.userId.toLongLong();
    const QString currency = jsonText(jsonField(task, "currency"));
    FakeErrands::Wallet &publisher = errands.wallet(QString::number(jsonInt(jsonField(task, "publisher_id"))));
    if (action == QLatin1String("accept")) {
        const std::int64_t category = jsonInt(jsonField(task, "category_id"));
        // A task of another module, or of a category that asks for it, needs a verified runner.
        bool needsVerified = !jsonText(jsonField(task, "source_module")).isEmpty();
        // The category's flag is looked up in the bootstrap now, not copied into the task, so
        // changing it also affects tasks that are already published.
        for (const Json &c : jsonMaps(jsonField(errands.bootstrap, "categories")))
            if (jsonInt(jsonField(c, "id")) == category && jsonField(c, "requires_verified") == Json(true))
                needsVerified = true;
        if (needsVerified && jsonText(jsonField(errands.wallet(r.userId).verify, "state")) != QLatin1String("approved"))
            throw FakeError(QStringLiteral("ERRAND_VERIFY_REQUIRED"), QStringLiteral("接这类任务需要先实名认证"), 403);
        // Online work needs no meeting, so a phone number is asked for only when the kind is
        // something else. Blanks alone don't count as a number.
        if (jsonText(jsonField(task, "kind")) != QLatin1String("online") && bodyText(r.body, "phone").trimmed().isEmpty())
            throw FakeError(QStringLiteral("ERRAND_PHONE_REQUIRED"), QStringLiteral("请填写联系电话"), 400);
        task["state"] = "accepted";
        task["runner_id"] = user;
        task["runner_phone"] = bodyText(r.body, "phone").toStdString();
    } else if (action == QLatin1String("abandon")) {
        // Back to the state before "accept". With runner_id gone, taskFor treats the former runner
        // as a stranger, and the task can be taken again by anyone but its publisher.
        task["state"] = "open";
        for (const char *key : {"runner_id", "runner_phone"})
            task.erase(key);
    } else if (action == QLatin1String("cancel")) {
        task["state"] = "cancelled";
        task["cancel_reason"] = bodyText(r.body, "reason").toStdString();
        releaseHold(publisher, task);
        task["hold"] = "0.00";
    } else if (action == QLatin1String("deliver")) {
        // Resolved before the cost is checked and before the task changes, because an unknown file
        // id throws.
        const Json refs = fileRefs(errands, r.userId, jsonField(r.body, "files"), "delivery");
        // The cost is optional; without it the task's goods_cost isn't touched. Zero is allowed,
        // and the budget is the upper limit: with a budget of "30.00", "24.50" is stored and
        // "30.01" is refused.
        if (jsonField(r.body, "goods_cost").is_string()) {
            const std::optional<std::int64_t> cost = minorUnits(bodyText(r.body, "goods_cost"), 2);
            if (!cost || *cost < 0 || *cost > parseCents(jsonText(jsonField(task, "goods_budget"))))
                throw FakeError(QStringLiteral("ERRAND_GOODS_COST_INVALID"), QStringLiteral("商品费不能超过预算"), 400);
            task["goods_cost"] = formatCents(*cost).toStdString();
        }
        task["state"] = "delivered";
        task["delivery_note"] = bodyText(r.body, "note").toStdString();
        // Three days from the delivery, 259,200 seconds. Confirming or disputing removes the field
        // again.
        task["auto_confirm_at"] = nowSeconds() + 3 * 86400;
        appendFiles(task, refs);
    } else if (action == QLatin1String("confirm")) {
        // The reward and the goods paid go to the runner; the rest of the hold is released.
        const std::int64_t reward = parseCents(jsonText(jsonField(task, "reward")));
        const std::int64_t goods = parseCents(jsonText(jsonField(task, "goods_cost")));
        const QString title = jsonText(jsonField(task, "title"));
        releaseHold(publisher, task);
        // Publishing only froze the money, so this is where the publisher's balance is charged. A
        // reward of 50.00 with goods of 24.50 books -7450 for the publisher and +7450 for the
        // runner, both with the task's title as the note.
        book(errands, publisher, currency, -(reward + goods), "悬赏支出", title);
        book(errands, errands.wallet(QString::number(jsonInt(jsonField(task, "runner_id")))), currency,
             reward + goods, "悬赏收入", title);
        task["state"] = "completed";
        task["hold"] = "0.00";
        task["paid_reward"] = formatCents(reward).toStdString();
        task["paid_goods"] = formatCents(goods).toStdString();
        task.erase("auto_confirm_at");
    } else if (action == QLatin1String("dispute")) {
        // Trimmed before it is measured, so padding with blanks doesn't reach the five characters.
        // size() counts UTF-16 units, which makes a common Chinese character count as one.
        const QString statement = bodyText(r.body, "statement").trimmed();
        if (statement.size() < 5)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("请至少写 5 个字说明情况"), 400);
        const Json refs = fileRefs(errands, r.userId, jsonField(r.body, "files"), "dispute");
        const bool byPublisher = jsonInt(jsonField(task, "publisher_id")) == user;
        // The first statement creates the dispute with both sides empty. The second side comes
        // here in the state "disputed" and must build on the stored object, or the first statement
        // would be lost.
        Json dispute = jsonField(task, "dispute").is_object()
                           ? jsonField(task, "dispute")
                           : Json{{"state", "open"}, {"publisher_statement", ""}, {"runner_statement", ""},
                                  {"runner_reward", nullptr}, {"runner_goods", nullptr}, {"resolution", ""}};
        const char *side = byPublisher ? "publisher_statement" : "runner_statement";
        // taskFor already withholds the action in a disputed task once this side has spoken. This
        // check also covers a delivered task that carries a statement from loaded data.
        if (!jsonText(jsonField(dispute, side)).isEmpty())
            throw FakeError(QStringLiteral("ERRAND_DISPUTE_STATED"), QStringLiteral("每人只能陈述一次"), 409);
        dispute[side] = statement.toStdString();
        task["dispute"] = dispute;
        task["state"] = "disputed";
        task.erase("auto_confirm_at");
        appendFiles(task, refs);
    } else if (action == QLatin1String("review")) {
        const std::optional<std::int64_t> rating = bodyInt(r.body, "rating");
        if (!rating || *rating < 1 || *rating > 5)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("评分为 1 到 5 星"), 400);
        // The role stored with the review is what taskFor looks for when it decides whether this
        // side may still review, so its texts must match the role names used there.
        Json reviews = jsonField(task, "reviews").is_array() ? jsonField(task, "reviews") : Json::array();
        reviews.push_back({{"role", jsonInt(jsonField(task, "publisher_id")) == user ? "publisher" : "runner"},
                           {"rating", *rating},
                           {"content", bodyText(r.body, "content").toStdString()}});
        task["reviews"] = reviews;
    }
}

// ---- wallet orders -----------------------------------------------------------------------

constexpr std::int64_t kOrderSeconds = 10 * 60;

// A money order runs once per request key: a repeated key gets the first answer again. A
// refused order (a wrong pay password, say) is not remembered, so its retry is carried out.
template <typename Run> Json onceByRequestKey(FakeErrands &errands, const FakeRequest &r, Run run)
{
    // Deposits and withdrawals keep their answers in the same map, so a key has to be unique
    // across both: a withdrawal that reuses a deposit's key would get the deposit's answer. Two
    // users may use the same key, since the slot includes the user id.
    const QString key = bodyText(r.body, "request_key");
    if (key.isEmpty())
        throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("缺少请求标识"), 400);
    const std::pair<QString, QString> slot{r.userId, key};
    if (const auto it = errands.orderAnswers.find(slot); it != errands.orderAnswers.end())
        return it->second;
    // If run() throws, the line that stores the answer isn't reached; that is how refusals stay
    // unremembered. The stored answer is a snapshot, so a repeated deposit shows the order as it
    // was created, and deposit_status tells how it stands now.
    Json answer = run();
    errands.orderAnswers[slot] = answer;
    return answer;
}

// The currency has to match as well as the id, so an account can't be used for a currency it
// wasn't listed under. The reference leads into depositAccounts and lasts until that list is
// changed.
const Json &depositAccount(const FakeErrands &errands, const QString &currency, std::int64_t id)
{
    for (const Json &a : errands.depositAccounts)
        if (jsonInt(jsonField(a, "id")) == id && jsonText(jsonField(a, "currency")) == currency)
            return a;
    throw FakeError(QStringLiteral("DEPOSIT_ACCOUNT_NOT_FOUND"), QStringLiteral("收款方式不可用"), 400);
}

// The order as it stands now: a pending order past its time is expired.
Json orderView(Json order)
{
    // Changes only its own copy. Callers that want the expiry kept assign the result back to the
    // stored order, as payDepositOrder and deposit_close do. An order made at second 1000 expires
    // at 1600, and second 1600 itself already counts as expired.
    if (jsonText(jsonField(order, "state")) == QLatin1String("pending") &&
        nowSeconds() >= jsonInt(jsonField(order, "expires_at")))
        order["state"] = "expired";
    return order;
}

// An order that belongs to another user gives the same 404 as one that doesn't exist. The
// reference leads to the stored order, so changes made through it last.
Json &orderOf(FakeErrands &errands, const QString &userId, std::int64_t id)
{
    const auto it = errands.orders.find(id);
    if (it == errands.orders.end() || jsonText(jsonField(it->second, "user_id")) != userId)
        throw FakeError(QStringLiteral("DEPOSIT_NOT_FOUND"), QStringLiteral("充值订单不存在"), 404);
    return it->second;
}

// Carries the query with it, while the route is registered as the bare path; the handler takes the
// id from the URL.
const QString kQrPath = QStringLiteral("/_fake/wallet/qr?id=");

// A picture that looks like a receiving QR code: three finder squares and modules drawn from
// the order's id, 29 modules across with a quiet zone, as PNG.
QByteArray orderQrPng(std::int64_t orderId)
{
    // 29 modules and 4 quiet ones on either side make 37, at 8 pixels each a picture 296 pixels
    // square.
    constexpr int kModules = 29;
    constexpr int kScale = 8;
    constexpr int kQuiet = 4;
    QImage image((kModules + 2 * kQuiet) * kScale, (kModules + 2 * kQuiet) * kScale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Takes coordinates without the quiet zone, from 0 to 28, and shifts them past it.
    const auto module = [&painter](int x, int y) {
        painter.fillRect((x + kQuiet) * kScale, (y + kQuiet) * kScale, kScale, kScale, Qt::black);
    };
    const auto finder = [&module](int ox, int oy) {
        // Draws a black frame of 7 by 7 and a solid 3 by 3 centre; the ring between them, at 1 and
        // 5, is left white.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                if (x == 0 || y == 0 || x == 6 || y == 6 || (x >= 2 && x <= 4 && y >= 2 && y <= 4))
                    module(ox + x, oy + y);
    };
    finder(0, 0);
    finder(kModules - 7, 0);
    finder(0, kModules - 7);
    // The order id is the only input, so the same order gives the same picture at every request.
    // The arithmetic is unsigned because it is meant to wrap, which signed overflow must not do in
    // C++.
    std::uint64_t bits = std::uint64_t(orderId) * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL;
    for (int y = 0; y < kModules; ++y)
        for (int x = 0; x < kModules; ++x) {
            // Eight modules, one more than the finder's seven, so a white strip separates it from
            // the pattern. The generator steps for these modules too, before the test, so the
            // areas left out don't shift the rest of the pattern.
            const bool inFinder = (x < 8 && y < 8) || (x >= kModules - 8 && y < 8) || (x < 8 && y >= kModules - 8);
            bits ^= bits << 13;
            bits ^= bits >> 7;
            bits ^= bits << 17;
            if (!inFinder && (bits & 1))
                module(x, y);
        }
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

Json createOrder(FakeErrands &errands, const QString &userId, const Json &account, std::int64_t cents)
{
    // A boolean receipt_enabled decides by itself, even when it is false. Only when it is missing
    // or of another type does auto_receipt have to be true.
    const Json &enabled = jsonField(account, "receipt_enabled");
    if (!(enabled.is_boolean() ? enabled.get<bool>() : jsonField(account, "auto_receipt") == Json(true)))
        throw FakeError(QStringLiteral("DEPOSIT_RECEIPT_UNAVAILABLE"), QStringLiteral("该收款方式不支持扫码充值"), 400);
    // One open order per user, whatever its currency. The state is read through orderView, so an
    // order past its time no longer blocks a new one, though it is still stored as "pending".
    for (const auto &[id, order] : errands.orders)
        if (jsonText(jsonField(order, "user_id")) == userId &&
            jsonText(jsonField(orderView(order), "state")) == QLatin1String("pending"))
            throw FakeError(QStringLiteral("DEPOSIT_IN_PROGRESS"), QStringLiteral("已有进行中的充值，请先完成或关闭"), 409);
    const std::int64_t id = errands.nextOrderId++;
    // Every order gets its own picture to pay; the account's own QR is for transfers by hand.
    const QString qr = kQrPath + QString::number(id);
    Json order{{"id", id},
               {"user_id", userId.toStdString()},
               {"account_id", jsonField(account, "id")},
               {"account", jsonField(account, "title")},
               {"currency", jsonField(account, "currency")},
               {"qr", qr.isEmpty() ? Json(nullptr) : Json(qr.toStdString())},
               {"amount", formatCents(cents).toStdString()},
               {"credit_amount", formatCents(cents).toStdString()},
               {"discount_amount", "0.00"},
               {"personal", true},
               {"manual_confirmation", jsonField(account, "auto_receipt") != Json(true)},
               {"can_close", true},
               {"state", "pending"},
               {"expires_at", nowSeconds() + kOrderSeconds},
               {"needs_review", false}};
    // The order is stored without touching the wallet; payDepositOrder credits it later. Callers
    // get a copy, so changing the answer doesn't change the order.
    errands.orders[id] = order;
    return order;
}

// A transfer the user made on their own, with its screenshot: a record waiting for review.
Json proofDeposit(FakeErrands &errands, const FakeRequest &r, const Json &account, std::int64_t cents)
{
    // The screenshot has to be uploaded first with the purpose "deposit" and by the same user.
    // Files uploaded for tasks or for verification don't pass as proof.
    const auto proof = errands.annexes.find(jsonInt(jsonField(r.body, "proof_annex_id")));
    if (proof == errands.annexes.end() || proof->second.userId != r.userId ||
        proof->second.purpose != QLatin1String("deposit"))
        throw FakeError(QStringLiteral("DEPOSIT_PROOF_INVALID"), QStringLiteral("请上传转账截图"), 400);
    Json record{{"id", errands.nextRecordId++},
                {"currency", jsonField(account, "currency")},
                {"amount", formatCents(cents).toStdString()},
                {"fee", "0.00"},
                {"status", "pending"},
                {"account", jsonField(account, "title")},
                {"note", bodyText(r.body, "payer_name").toStdString()},
                {"created_at", nowSeconds()},
                {"purchase", false}};
    // Only the list of deposits grows here: the record says "pending", and neither the balance nor
    // the ledger changes.
    FakeErrands::Wallet &w = errands.wallet(r.userId);
    w.deposits.insert(w.deposits.begin(), record);
    return record;
}

// Checks the request and freezes the amount plus the fee. The fee is rounded up: 12345 cents cost
// (12345 + 999) / 1000 = 13, where 0.1 % would be 12.345, and the smallest withdrawal, 1000 cents,
// costs 1. The balance isn't charged and no ledger line is written; the request becomes a pending
// record that withdraw_cancel can undo.
Json withdraw(FakeErrands &errands, const FakeRequest &r)
{
    // Comes before the other checks, so a wrong password counts towards the lock even if the rest
    // of the request is faulty too.
    errands.requirePayPassword(r.userId, bodyText(r.body, "pay_password"));
    const QString currency = bodyText(r.body, "currency");
    if (currency != QLatin1String("CNY"))
        throw FakeError(QStringLiteral("WITHDRAW_UNAVAILABLE"), QStringLiteral("该币种不能提现"), 400);
    const Json *bank = nullptr;
    for (const Json &b : errands.banks)
        if (jsonInt(jsonField(b, "id")) == jsonInt(jsonField(r.body, "bank_id")))
            bank = &b;
    if (!bank)
        throw FakeError(QStringLiteral("WITHDRAW_BANK_INVALID"), QStringLiteral("请选择银行"), 400);
    // Card numbers are often typed in groups, so blanks are removed before the length is measured:
    // "6222 0212" counts as 8.
    const QString accountNo = bodyText(r.body, "account_no").remove(QLatin1Char(' '));
    if (bodyText(r.body, "account_name").trimmed().isEmpty() || accountNo.size() < 8)
        throw FakeError(QStringLiteral("WITHDRAW_ACCOUNT_INVALID"), QStringLiteral("请填写户名和银行卡号"), 400);
    const std::int64_t cents = requestCents(r.body, "amount");
    // The minimum is the bank's own or 10.00, whichever is higher: a bank minimum of "5.00" still
    // means 1000 cents, one of "50.00" means 5000.
    if (cents < std::max(limitCents(*bank, "min", 0), std::int64_t(1000)) || cents > limitCents(*bank, "max", INT64_MAX))
        throw FakeError(QStringLiteral("WITHDRAW_AMOUNT_OUT_OF_RANGE"), QStringLiteral("提现金额不在允许范围内"), 400);
    // 0.1 %, raised to the next whole cent.
    const std::int64_t fee = (cents + 999) / 1000;
    FakeErrands::Wallet &w = errands.wallet(r.userId);
    // The fee comes on top of the amount, and money frozen for tasks or earlier withdrawals isn't
    // available. With 100.00 free, 100.00 can't be withdrawn, because 100.10 is needed.
    if (cents + fee > w.balances[currency] - w.frozen[currency])
        throw FakeError(QStringLiteral("WALLET_BALANCE_NOT_ENOUGH"), QStringLiteral("可提现余额不足"), 400);
    // The record shows the bank's title and the last four characters of the number; the full
    // number isn't stored.
    const QString account = jsonText(jsonField(*bank, "title")) + QStringLiteral(" 尾号 ") + accountNo.right(4);
    // Held until the payout; a cancelled request lets go of it.
    w.frozen[currency] += cents + fee;
    Json record{{"id", errands.nextRecordId++},
                {"currency", currency.toStdString()},
                {"amount", formatCents(cents).toStdString()},
                {"fee", formatCents(fee).toStdString()},
                {"status", "pending"},
                {"account", account.toStdString()},
                {"note", ""},
                {"created_at", nowSeconds()},
                {"purchase", false}};
    w.withdrawals.insert(w.withdrawals.begin(), record);
    return record;
}

// An account that isn't found and a wrong password give the same answer.
void requireSignInPassword(FakeService &service, const FakeRequest &r)
{
    const FakeAuthAccount *account = fakeAuth(service).byAccount(r.userId);
    if (!account || account->password != bodyText(r.body, "login_password"))
        throw FakeError(QStringLiteral("PAY_LOGIN_PASSWORD_INVALID"), QStringLiteral("登录密码不正确"), 400);
}

void setPayPassword(FakeErrands::Wallet &w, const Json &body)
{
    const QString pin = bodyText(body, "pay_password");
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (!sixDigits.match(pin).hasMatch())
        throw FakeError(QStringLiteral("PAY_PASSWORD_FORMAT"), QStringLiteral("支付密码为 6 位数字"), 400);
    // A new password clears the count of wrong tries as well. This is how password_reset opens a
    // locked wallet again; password_change can't, since it has to get past requirePayPassword
    // first.
    w.payPassword = pin;
    w.payPasswordFailures = 0;
}

// A verification request: a legal name, a well-formed number no other account holds, and
// two different "verify" photos this user uploaded; then it waits for review.
void submitVerification(FakeErrands &e, const FakeRequest &r)
{
    FakeErrands::Wallet &w = e.wallet(r.userId);
    const QString state = jsonText(jsonField(w.verify, "state"));
    // Leaves "none" and "rejected" as the states from which a request can be sent, so a rejected
    // user may try again.
    if (state == QLatin1String("approved") || state == QLatin1String("pending"))
        throw FakeError(QStringLiteral("IDENTITY_VERIFY_STATE"), QStringLiteral("认证资料已提交，请勿重复提交"), 409);
    const QString name = bodyText(r.body, "real_name").trimmed();
    static const QRegularExpression legalName(QStringLiteral("^[\\p{Han}A-Za-z\\x{00B7}\\x{2022} ]{2,30}$"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    if (!legalName.match(name).hasMatch())
        throw FakeError(QStringLiteral("IDENTITY_NAME_INVALID"), QStringLiteral("真实姓名只能包含汉字、字母或间隔点"), 400);
    // Upper case first, because the pattern below accepts X as the last character and people may
    // type x.
    const QString number = bodyText(r.body, "passport_id").trimmed().toUpper();
    // Checks the form alone: six digits for the area, a year from 1800 to 2099, month, day, three
    // digits and a final digit or X. The date isn't compared with a calendar, and the final
    // character isn't calculated.
    static const QRegularExpression idNumber(
        QStringLiteral("^[1-9][0-9]{5}(18|19|20)[0-9]{2}(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])[0-9]{3}[0-9X]$"));
    if (!idNumber.match(number).hasMatch())
        throw FakeError(QStringLiteral("IDENTITY_NUMBER_INVALID"), QStringLiteral("身份证号格式不正确"), 400);
    const std::int64_t front = jsonInt(jsonField(r.body, "front_annex_id"));
    const std::int64_t back = jsonInt(jsonField(r.body, "back_annex_id"));
    // An annex passes only if this user uploaded it with the purpose "verify", so a task picture
    // can't stand in for a photo of the document.
    const auto ownPhoto = [&e, &r](std::int64_t id) {
        const auto it = e.annexes.find(id);
        return it != e.annexes.end() && it->second.userId == r.userId && it->second.purpose == QLatin1String("verify");
    };
    if (front == back || !ownPhoto(front) || !ownPhoto(back))
        throw FakeError(QStringLiteral("IDENTITY_PHOTO_INVALID"), QStringLiteral("请重新上传身份证照片"), 400);
    // A number is taken while another account's request is pending or approved. A rejected request
    // no longer holds it, so the number can then be used elsewhere.
    for (const auto &[user, other] : e.wallets) {
        const QString held = jsonText(jsonField(other.verify, "state"));
        if (user != r.userId && other.idNumber == number &&
            (held == QLatin1String("approved") || held == QLatin1String("pending")))
            throw FakeError(QStringLiteral("IDENTITY_VERIFY_DUPLICATE"), QStringLiteral("该身份证号已被其他账号认证"), 409);
    }
    w.verify = {{"state", "pending"}, {"real_name", name.toStdString()}, {"note", ""}};
    // Kept beside verify, not in it, because verify is sent to the client as it stands.
    // password_reset compares against this copy.
    w.idNumber = number;
}

} // namespace

FakeErrands::FakeErrands(QObject *parent) : QObject(parent), bootstrap(defaultBootstrap()) {}

// The object is created at the first call and is a child of the service, so handlers may keep
// plain pointers to it for as long as the service exists.
FakeErrands &FakeErrands::of(FakeService &service)
{
    return addOnOf<FakeErrands>(service, [&service] { return new FakeErrands(&service); });
}

// Never fails: an unknown user gets an empty wallet with the verification state "none". Code that
// must not create one, such as reviewVerification, searches the map itself.
FakeErrands::Wallet &FakeErrands::wallet(const QString &userId)
{
    auto it = wallets.find(userId);
    if (it == wallets.end()) {
        Wallet w;
        w.verify = {{"state", "none"}, {"real_name", ""}, {"note", ""}};
        it = wallets.emplace(userId, std::move(w)).first;
    }
    return it->second;
}

// Compares without consequences: a wrong pin isn't counted, and a locked wallet is still answered
// by the comparison alone. Use requirePayPassword where the tries must count.
bool FakeErrands::checkPayPassword(const QString &userId, const QString &pin)
{
    const Wallet &w = wallet(userId);
    return w.payPassword && *w.payPassword == pin;
}

// The gate for operations that need the pay password. Wrong tries add up across withdraw,
// password_change and password_verify until a right one clears them. Once the limit is reached,
// the right password is refused too.
void FakeErrands::requirePayPassword(const QString &userId, const QString &pin)
{
    Wallet &w = wallet(userId);
    if (!w.payPassword)
        throw FakeError(QStringLiteral("PAY_PASSWORD_NOT_SET"), QStringLiteral("请先设置支付密码"), 400);
    if (w.payPasswordFailures >= kPayPasswordTries)
        throw FakeError(QStringLiteral("PAY_PASSWORD_LOCKED"), QStringLiteral("支付密码错误次数过多，已锁定"), 400);
    if (*w.payPassword != pin) {
        // The try that reaches the limit is already answered as locked, not as a wrong password.
        if (++w.payPasswordFailures >= kPayPasswordTries)
            throw FakeError(QStringLiteral("PAY_PASSWORD_LOCKED"), QStringLiteral("支付密码错误次数过多，已锁定"), 400);
        throw FakeError(QStringLiteral("PAY_PASSWORD_INVALID"), QStringLiteral("支付密码不正确"), 400);
    }
    w.payPasswordFailures = 0;
}

// Marks an order as paid and credits the wallet with a ledger line and a deposit record. Answers
// false for an order that is unknown, expired, closed or already paid, so a repeated call can't
// credit it twice.
bool payDepositOrder(FakeService &service, std::int64_t orderId)
{
    FakeErrands &e = FakeErrands::of(service);
    const auto it = e.orders.find(orderId);
    if (it == e.orders.end())
        return false;
    Json &order = it->second;
    // Stored back, so an order that ran out of time is expired for good and can't be paid.
    order = orderView(order);
    if (jsonText(jsonField(order, "state")) != QLatin1String("pending"))
        return false;
    order["state"] = "success";
    // deposit_close looks at this flag, so a paid order can't be turned into a cancelled one.
    order["can_close"] = false;
    const QString userId = jsonText(jsonField(order, "user_id"));
    FakeErrands::Wallet &w = e.wallet(userId);
    const QString currency = jsonText(jsonField(order, "currency"));
    book(e, w, currency, parseCents(jsonText(jsonField(order, "credit_amount"))), "充值", QString());
    w.deposits.insert(w.deposits.begin(), Json{{"id", e.nextRecordId++}, {"currency", currency.toStdString()},
                                               {"amount", jsonField(order, "amount")}, {"fee", "0.00"},
                                               {"status", "success"}, {"account", jsonField(order, "account")},
                                               {"note", ""}, {"created_at", nowSeconds()}, {"purchase", true}});
    return true;
}

// Pushes to the service's links in general, unlike pushErrandChangedTo, which addresses the task's
// two parties. Without an id the event has no task_id field at all.
int pushErrandChanged(FakeService &service, std::optional<std::int64_t> taskId)
{
    Json event = {{"type", "errand_changed"}};
    if (taskId)
        event["task_id"] = *taskId;
    return FakeRealtime::of(service).push(event);
}

namespace {

// Registers one route per annex. The handler keeps a pointer and the id, not the bytes, and looks
// both up when the file is fetched.
void serveAnnex(FakeService &service, FakeErrands &errands, std::int64_t annexId)
{
    FakeErrands *e = &errands;
    service.onRaw(kAnnexPath + QString::number(annexId), [e, annexId](const QByteArray &, const QUrl &) {
        QByteArray bytes = e->annexes[annexId].bytes;
        const auto &cut = e->shortAnnexes;
        // The "file" operation still reports the size and checksum of the whole content, so a
        // download cut by one byte fails the client's check.
        if (std::find(cut.begin(), cut.end(), annexId) != cut.end())
            bytes.chop(1);
        return RawAnswer{200, bytes, {{"Content-Type", "application/octet-stream"}}};
    });
}

// A small picture for the demo's image annexes: a tinted card with a few shapes.
QByteArray demoPicture(std::int64_t seed)
{
    QImage image(480, 320, QImage::Format_RGB32);
    // The hue follows from the id, so each picture can be recognised again: seed 10 gives 10 * 47
    // % 360 = 110. The shapes use the same hue, stronger and darker.
    image.fill(QColor::fromHsv(int(seed * 47 % 360), 60, 235));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv(int(seed * 47 % 360), 160, 180));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(140, 160), 80, 80);
    painter.drawRoundedRect(QRectF(260, 90, 160, 140), 18, 18);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Publishes a task for the user and freezes its cost, answering the new task's id. A category that
// isn't in the bootstrap, a changed quote or too little free money is thrown before the wallet or
// the task list changes, so a refused call leaves both alone. A task given a sourceModule accepts
// only verified runners later on.
std::int64_t openRewardTask(FakeService &service, const QString &userId, const Json &terms, const QString &title,
                            const QString &content, const QString &sourceModule)
{
    FakeErrands &e = FakeErrands::of(service);
    const std::int64_t categoryId = jsonInt(jsonField(terms, "category_id"));
    Json category;
    for (const Json &c : jsonMaps(jsonField(e.bootstrap, "categories")))
        if (jsonInt(jsonField(c, "id")) == categoryId)
            category = c;
    if (!category.is_object())
        throw FakeError(QStringLiteral("ERRAND_CATEGORY_INVALID"), QStringLiteral("任务类型不可用"), 400);
    const std::int64_t reward = parseCents(jsonText(jsonField(terms, "reward")));
    const bool allowGoods = jsonField(category, "allow_goods") == Json(true);
    // A budget sent for a category without goods is ignored here, and the task then stores an
    // empty one.
    const std::int64_t goods = allowGoods ? parseCents(jsonText(jsonField(terms, "goods_budget"))) : 0;
    const std::int64_t fee = serviceFee(jsonText(jsonField(category, "fee_percent")), reward).value_or(0);
    const std::int64_t hold = reward + goods + fee;
    // The client sends the sum it showed to the user, and it must equal the one worked out here.
    // At 5 %, a reward of 100.00 with goods of 20.00 costs 100.00 + 20.00 + 5.00, so expected_hold
    // must be "125.00". It is compared as text and has to be written the way formatCents writes
    // it.
    if (reward <= 0 || formatCents(hold) != jsonText(jsonField(terms, "expected_hold")))
        throw FakeError(QStringLiteral("ERRAND_QUOTE_CHANGED"), QStringLiteral("冻结金额有变化，请重新确认"), 409);
    const QString currency = jsonText(jsonField(terms, "currency"));
    FakeErrands::Wallet &w = e.wallet(userId);
    if (w.balances[currency] - w.frozen[currency] < hold)
        throw FakeError(QStringLiteral("PAY_BALANCE_NOT_ENOUGH"), QStringLiteral("余额不足，请先充值"), 400);
    // Raises the frozen sum and leaves the balance alone; the same money can then no longer be
    // used for a second task or a withdrawal.
    w.frozen[currency] += hold;
    // One above the highest id in use, and at least 5200: without tasks the id is 5200, with 5210
    // as the highest it is 5211.
    std::int64_t id = 5200;
    for (const Json &task : e.tasks)
        id = std::max(id, jsonInt(jsonField(task, "id")) + 1);
    const FakeAccounts::User *user = service.accounts().user(userId);
    Json task = {{"id", id},
                 {"category_id", categoryId},
                 {"kind", jsonField(category, "kind")},
                 {"source_module", sourceModule.toStdString()},
                 {"title", title.toStdString()},
                 {"content", content.toStdString()},
                 {"city", user ? "霁川市" : ""},
                 {"district", ""},
                 {"currency", currency.toStdString()},
                 {"reward", jsonText(jsonField(terms, "reward")).toStdString()},
                 {"goods_budget", allowGoods ? jsonText(jsonField(terms, "goods_budget")).toStdString() : ""},
                 {"state", "open"},
                 {"deadline_at", jsonInt(jsonField(terms, "deadline_at"))},
                 {"created_at", nowSeconds()},
                 {"publisher_id", userId.toLongLong()},
                 {"address", jsonText(jsonField(terms, "address")).toStdString()},
                 {"contact_phone", jsonText(jsonField(terms, "contact_phone")).toStdString()},
                 {"hold", formatCents(hold).toStdString()},
                 {"fee", formatCents(fee).toStdString()},
                 {"files", Json::array()},
                 {"reviews", Json::array()}};
    // Goes to the front, which moves the other tasks: references and pointers into tasks are
    // invalid afterwards.
    e.tasks.insert(e.tasks.begin(), task);
    return id;
}

// Reaches the publisher and whoever is the runner at this moment. A task without a runner is
// announced to its publisher only. The result adds up what the two pushes report.
int pushErrandChangedTo(FakeService &service, const Json &task)
{
    Json event = {{"type", "errand_changed"}, {"task_id", jsonInt(jsonField(task, "id"))}};
    int sent = 0;
    for (const char *key : {"publisher_id", "runner_id"})
        if (const Json &id = jsonField(task, key); id.is_number_integer())
            sent += FakeRealtime::of(service).pushTo(QString::number(id.get<std::int64_t>()), event);
    return sent;
}

void registerErrandHandlers(FakeService &service)
{
    // The handlers below outlive this function, so they capture the pointers e and svc by value
    // instead of references to its locals.
    FakeErrands &errands = FakeErrands::of(service);
    FakeErrands *e = &errands;
    FakeService *svc = &service;
    // Passes true as the last argument for each member operation, as the encryption directory does
    // for signed-in callers. The raw routes at the end don't go through it.
    auto on = [&service](const QString &operation, Handler handler) {
        service.on(operation, std::move(handler), true);
    };
    const QString errand = QStringLiteral("user@qel_errand_user_");
    const QString wallet = QStringLiteral("member_wallet@qel_pay_member_wallet_");

    on(errand + "bootstrap", [e](const FakeRequest &) { return e->bootstrap; });

    on(errand + "mine", [e, svc](const FakeRequest &r) {
        const QString role = bodyText(r.query, "role");
        const bool done = bodyText(r.query, "scope") == QLatin1String("done");
        std::vector<Json> mine;
        for (const Json &task : e->tasks) {
            // Any role other than "runner", a missing one included, lists the tasks the user
            // published.
            const char *key = role == QLatin1String("runner") ? "runner_id" : "publisher_id";
            const Json &id = jsonField(task, key);
            if (!id.is_number_integer() || QString::number(id.get<std::int64_t>()) != r.userId)
                continue;
            // Skips on equality: a running task is left out of the done list, and a finished one
            // out of the list of running tasks.
            if (activeState(jsonText(jsonField(task, "state"))) == done)
                continue;
            mine.push_back(taskFor(task, r.userId));
        }
        // pageOf needs descending ids, and tasks can be in another order when they were loaded
        // from a data file.
        std::sort(mine.begin(), mine.end(),
                  [](const Json &a, const Json &b) { return jsonInt(jsonField(a, "id")) > jsonInt(jsonField(b, "id")); });
        Json data = pageOf(mine, jsonInt(jsonField(r.query, "before")));
        // People are gathered from the page that is sent, not from the whole list.
        std::vector<Json> shown = jsonMaps(jsonField(data, "list"));
        data["people"] = peopleOf(*svc, shown);
        return data;
    });

    on(errand + "detail", [e, svc](const FakeRequest &r) {
        const std::int64_t id = jsonInt(jsonField(r.query, "id"));
        for (const Json &task : e->tasks)
            if (jsonInt(jsonField(task, "id")) == id) {
                // Anyone may open a task; taskFor removes what a stranger isn't to see.
                // leakPrivate is passed on here alone, so the switch doesn't affect the lists or
                // the answers to actions.
                Json t = taskFor(task, r.userId, e->leakPrivate);
                t["people"] = peopleOf(*svc, {task});
                return t;
            }
        throw FakeError(QStringLiteral("ERRAND_NOT_FOUND"), QStringLiteral("任务不存在"), 404);
    });

    // The seven task actions: allowed only when the task's viewer may take them now; each
    // answers the task after it and tells every link that it changed.
    for (const char *name : {"accept", "abandon", "cancel", "confirm", "deliver", "dispute", "review"}) {
        const QString action = QString::fromLatin1(name);
        on(errand + action, [e, svc, action](const FakeRequest &r) {
            const std::int64_t id = jsonInt(jsonField(r.body, "id"));
            // A reference to the stored task, so what runTaskAction changes lasts and is seen by
            // the push and by the answer below.
            Json &task = *taskById(*e, id);
            // The same list the client was given, worked out afresh. If the other side acted in
            // the meantime, the action is no longer in it and the request ends in a 409.
            const Json allowed = jsonField(taskFor(task, r.userId), "actions");
            if (std::find(allowed.begin(), allowed.end(), Json(action.toStdString())) == allowed.end())
                throw FakeError(QStringLiteral("ERRAND_ACTION_INVALID"), QStringLiteral("任务状态已变化，请刷新后再试"), 409);
            runTaskAction(*e, task, action, r);
            pushErrandChangedTo(*svc, task);
            // Worked out again, since the action has changed the state and with it what this user
            // may do next.
            Json t = taskFor(task, r.userId);
            t["people"] = peopleOf(*svc, {task});
            return t;
        });
    }

    // Takes a file in consecutive chunks and answers the next offset, or the annex_id when it is
    // complete. A file of 150,000 bytes in chunks of 65,536 arrives at offsets 0, 65,536 and
    // 131,072; the first two answers are 65,536 and 131,072, and the last chunk of 18,928 bytes
    // gets the annex_id.
    on(errand + "upload", [e, svc](const FakeRequest &r) -> Json {
        const QString uploadId = bodyText(r.body, "upload_id");
        const auto size = bodyInt(r.body, "size");
        const auto offset = bodyInt(r.body, "offset");
        // The id is chosen by the client: 33 characters, the first an "e". Missing numbers and
        // empty files are refused here, so size and offset can be dereferenced below.
        if (uploadId.size() != 33 || !uploadId.startsWith(QLatin1Char('e')) || !size || !offset || *size < 1)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("上传参数不完整"), 400);
        if (*size > kFileBytes)
            throw FakeError(QStringLiteral("ERRAND_FILE_TOO_LARGE"), QStringLiteral("文件太大"), 400);
        auto it = e->uploads.find(uploadId);
        if (it == e->uploads.end()) {
            // An unknown id may only start at 0. A later chunk means the upload was cancelled,
            // failed its checksum or is already complete, and the client has to begin again.
            if (*offset != 0)
                throw FakeError(QStringLiteral("ERRAND_UPLOAD_UNKNOWN"), QStringLiteral("上传已失效"), 409);
            // Name, kind and purpose are taken from the first chunk alone; later chunks aren't
            // read for them.
            FakeErrands::Upload upload{r.userId,
                                       bodyText(r.body, "name"),
                                       bodyText(r.body, "kind"),
                                       bodyText(r.body, "purpose"),
                                       *size,
                                       bodyText(r.body, "sha256"),
                                       {}};
            it = e->uploads.emplace(uploadId, std::move(upload)).first;
        }
        FakeErrands::Upload &upload = it->second;
        // Chunks have to repeat the user, size and checksum of the first one, so two files can't
        // be mixed under one id.
        if (upload.userId != r.userId || upload.size != *size || upload.sha256 != bodyText(r.body, "sha256"))
            throw FakeError(QStringLiteral("ERRAND_UPLOAD_MISMATCH"), QStringLiteral("上传内容不一致"), 409);
        // No gaps and no repeats: the offset has to be the number of bytes already held.
        if (*offset != upload.received.size())
            throw FakeError(QStringLiteral("ERRAND_UPLOAD_OFFSET"), QStringLiteral("上传位置不对"), 409);
        // Aborts at the first invalid character. A lenient decoder would skip it and deliver a
        // shorter chunk, which would show only in the final checksum.
        const auto decoded = QByteArray::fromBase64Encoding(bodyText(r.body, "content").toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || upload.received.size() + decoded.decoded.size() > upload.size)
            throw FakeError(QStringLiteral("ERRAND_UPLOAD_INVALID"), QStringLiteral("上传内容无效"), 400);
        // The chunk is checked and then thrown away, and the answer repeats the old offset, so to
        // the client the upload makes no progress. Nothing was stored, so the same chunk can be
        // sent again.
        if (e->stallNextChunks > 0) {
            --e->stallNextChunks;
            return {{"offset", *offset}};
        }
        // Answers a position one byte past the end of the file, which no honest upload reaches.
        // This chunk isn't stored either.
        if (e->overshootNextChunks > 0) {
            --e->overshootNextChunks;
            return {{"offset", upload.size + 1}};
        }
        upload.received += decoded.decoded;
        if (upload.received.size() < upload.size)
            return {{"offset", upload.received.size()}};
        // The checksum covers the whole file and can be tested only now. On a mismatch the upload
        // is dropped, so a retry starts at offset 0 and not with the damaged bytes.
        if (sha256Hex(upload.received) != upload.sha256) {
            e->uploads.erase(it);
            throw FakeError(QStringLiteral("ERRAND_UPLOAD_CORRUPT"), QStringLiteral("文件校验失败"), 400);
        }
        const std::int64_t annexId = e->nextAnnexId++;
        // The bytes are copied before the upload is erased, because "upload" refers to the entry
        // that erase removes.
        e->annexes[annexId] = {annexId, upload.userId, upload.name, upload.kind, upload.purpose, upload.received};
        serveAnnex(*svc, *e, annexId);
        e->uploads.erase(it);
        return {{"annex_id", annexId}};
    });

    on(errand + "cancel_upload", [e](const FakeRequest &r) {
        const QString uploadId = bodyText(r.body, "upload_id");
        // Noted even if no such upload is running; erasing an unknown id does nothing, so
        // cancelling twice succeeds both times.
        e->cancelledUploads << uploadId;
        e->uploads.erase(uploadId);
        return Json::object();
    });

    on(errand + "file", [e](const FakeRequest &r) -> Json {
        const auto it = e->annexes.find(jsonInt(jsonField(r.query, "id")));
        if (it == e->annexes.end())
            throw FakeError(QStringLiteral("ERRAND_FILE_NOT_FOUND"), QStringLiteral("文件不存在"), 404);
        const FakeErrands::Annex &a = it->second;
        // A path without a host. Size and checksum are taken from the stored bytes, so the client
        // can check what it downloads.
        return {{"url", (kAnnexPath + QString::number(a.id)).toStdString()},
                {"size", a.bytes.size()},
                {"sha256", sha256Hex(a.bytes).toStdString()},
                {"name", a.name.toStdString()},
                {"mime", a.kind == QLatin1String("image") ? "image/jpeg" : "application/octet-stream"}};
    });

    on(QStringLiteral("verification@qel_passport_verification_index"), [e](const FakeRequest &r) {
        FakeErrands::Wallet &w = e->wallet(r.userId);
        // One operation for both uses: POST hands in the documents, any other method just reads.
        // Both answer the verification as it stands afterwards.
        if (r.method == QLatin1String("POST"))
            submitVerification(*e, r);
        return w.verify;
    });

    on(wallet + "overview", [e](const FakeRequest &r) { return walletAnswer(*e, r.userId); });

    on(wallet + "ledger", [e](const FakeRequest &r) {
        const QString code = bodyText(r.query, "currency");
        // Filtered before paging, so a page holds up to 20 lines of the wanted currency. Cutting
        // first would leave pages with gaps.
        std::vector<Json> lines;
        for (const Json &line : e->wallet(r.userId).ledger)
            if (jsonText(jsonField(line, "currency")) == code)
                lines.push_back(line);
        return pageOf(lines, jsonInt(jsonField(r.query, "before")), "id", kWalletPageSize);
    });
    on(wallet + "deposits", [e](const FakeRequest &r) {
        return pageOf(e->wallet(r.userId).deposits, jsonInt(jsonField(r.query, "before")), "id", kWalletPageSize);
    });
    on(wallet + "withdrawals", [e](const FakeRequest &r) {
        return pageOf(e->wallet(r.userId).withdrawals, jsonInt(jsonField(r.query, "before")), "id", kWalletPageSize);
    });
    on(wallet + "accounts", [e](const FakeRequest &r) {
        Json list = Json::array();
        for (const Json &a : e->depositAccounts)
            if (jsonText(jsonField(a, "currency")) == bodyText(r.query, "currency"))
                list.push_back(a);
        return Json{{"list", list}};
    });
    on(wallet + "banks", [e](const FakeRequest &r) {
        Json list = Json::array();
        // Other currencies get an empty list, in line with withdraw(), which accepts CNY only.
        if (bodyText(r.query, "currency") == QLatin1String("CNY"))
            for (const Json &b : e->banks)
                list.push_back(b);
        return Json{{"list", list}};
    });
    on(wallet + "deposit", [e](const FakeRequest &r) {
        // The limits are checked inside the remembered call too, so an amount that was refused can
        // be corrected and sent with the same key.
        return onceByRequestKey(*e, r, [e, &r] {
            const Json &account = depositAccount(*e, bodyText(r.body, "currency"), jsonInt(jsonField(r.body, "account_id")));
            const std::int64_t cents = requestCents(r.body, "amount");
            if (cents < limitCents(account, "min", 1) || cents > limitCents(account, "max", INT64_MAX))
                throw FakeError(QStringLiteral("DEPOSIT_AMOUNT_OUT_OF_RANGE"), QStringLiteral("金额不在该收款方式的范围内"), 400);
            // This mode opens an order the user pays by its QR picture. Any other mode is taken as
            // a transfer made by hand and needs a screenshot.
            if (bodyText(r.body, "mode") == QLatin1String("personal_receipt"))
                return createOrder(*e, r.userId, account, cents);
            return proofDeposit(*e, r, account, cents);
        });
    });
    on(wallet + "deposit_status", [e](const FakeRequest &r) {
        // Answers the order with its expiry applied but doesn't store it; asking for the status
        // changes nothing.
        return orderView(orderOf(*e, r.userId, jsonInt(jsonField(r.query, "id"))));
    });
    on(wallet + "deposit_current", [e](const FakeRequest &r) {
        // The newest order still in progress: pending and in time.
        for (auto it = e->orders.rbegin(); it != e->orders.rend(); ++it) {
            // Walks from the highest order id down, so the first match is the newest. Expired
            // orders drop out because the state is read through orderView.
            const Json order = orderView(it->second);
            if (jsonText(jsonField(order, "user_id")) == r.userId && jsonText(jsonField(order, "state")) == QLatin1String("pending"))
                return Json{{"order", order}};
        }
        return Json{{"order", nullptr}};
    });
    on(wallet + "deposit_close", [e](const FakeRequest &r) {
        Json &order = orderOf(*e, r.userId, jsonInt(jsonField(r.body, "id")));
        order = orderView(order);
        // A paid order has can_close false and keeps "success". Closing a second time finds the
        // flag cleared and answers the order unchanged.
        if (jsonField(order, "can_close") == Json(true))
            order["state"] = "cancelled";
        order["can_close"] = false;
        return order;
    });
    on(wallet + "withdraw", [e](const FakeRequest &r) {
        return onceByRequestKey(*e, r, [e, &r] { return withdraw(*e, r); });
    });
    on(wallet + "withdraw_cancel", [e](const FakeRequest &r) {
        FakeErrands::Wallet &w = e->wallet(r.userId);
        const std::int64_t id = jsonInt(jsonField(r.body, "id"));
        for (Json &record : w.withdrawals) {
            if (jsonInt(jsonField(record, "id")) != id)
                continue;
            // Cancelling works once: the record is no longer "pending" afterwards, so the frozen
            // sum can't be released twice.
            if (jsonText(jsonField(record, "status")) != QLatin1String("pending"))
                throw FakeError(QStringLiteral("WITHDRAW_NOT_PENDING"), QStringLiteral("该提现已处理，不能撤销"), 409);
            record["status"] = "cancelled";
            // Has to be the same sum withdraw() froze, amount and fee together: 100.00 with a fee
            // of 0.10 releases 10010 cents.
            const std::int64_t held = parseCents(jsonText(jsonField(record, "amount"))) +
                                      parseCents(jsonText(jsonField(record, "fee")));
            std::int64_t &frozen = w.frozen[jsonText(jsonField(record, "currency"))];
            frozen = std::max<std::int64_t>(frozen - held, 0);
            return Json::object();
        }
        throw FakeError(QStringLiteral("WITHDRAW_NOT_FOUND"), QStringLiteral("提现记录不存在"), 404);
    });
    on(wallet + "password", [e, svc](const FakeRequest &r) {
        // The first pay password has no older one to prove the user by, so the sign-in password
        // takes that part.
        requireSignInPassword(*svc, r);
        FakeErrands::Wallet &w = e->wallet(r.userId);
        if (w.payPassword)
            throw FakeError(QStringLiteral("PAY_PASSWORD_EXISTS"), QStringLiteral("已设置支付密码"), 409);
        setPayPassword(w, r.body);
        return Json::object();
    });
    on(wallet + "password_change", [e](const FakeRequest &r) {
        // Wrong old passwords count towards the lock, and a locked wallet can't change its
        // password this way.
        e->requirePayPassword(r.userId, bodyText(r.body, "old_password"));
        setPayPassword(e->wallet(r.userId), r.body);
        return Json::object();
    });
    on(wallet + "password_reset", [e, svc](const FakeRequest &r) {
        requireSignInPassword(*svc, r);
        FakeErrands::Wallet &w = e->wallet(r.userId);
        // Verified users prove it with their identity number as well.
        if (jsonText(jsonField(w.verify, "state")) == QLatin1String("approved")) {
            const QString number = bodyText(r.body, "id_number").trimmed().toUpper();
            // submitVerification is the only place that sets idNumber, so it is empty when the
            // approval came from loaded data. The number is then checked by its length alone.
            if (number.size() != 18 || (!w.idNumber.isEmpty() && number != w.idNumber))
                throw FakeError(QStringLiteral("PAY_ID_NUMBER_INVALID"), QStringLiteral("身份证号不正确"), 400);
        }
        setPayPassword(w, r.body);
        return Json::object();
    });
    on(wallet + "password_verify", [e](const FakeRequest &r) {
        // An answer without an error means the password is right. Wrong tries count as they do for
        // a withdrawal.
        e->requirePayPassword(r.userId, bodyText(r.body, "pay_password"));
        return Json::object();
    });

    // Test and demo control (loopback, like the service itself).
    service.onRaw(QStringLiteral("/_fake/errand/changed"), [svc](const QByteArray &, const QUrl &url) {
        const QUrlQuery query(url);
        bool ok = false;
        const std::int64_t taskId = query.queryItemValue(QStringLiteral("task_id")).toLongLong(&ok);
        // Without a readable task_id the event names no task. The answer tells what the push
        // reported as "links".
        const int links = pushErrandChanged(*svc, ok ? std::optional<std::int64_t>(taskId) : std::nullopt);
        return RawAnswer{200, QByteArray::fromStdString(Json{{"links", links}}.dump()),
                         {{"Content-Type", "application/json"}}};
    });
    service.onRaw(QStringLiteral("/_fake/verification/review"), [svc](const QByteArray &, const QUrl &url) {
        const QUrlQuery query(url);
        // The note is read fully decoded, because it may hold text that was percent-encoded in the
        // URL.
        const bool reviewed =
            reviewVerification(*svc, query.queryItemValue(QStringLiteral("user_id")),
                               query.queryItemValue(QStringLiteral("decision")) == QLatin1String("approve"),
                               query.queryItemValue(QStringLiteral("note"), QUrl::FullyDecoded));
        return RawAnswer{reviewed ? 200 : 404, QByteArray::fromStdString(Json{{"reviewed", reviewed}}.dump()),
                         {{"Content-Type", "application/json"}}};
    });
    // The pictures of the top-up orders and of the receiving accounts (loopback).
    service.onRaw(QStringLiteral("/_fake/wallet/qr"), [](const QByteArray &, const QUrl &url) {
        bool ok = false;
        const std::int64_t id = QUrlQuery(url).queryItemValue(QStringLiteral("id")).toLongLong(&ok);
        // A picture is drawn for whatever number is given, without looking for an order; only a
        // missing or unreadable id gives a 404.
        if (!ok)
            return RawAnswer{404, QByteArray(), {}};
        return RawAnswer{200, orderQrPng(id), {{"Content-Type", "image/png"}}};
    });
    service.onRaw(QStringLiteral("/_fake/wallet/deposit_paid"), [svc](const QByteArray &, const QUrl &url) {
        // Stands for the payment arriving. The 404 covers orders that exist but can't be paid any
        // more as well as unknown ones.
        const bool paid = payDepositOrder(*svc, QUrlQuery(url).queryItemValue(QStringLiteral("id")).toLongLong());
        return RawAnswer{paid ? 200 : 404, QByteArray::fromStdString(Json{{"paid", paid}}.dump()),
                         {{"Content-Type", "application/json"}}};
    });
}

// Decides a request that is waiting, and answers false for any other state. The wallet is searched
// instead of created, so a mistyped user id leaves nothing behind. The note is kept for a
// rejection and emptied by an approval.
bool reviewVerification(FakeService &service, const QString &userId, bool approve, const QString &note)
{
    FakeErrands &e = FakeErrands::of(service);
    const auto it = e.wallets.find(userId);
    if (it == e.wallets.end() || jsonText(jsonField(it->second.verify, "state")) != QLatin1String("pending"))
        return false;
    Json &verify = it->second.verify;
    verify["state"] = approve ? "approved" : "rejected";
    verify["note"] = approve ? std::string() : note.toStdString();
    return true;
}

// Fills the board and the wallets from a JSON file. False means the file couldn't be read or isn't
// an object, and nothing was changed then. The steps depend on their order: annexes come before
// the tasks' file lists, which take names and sizes from them. Tasks, accounts and banks are
// replaced, while wallet histories are appended, so call it once, before the wallets are used.
bool loadErrandData(FakeService &service, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const Json data = parseJson(file.readAll());
    if (!data.is_object())
        return false;
    FakeErrands &e = FakeErrands::of(service);
    const Json &errands = jsonField(data, "errands");
    e.tasks = jsonMaps(jsonField(errands, "tasks"));
    // The demo's task files: pictures drawn here, texts as given; "short" ones are served a byte
    // short (their checksum fails), and "run.desktop" is a program.
    for (const Json &annex : jsonMaps(jsonField(errands, "annexes"))) {
        const std::int64_t id = jsonInt(jsonField(annex, "id"));
        const QString kind = jsonText(jsonField(annex, "kind"));
        const QByteArray bytes = kind == QLatin1String("image") ? demoPicture(id)
                                                                : jsonText(jsonField(annex, "content")).toUtf8();
        e.annexes[id] = {id, QString::number(jsonInt(jsonField(annex, "user_id"))), jsonText(jsonField(annex, "name")),
                         kind, QStringLiteral("task"), bytes};
        if (jsonField(annex, "short") == Json(true))
            e.shortAnnexes.push_back(id);
        serveAnnex(service, e, id);
        // Uploads continue after the highest loaded id and can't overwrite a demo file.
        e.nextAnnexId = std::max(e.nextAnnexId, id + 1);
    }
    // A task's file list names its annexes by id and stage; names, kinds and sizes come from them.
    for (Json &task : e.tasks) {
        Json files = Json::array();
        for (const Json &ref : jsonMaps(jsonField(task, "files"))) {
            const auto it = e.annexes.find(jsonInt(jsonField(ref, "id")));
            // A reference to an annex the data doesn't contain is dropped, and the task stays.
            if (it == e.annexes.end())
                continue;
            files.push_back({{"id", it->first}, {"stage", jsonField(ref, "stage")},
                             {"kind", it->second.kind.toStdString()}, {"name", it->second.name.toStdString()},
                             {"size", it->second.bytes.size()}});
        }
        task["files"] = files;
    }
    e.depositAccounts = jsonMaps(jsonField(errands, "deposit_accounts"));
    e.banks = jsonMaps(jsonField(errands, "banks"));
    // Task times are offsets from now (seconds), so the demo never goes stale.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // A created_at of -3600 becomes an hour ago, a deadline_at of 7200 two hours from now. Fields
    // that aren't integers are left alone, so a task without auto_confirm_at doesn't gain one.
    for (Json &task : e.tasks)
        for (const char *key : {"created_at", "deadline_at", "auto_confirm_at"})
            if (jsonField(task, key).is_number_integer())
                task[key] = now + jsonInt(jsonField(task, key));
    for (const Json &item : jsonMaps(jsonField(data, "wallets"))) {
        const QString userId = QString::number(jsonInt(jsonField(item, "user_id")));
        FakeErrands::Wallet &w = e.wallet(userId);
        const Json &pin = jsonField(item, "pay_password");
        if (pin.is_string())
            w.payPassword = toQString(pin.get<std::string>());
        if (jsonField(item, "verify").is_object())
            w.verify = jsonField(item, "verify");
        const Json &balances = jsonField(item, "balances");
        // The test for an object is part of the loop condition, so a wallet without balances is
        // simply passed over.
        for (auto it = balances.begin(); balances.is_object() && it != balances.end(); ++it)
            w.balances[toQString(it.key())] = parseCents(jsonText(it.value()));
        const Json &frozen = jsonField(item, "frozen");
        for (auto it = frozen.begin(); frozen.is_object() && it != frozen.end(); ++it)
            w.frozen[toQString(it.key())] = parseCents(jsonText(it.value()));
        // Six months of history: one set of lines per month, newest first, ending at today's balance.
        const std::int64_t monthly = parseCents(jsonText(jsonField(item, "monthly_top_up")));
        // Runs backwards in time: each line shows the balance after it, and subtracting its amount
        // gives the balance for the next older line. With 500.00 today and a monthly top-up of
        // 1,000.00, the newest line is -250.00 at 500.00, and the one below it shows 750.00.
        std::int64_t balance = w.balances[QStringLiteral("CNY")];
        // Counts down as the lines get older, because pageOf pages by descending id. Five lines a
        // month for six months use 600 down to 571.
        std::int64_t id = 600;
        for (int month = 0; month < 6; ++month) {
            // Months are steps of 30 days, and the newest line is an hour old.
            const std::int64_t at = now - std::int64_t(month) * 30 * 86400 - 3600;
            struct Line {
                const char *label;
                std::int64_t cents; // signed
                const char *note;
                std::int64_t before; // seconds before `at`
            };
            const Line lines[] = {{"悬赏支出", -(monthly / 4 + month * 100), "跑腿代办", 0},
                                  {"悬赏收入", monthly / 10, "悬赏收入", 43200},
                                  {"红包支出", -888, "群红包", 64800},
                                  {"充值", monthly, "", 86400}};
            // The lines must stay sorted from newest to oldest, with "before" growing, or the
            // balances would no longer follow from one another.
            for (const Line &l : lines) {
                w.ledger.push_back({{"id", id--}, {"currency", "CNY"}, {"label", l.label},
                                    {"direction", l.cents >= 0 ? "credit" : "debit"},
                                    {"amount", formatCents(l.cents < 0 ? -l.cents : l.cents).toStdString()},
                                    {"balance", formatCents(balance).toStdString()},
                                    {"note", l.note}, {"created_at", at - l.before}});
                balance -= l.cents;
            }
            w.ledger.push_back({{"id", id--}, {"currency", "QQD"}, {"label", "签到奖励"}, {"direction", "credit"},
                                {"amount", "10.00"}, {"balance", formatCents(w.balances[QStringLiteral("QQD")]).toStdString()},
                                {"note", ""}, {"created_at", at - 2 * 86400}});
            // Ids 300 down to 295, newest first like the list itself. Only the latest one is still
            // pending.
            w.deposits.push_back({{"id", 300 - month}, {"currency", "CNY"}, {"amount", formatCents(monthly).toStdString()},
                                  {"fee", "0.00"}, {"status", month == 0 ? "pending" : "success"},
                                  {"account", "微信支付"}, {"note", ""}, {"created_at", at - 86400},
                                  {"purchase", true}});
            // Every second month has a withdrawal: months 1, 3 and 5 give the ids 199, 197 and
            // 195. The fee of 0.10 on 100.00 is what withdraw() would charge.
            if (month % 2 == 1)
                w.withdrawals.push_back({{"id", 200 - month}, {"currency", "CNY"}, {"amount", "100.00"},
                                         {"fee", "0.10"}, {"status", "success"}, {"account", "招商银行 尾号 6688"},
                                         {"note", ""}, {"created_at", at - 3 * 86400}, {"purchase", false}});
        }
    }
    return true;
}

} // namespace velmora::fake
