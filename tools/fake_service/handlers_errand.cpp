#include "handlers_errand.h"

#include "core/format/money.h"
#include "fake_realtime.h"
#include "fake_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QUrlQuery>
#include <algorithm>

namespace velmora::fake {

namespace {

constexpr std::int64_t kFileBytes = 20971520;
constexpr int kPageSize = 10;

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

QString bodyText(const Json &body, const char *key)
{
    const Json &v = jsonField(body, key);
    return v.is_string() ? toQString(v.get<std::string>()) : QString();
}

std::optional<std::int64_t> bodyInt(const Json &body, const char *key)
{
    const Json &v = jsonField(body, key);
    if (!v.is_number_integer())
        return std::nullopt;
    return v.get<std::int64_t>();
}

Json currencyTitles(const FakeErrands &errands)
{
    Json titles = Json::object();
    for (const Json &c : jsonMaps(jsonField(errands.bootstrap, "currencies")))
        titles[jsonText(jsonField(c, "code")).toStdString()] = jsonField(c, "title");
    return titles;
}

// Newest first, cut at "before" (an id, 0 for the first page), ten to a page.
Json pageOf(const std::vector<Json> &items, std::int64_t before, const char *idKey = "id")
{
    Json list = Json::array();
    std::int64_t next = 0;
    for (const Json &item : items) {
        const std::int64_t id = jsonInt(jsonField(item, idKey));
        if (before > 0 && id >= before)
            continue;
        if (int(list.size()) == kPageSize) {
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

bool activeState(const QString &state)
{
    return state == QLatin1String("open") || state == QLatin1String("accepted") ||
           state == QLatin1String("delivered") || state == QLatin1String("disputed");
}

// The task as its viewer sees it: the viewer's part and what the viewer may do now.
Json taskFor(const Json &task, const QString &userId)
{
    Json t = task;
    const QString publisher = QString::number(jsonInt(jsonField(task, "publisher_id")));
    const auto runner = jsonField(task, "runner_id");
    const QString state = jsonText(jsonField(task, "state"));
    QString role;
    Json actions = Json::array();
    if (publisher == userId) {
        role = QStringLiteral("publisher");
        if (state == QLatin1String("open"))
            actions.push_back("cancel");
        if (state == QLatin1String("delivered"))
            actions = Json::array({"confirm", "dispute"});
    } else if (runner.is_number_integer() && QString::number(runner.get<std::int64_t>()) == userId) {
        role = QStringLiteral("runner");
        if (state == QLatin1String("accepted"))
            actions = Json::array({"deliver", "abandon"});
    } else if (state == QLatin1String("open")) {
        actions.push_back("accept");
    }
    if (state == QLatin1String("completed") && !role.isEmpty())
        actions.push_back("review");
    t["role"] = role.toStdString();
    t["actions"] = actions;
    if (role.isEmpty())
        for (const char *key : {"address", "contact_phone", "runner_phone", "delivery_note"})
            t.erase(key);
    return t;
}

Json peopleOf(FakeService &service, const std::vector<Json> &tasks)
{
    Json people = Json::object();
    for (const Json &task : tasks)
        for (const char *key : {"publisher_id", "runner_id"}) {
            const Json &id = jsonField(task, key);
            if (!id.is_number_integer())
                continue;
            const QString userId = QString::number(id.get<std::int64_t>());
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

Json walletAnswer(FakeErrands &errands, const QString &userId)
{
    FakeErrands::Wallet &w = errands.wallet(userId);
    const Json titles = currencyTitles(errands);
    Json currencies = Json::array();
    for (const char *code : {"CNY", "QQD"}) {
        const std::int64_t balance = w.balances[code];
        const std::int64_t frozen = w.frozen[code];
        const bool cny = QLatin1String(code) == QLatin1String("CNY");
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

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

const QString kAnnexPath = QStringLiteral("/_fake/errand/annex/");

} // namespace

FakeErrands::FakeErrands(QObject *parent) : QObject(parent), bootstrap(defaultBootstrap()) {}

FakeErrands &FakeErrands::of(FakeService &service)
{
    return addOnOf<FakeErrands>(service, [&service] { return new FakeErrands(&service); });
}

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

bool FakeErrands::checkPayPassword(const QString &userId, const QString &pin)
{
    const Wallet &w = wallet(userId);
    return w.payPassword && *w.payPassword == pin;
}

int pushErrandChanged(FakeService &service, std::optional<std::int64_t> taskId)
{
    Json event = {{"type", "errand_changed"}};
    if (taskId)
        event["task_id"] = *taskId;
    return FakeRealtime::of(service).push(event);
}

void registerErrandHandlers(FakeService &service)
{
    FakeErrands &errands = FakeErrands::of(service);
    FakeErrands *e = &errands;
    FakeService *svc = &service;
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
            const char *key = role == QLatin1String("runner") ? "runner_id" : "publisher_id";
            const Json &id = jsonField(task, key);
            if (!id.is_number_integer() || QString::number(id.get<std::int64_t>()) != r.userId)
                continue;
            if (activeState(jsonText(jsonField(task, "state"))) == done)
                continue;
            mine.push_back(taskFor(task, r.userId));
        }
        std::sort(mine.begin(), mine.end(),
                  [](const Json &a, const Json &b) { return jsonInt(jsonField(a, "id")) > jsonInt(jsonField(b, "id")); });
        Json data = pageOf(mine, jsonInt(jsonField(r.query, "before")));
        std::vector<Json> shown = jsonMaps(jsonField(data, "list"));
        data["people"] = peopleOf(*svc, shown);
        return data;
    });

    on(errand + "detail", [e, svc](const FakeRequest &r) {
        const std::int64_t id = jsonInt(jsonField(r.query, "id"));
        for (const Json &task : e->tasks)
            if (jsonInt(jsonField(task, "id")) == id) {
                Json t = taskFor(task, r.userId);
                t["people"] = peopleOf(*svc, {task});
                return t;
            }
        throw FakeError(QStringLiteral("ERRAND_NOT_FOUND"), QStringLiteral("任务不存在"), 404);
    });

    on(errand + "upload", [e, svc](const FakeRequest &r) -> Json {
        const QString uploadId = bodyText(r.body, "upload_id");
        const auto size = bodyInt(r.body, "size");
        const auto offset = bodyInt(r.body, "offset");
        if (uploadId.size() != 33 || !uploadId.startsWith(QLatin1Char('e')) || !size || !offset || *size < 1)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("上传参数不完整"), 400);
        if (*size > kFileBytes)
            throw FakeError(QStringLiteral("ERRAND_FILE_TOO_LARGE"), QStringLiteral("文件太大"), 400);
        auto it = e->uploads.find(uploadId);
        if (it == e->uploads.end()) {
            if (*offset != 0)
                throw FakeError(QStringLiteral("ERRAND_UPLOAD_UNKNOWN"), QStringLiteral("上传已失效"), 409);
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
        if (upload.userId != r.userId || upload.size != *size || upload.sha256 != bodyText(r.body, "sha256"))
            throw FakeError(QStringLiteral("ERRAND_UPLOAD_MISMATCH"), QStringLiteral("上传内容不一致"), 409);
        if (*offset != upload.received.size())
            throw FakeError(QStringLiteral("ERRAND_UPLOAD_OFFSET"), QStringLiteral("上传位置不对"), 409);
        const auto decoded = QByteArray::fromBase64Encoding(bodyText(r.body, "content").toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || upload.received.size() + decoded.decoded.size() > upload.size)
            throw FakeError(QStringLiteral("ERRAND_UPLOAD_INVALID"), QStringLiteral("上传内容无效"), 400);
        if (e->stallNextChunks > 0) {
            --e->stallNextChunks;
            return {{"offset", *offset}};
        }
        if (e->overshootNextChunks > 0) {
            --e->overshootNextChunks;
            return {{"offset", upload.size + 1}};
        }
        upload.received += decoded.decoded;
        if (upload.received.size() < upload.size)
            return {{"offset", upload.received.size()}};
        if (sha256Hex(upload.received) != upload.sha256) {
            e->uploads.erase(it);
            throw FakeError(QStringLiteral("ERRAND_UPLOAD_CORRUPT"), QStringLiteral("文件校验失败"), 400);
        }
        const std::int64_t annexId = e->nextAnnexId++;
        e->annexes[annexId] = {annexId, upload.userId, upload.name, upload.kind, upload.purpose, upload.received};
        svc->onRaw(kAnnexPath + QString::number(annexId), [e, annexId](const QByteArray &, const QUrl &) {
            return RawAnswer{200, e->annexes[annexId].bytes, {{"Content-Type", "application/octet-stream"}}};
        });
        e->uploads.erase(it);
        return {{"annex_id", annexId}};
    });

    on(errand + "cancel_upload", [e](const FakeRequest &r) {
        const QString uploadId = bodyText(r.body, "upload_id");
        e->cancelledUploads << uploadId;
        e->uploads.erase(uploadId);
        return Json::object();
    });

    on(errand + "file", [e](const FakeRequest &r) -> Json {
        const auto it = e->annexes.find(jsonInt(jsonField(r.query, "id")));
        if (it == e->annexes.end())
            throw FakeError(QStringLiteral("ERRAND_FILE_NOT_FOUND"), QStringLiteral("文件不存在"), 404);
        const FakeErrands::Annex &a = it->second;
        return {{"url", (kAnnexPath + QString::number(a.id)).toStdString()},
                {"size", a.bytes.size()},
                {"sha256", sha256Hex(a.bytes).toStdString()},
                {"name", a.name.toStdString()},
                {"mime", a.kind == QLatin1String("image") ? "image/jpeg" : "application/octet-stream"}};
    });

    on(QStringLiteral("verification@qel_passport_verification_index"), [e](const FakeRequest &r) {
        FakeErrands::Wallet &w = e->wallet(r.userId);
        if (r.method == QLatin1String("POST")) {
            if (bodyText(r.body, "real_name").isEmpty() || bodyText(r.body, "passport_id").size() != 18)
                throw FakeError(QStringLiteral("IDENTITY_VERIFY_INVALID"), QStringLiteral("请填写真实姓名和身份证号"), 400);
            w.verify = {{"state", "pending"}, {"real_name", bodyText(r.body, "real_name").toStdString()}, {"note", ""}};
        }
        return w.verify;
    });

    on(wallet + "overview", [e](const FakeRequest &r) { return walletAnswer(*e, r.userId); });

    on(wallet + "ledger", [e](const FakeRequest &r) {
        const QString code = bodyText(r.query, "currency");
        std::vector<Json> lines;
        for (const Json &line : e->wallet(r.userId).ledger)
            if (jsonText(jsonField(line, "currency")) == code)
                lines.push_back(line);
        return pageOf(lines, jsonInt(jsonField(r.query, "before")));
    });
    on(wallet + "deposits", [e](const FakeRequest &r) {
        return pageOf(e->wallet(r.userId).deposits, jsonInt(jsonField(r.query, "before")));
    });
    on(wallet + "withdrawals", [e](const FakeRequest &r) {
        return pageOf(e->wallet(r.userId).withdrawals, jsonInt(jsonField(r.query, "before")));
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
        if (bodyText(r.query, "currency") == QLatin1String("CNY"))
            for (const Json &b : e->banks)
                list.push_back(b);
        return Json{{"list", list}};
    });
    on(wallet + "deposit_current", [](const FakeRequest &) { return Json{{"order", nullptr}}; });
    on(wallet + "password_verify", [e](const FakeRequest &r) {
        if (!e->wallet(r.userId).payPassword)
            throw FakeError(QStringLiteral("PAY_PASSWORD_NOT_SET"), QStringLiteral("请先设置支付密码"), 400);
        if (!e->checkPayPassword(r.userId, bodyText(r.body, "pay_password")))
            throw FakeError(QStringLiteral("PAY_PASSWORD_INVALID"), QStringLiteral("支付密码不正确"), 400);
        return Json::object();
    });

    // Test and demo control (loopback, like the service itself).
    service.onRaw(QStringLiteral("/_fake/errand/changed"), [svc](const QByteArray &, const QUrl &url) {
        const QUrlQuery query(url);
        bool ok = false;
        const std::int64_t taskId = query.queryItemValue(QStringLiteral("task_id")).toLongLong(&ok);
        const int links = pushErrandChanged(*svc, ok ? std::optional<std::int64_t>(taskId) : std::nullopt);
        return RawAnswer{200, QByteArray::fromStdString(Json{{"links", links}}.dump()),
                         {{"Content-Type", "application/json"}}};
    });
}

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
    e.depositAccounts = jsonMaps(jsonField(errands, "deposit_accounts"));
    e.banks = jsonMaps(jsonField(errands, "banks"));
    // Task times are offsets from now (seconds), so the demo never goes stale.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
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
        for (auto it = balances.begin(); balances.is_object() && it != balances.end(); ++it)
            w.balances[toQString(it.key())] = parseCents(jsonText(it.value()));
        const Json &frozen = jsonField(item, "frozen");
        for (auto it = frozen.begin(); frozen.is_object() && it != frozen.end(); ++it)
            w.frozen[toQString(it.key())] = parseCents(jsonText(it.value()));
        // Six months of history: one set of lines per month, newest first, ending at today's balance.
        const std::int64_t monthly = parseCents(jsonText(jsonField(item, "monthly_top_up")));
        std::int64_t balance = w.balances[QStringLiteral("CNY")];
        std::int64_t id = 600;
        for (int month = 0; month < 6; ++month) {
            const std::int64_t at = now - std::int64_t(month) * 30 * 86400 - 3600;
            const std::int64_t spent = monthly / 4 + month * 100;
            w.ledger.push_back({{"id", id--}, {"currency", "CNY"}, {"label", "悬赏支出"}, {"direction", "debit"},
                                {"amount", formatCents(spent).toStdString()},
                                {"balance", formatCents(balance).toStdString()},
                                {"note", "跑腿代办"}, {"created_at", at}});
            balance += spent;
            w.ledger.push_back({{"id", id--}, {"currency", "CNY"}, {"label", "充值"}, {"direction", "credit"},
                                {"amount", formatCents(monthly).toStdString()},
                                {"balance", formatCents(balance).toStdString()},
                                {"note", ""}, {"created_at", at - 86400}});
            balance -= monthly;
            w.ledger.push_back({{"id", id--}, {"currency", "QQD"}, {"label", "签到奖励"}, {"direction", "credit"},
                                {"amount", "10.00"}, {"balance", formatCents(w.balances[QStringLiteral("QQD")]).toStdString()},
                                {"note", ""}, {"created_at", at - 2 * 86400}});
            w.deposits.push_back({{"id", 300 - month}, {"currency", "CNY"}, {"amount", formatCents(monthly).toStdString()},
                                  {"fee", "0.00"}, {"status", month == 0 ? "pending" : "success"},
                                  {"account", "微信支付"}, {"note", ""}, {"created_at", at - 86400},
                                  {"purchase", true}});
            if (month % 2 == 1)
                w.withdrawals.push_back({{"id", 200 - month}, {"currency", "CNY"}, {"amount", "100.00"},
                                         {"fee", "0.10"}, {"status", "success"}, {"account", "招商银行 尾号 6688"},
                                         {"note", ""}, {"created_at", at - 3 * 86400}, {"purchase", false}});
        }
    }
    return true;
}

} // namespace velmora::fake
