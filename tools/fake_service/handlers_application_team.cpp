/*
 * Answers the requests that manage an application account: members and invitations, change of
 * owner, integration settings, client apps, followers and their tags. Handlers resolve the
 * application and the caller's role through lambdas shared across the constructor. Commands also
 * run inside `once`, which records them and stores their answers by request key, and edits of
 * existing records compare the caller's version with the stored one first. Applications, members
 * and invitations belong to FakeApplications; transfers, integrations, client apps and followers
 * are kept here by application id. A transfer can also be moved along without a request, through
 * scanAsOwner, scanAsSuccessor and expire.
 */
#include "handlers_application_team.h"

#include "core/time/clock.h"

#include "fake_service.h"
#include "handlers_applications.h"

#include <QRandomGenerator>
#include <algorithm>

namespace velmora::fake {

namespace {

// Writes two lowercase hex digits per random byte, so 16 bytes give 32 characters. The padding
// keeps small values at full width: 10 becomes "0a".
QString teamHex(int bytes)
{
    QString out;
    for (int i = 0; i < bytes; ++i)
        out += QString::number(QRandomGenerator::system()->bounded(256), 16).rightJustified(2, QLatin1Char('0'));
    return out;
}

// Accepts both forms a flag may arrive in: a JSON boolean as it is, anything else through jsonInt,
// where nonzero counts as set.
bool teamFlag(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    return jsonInt(value) != 0;
}

FakeError forbidden()
{
    return FakeError(QStringLiteral("APPLICATION_FORBIDDEN"), QStringLiteral("没有权限进行此操作"), 403);
}

FakeError stale()
{
    return FakeError(QStringLiteral("APPLICATION_VERSION_CHANGED"), QStringLiteral("内容已变化，请刷新后重试"), 409);
}

// The states of a transfer under way, in the order they are passed through. A new transfer is
// refused in these states and a cancellation is accepted only in them; "done", "cancelled" and
// "expired" fall outside, so a new one can start from there.
bool isActiveState(const QString &state)
{
    return state == QLatin1String("owner_scan") || state == QLatin1String("nominate") ||
           state == QLatin1String("successor_scan") || state == QLatin1String("ready");
}

} // namespace

FakeApplicationTeam &FakeApplicationTeam::of(FakeService &service)
{
    return addOnOf<FakeApplicationTeam>(service, [&] { return new FakeApplicationTeam(service); });
}

FakeApplicationTeam::FakeApplicationTeam(FakeService &service) : QObject(&service), m_service(service)
{
    // The handlers outlive this constructor, so they copy this pointer and the helper lambdas
    // below; capturing these locals by reference would leave them dangling.
    FakeApplications *apps = &FakeApplications::of(service);
    // Builds the full operation name: "invite" becomes "user@qel_service_user_invite".
    const auto op = [](const char *action) { return QStringLiteral("user@qel_service_user_") + QLatin1String(action); };
    // Users without an account, or with an empty name, are shown by a generic label followed by
    // their id, so lists never carry a blank name.
    const auto nameOf = [this](std::int64_t user) {
        const FakeAccounts::User *known = m_service.accounts().user(QString::number(user));
        return known && !known->name.isEmpty() ? known->name : QStringLiteral("用户") + QString::number(user);
    };
    // The application of the request and the caller's role in it; 404 or 403 otherwise.
    const auto appOf = [apps](const FakeRequest &r, const Json &from) -> FakeApplications::Application & {
        // `from` is the query for reads and the body for commands. The result is a reference into
        // the shared map, so whatever a handler changes on it is stored at once.
        const std::int64_t id = jsonInt(jsonField(from, "id"));
        const auto it = apps->applications.find(id);
        if (it == apps->applications.end())
            throw FakeError(QStringLiteral("APPLICATION_NOT_FOUND"), QStringLiteral("应用号不存在"), 404);
        if (!it->second.members.count(r.userId.toLongLong()))
            throw forbidden();
        return it->second;
    };
    // `at` throws for a caller who is not a member, so this may only be used on an application
    // that appOf has returned for the same request.
    const auto roleIn = [](const FakeApplications::Application &app, const FakeRequest &r) {
        return app.members.at(r.userId.toLongLong());
    };
    // Lets owners and admins pass. Editors are members too, so they get through appOf and are
    // stopped here.
    const auto manager = [roleIn](const FakeApplications::Application &app, const FakeRequest &r) {
        const QString role = roleIn(app, r);
        if (role != QLatin1String("owner") && role != QLatin1String("admin"))
            throw forbidden();
    };
    const auto owner = [roleIn](const FakeApplications::Application &app, const FakeRequest &r) {
        if (roleIn(app, r) != QLatin1String("owner"))
            throw forbidden();
    };
    // Commands run once per "request_key"; a resend gets the first answer (or `replay` of it).
    const auto once = [this, apps](const FakeRequest &r, const std::function<Json()> &apply,
                                    const std::function<Json(Json)> &replay = {}) {
        // Recorded before any check, so the log also holds resends and commands that end in an
        // error.
        apps->commands << r.body;
        const QString key = jsonText(jsonField(r.body, "request_key"));
        if (key.isEmpty())
            throw FakeError(QStringLiteral("REQUEST_KEY_REQUIRED"), QStringLiteral("缺少请求标识"), 400);
        // A known key is answered before the planned failures below are looked at, so a resend
        // doesn't use one up. It also skips the role checks inside `apply`: a former owner
        // repeating "transfer_confirm" still gets the first answer. The key is looked up on its
        // own, without the operation or the caller, so different commands need different keys.
        if (const auto done = m_answers.find(key); done != m_answers.end())
            return done->second;
        // Planned failures are taken one per command and thrown before `apply`, so the command
        // they hit changes nothing and stores no answer. The queued errors go first, then the
        // counted 403s.
        if (!apps->refuse.isEmpty())
            throw apps->refuse.takeFirst();
        if (apps->forbidNext > 0) {
            --apps->forbidNext;
            throw forbidden();
        }
        // If `apply` throws, nothing is stored under the key, and the same key can be sent again
        // to run the command afresh.
        Json answer = apply();
        m_answers[key] = replay ? replay(answer) : answer;
        return answer;
    };
    const auto transferRecord = [this](std::int64_t id) {
        // Indexing creates an entry for an application that has had no transfer, so the page gets
        // a record in that case too.
        const Transfer &t = transfers[id];
        // Only the two scanning states have a live code. The link carries it after "#" as 32 hex
        // digits, a dot and 64 hex digits; hex contains no dot, so the two parts split cleanly. In
        // other states the link is empty.
        const bool scanning = t.state == QLatin1String("owner_scan") || t.state == QLatin1String("successor_scan");
        const QString url = scanning ? QStringLiteral("https://") + m_service.baseUrl().host() +
                                           QStringLiteral("/qel_service/transfer/scan#") + t.challenge +
                                           QLatin1Char('.') + t.secret
                                     : QString();
        QString successor;
        // A successor of 0 means nobody has been nominated. In that case, and for an unknown
        // account, the text stays empty.
        if (t.successor)
            if (const FakeAccounts::User *u = m_service.accounts().user(QString::number(t.successor)))
                successor = u->name + QStringLiteral("（") + u->account + QStringLiteral("）");
        return Json{{"state", t.state.toStdString()},
                    {"version", t.version},
                    {"url", url.toStdString()},
                    {"successor", successor.toStdString()}};
    };

    // The directory's management record, when one is served, keeps its own keys (its
    // permissions among them) and gains the ones the team pages read.
    const Handler base = service.handlerOf(op("manage"));
    // `base` has to be fetched before this call registers a handler under the same name; looked up
    // afterwards, it could be this handler calling itself.
    service.on(
        op("manage"),
        [this, appOf, roleIn, base](const FakeRequest &r) {
            FakeApplications::Application &app = appOf(r, r.query);
            const QString role = roleIn(app, r);
            const bool manages = role == QLatin1String("owner") || role == QLatin1String("admin");
            Json record = base ? base(r) : Json::object();
            const Json team{{"id", app.id},
                        {"public_id", app.publicId.toStdString()},
                        {"name", app.name.toStdString()},
                        {"avatar", app.avatar.toStdString()},
                        {"description", app.description.toStdString()},
                        {"state", app.state.toStdString()},
                        {"role", role.toStdString()},
                        {"version", app.version},
                        {"certified", app.certified},
                        {"certification_state", app.certificationState.toStdString()},
                        {"identity_locked", app.certified},
                        {"can_edit", manages},
                        {"can_fans", manages},
                        {"can_members", manages},
                        {"can_publish", app.state == QLatin1String("active")},
                        {"menu", app.menu}};
            // The served record wins for keys it already has, except "version", which is taken
            // from here because the commands compare against it. A "can_" key missing from a
            // served record stays missing, so this merge grants no permission the directory left
            // out; without a base handler all of them are added.
            for (const auto &field : team.items()) {
                const bool permission = field.key().rfind("can_", 0) == 0;
                if (field.key() == "version" || !(record.contains(field.key()) || (base && permission)))
                    record[field.key()] = field.value();
            }
            return record;
        },
        true);

    service.on(
        op("members"),
        [this, apps, appOf, manager, nameOf](const FakeRequest &r) {
            FakeApplications::Application &app = appOf(r, r.query);
            manager(app, r);
            std::vector<std::pair<std::int64_t, QString>> members(app.members.begin(), app.members.end());
            // Puts the owner first. The sort is stable, so the other members keep the order they
            // had in the map.
            std::stable_sort(members.begin(), members.end(), [](const auto &a, const auto &b) {
                return (a.second == QLatin1String("owner")) > (b.second == QLatin1String("owner"));
            });
            Json list = Json::array();
            for (const auto &[user, role] : members)
                list.push_back(Json{{"user_id", user}, {"name", nameOf(user).toStdString()}, {"avatar", ""},
                                    {"role", role.toStdString()}});
            Json invitations = Json::array();
            // Invitations are never removed from the shared list, only marked, so the revoked ones
            // have to be filtered out here.
            for (const FakeApplications::Invitation &i : apps->invitations)
                if (i.application == app.id && i.state == QLatin1String("pending"))
                    invitations.push_back(Json{{"user_id", i.user}, {"name", nameOf(i.user).toStdString()},
                                               {"role", i.role.toStdString()}});
            return Json{{"list", list}, {"invitations", invitations}};
        },
        true);

    service.on(
        op("invite"),
        [this, apps, appOf, manager, once](const FakeRequest &r) {
            return once(r, [&] {
                FakeApplications::Application &app = appOf(r, r.body);
                manager(app, r);
                // Guards against edits from an outdated page. Two clients both at version 3 send a
                // change: the first succeeds and moves the application to 4, the second still says
                // 3 and gets a 409 with nothing changed.
                if (jsonInt(jsonField(r.body, "version")) != app.version)
                    throw stale();
                // "owner" is not accepted here; ownership moves only through the transfer steps.
                const QString role = jsonText(jsonField(r.body, "role"));
                if (role != QLatin1String("editor") && role != QLatin1String("admin"))
                    throw FakeError(QStringLiteral("APPLICATION_ROLE_INVALID"), QStringLiteral("角色无效"), 400);
                const QString account = jsonText(jsonField(r.body, "account")).trimmed();
                std::int64_t user = 0;
                // An empty account matches nobody, even a user whose own account is empty, and
                // ends in the 404 below.
                for (const auto &[id, u] : m_service.accounts().users())
                    if (!account.isEmpty() && u.account == account)
                        user = id.toLongLong();
                if (!user)
                    throw FakeError(QStringLiteral("USER_NOT_FOUND"), QStringLiteral("找不到这个账号"), 404);
                if (app.members.count(user))
                    throw FakeError(QStringLiteral("APPLICATION_MEMBER_EXISTS"), QStringLiteral("对方已是成员"), 409);
                // An earlier invitation still pending for this user is withdrawn first, so each
                // user has at most one pending per application and the latest role counts.
                for (FakeApplications::Invitation &i : apps->invitations)
                    if (i.application == app.id && i.user == user && i.state == QLatin1String("pending"))
                        i.state = QStringLiteral("revoked");
                // Only the invitation is stored; the user does not enter app.members here.
                apps->invitations.push_back(FakeApplications::Invitation{m_nextInvitation++, 1, app.id, user, role});
                ++app.version;
                return Json{{"id", app.id}, {"version", app.version}};
            });
        },
        true);

    service.on(
        op("member"),
        [this, apps, appOf, manager, once](const FakeRequest &r) {
            return once(r, [&] {
                FakeApplications::Application &app = appOf(r, r.body);
                manager(app, r);
                if (jsonInt(jsonField(r.body, "version")) != app.version)
                    throw stale();
                const std::int64_t user = jsonInt(jsonField(r.body, "user_id"));
                const bool active = teamFlag(jsonField(r.body, "active"));
                // One operation serves both lists. A member's role is changed or the member
                // removed; for anyone else the only valid request is withdrawing a pending
                // invitation with "active" off, and the rest is a 404.
                if (const auto member = app.members.find(user); member != app.members.end()) {
                    if (member->second == QLatin1String("owner"))
                        throw FakeError(QStringLiteral("APPLICATION_OWNER_FIXED"), QStringLiteral("不能修改所有者"), 400);
                    const QString role = jsonText(jsonField(r.body, "role"));
                    // Removal is decided before the role is looked at, so a removing request needs
                    // no valid role.
                    if (!active)
                        app.members.erase(member);
                    else if (role == QLatin1String("editor") || role == QLatin1String("admin"))
                        member->second = role;
                    else
                        throw FakeError(QStringLiteral("APPLICATION_ROLE_INVALID"), QStringLiteral("角色无效"), 400);
                } else {
                    const auto invitation = std::find_if(apps->invitations.begin(), apps->invitations.end(), [&](const auto &i) {
                        return i.application == app.id && i.user == user && i.state == QLatin1String("pending");
                    });
                    if (invitation == apps->invitations.end() || active)
                        throw FakeError(QStringLiteral("APPLICATION_MEMBER_NOT_FOUND"), QStringLiteral("成员不存在"), 404);
                    invitation->state = QStringLiteral("revoked");
                }
                ++app.version;
                return Json{{"id", app.id}, {"version", app.version}};
            });
        },
        true);

    service.on(
        op("transfer"),
        [appOf, owner, transferRecord](const FakeRequest &r) {
            FakeApplications::Application &app = appOf(r, r.query);
            owner(app, r);
            return transferRecord(app.id);
        },
        true);

    // Wraps a transfer step in what the steps share: the request key, the owner check, the
    // optional version check, the version increase and the answer. `step` is copied into the
    // returned handler because that handler is called long after this function has returned.
    const auto transferStep = [this, appOf, owner, once, transferRecord](std::function<void(Transfer &, const FakeRequest &, FakeApplications::Application &)> step,
                                                                         bool versioned) {
        return [appOf, owner, once, transferRecord, step, versioned, this](const FakeRequest &r) {
            return once(r, [&] {
                FakeApplications::Application &app = appOf(r, r.body);
                owner(app, r);
                Transfer &t = transfers[app.id];
                if (versioned && jsonInt(jsonField(r.body, "version")) != t.version)
                    throw stale();
                // Each step tests the state before it writes, so a refusal leaves the transfer and
                // its version as they were. The answer is built after the increase and carries the
                // version the next step must send.
                step(t, r, app);
                ++t.version;
                return transferRecord(app.id);
            });
        };
    };
    service.on(op("transfer_apply"),
               transferStep([](Transfer &t, const FakeRequest &, FakeApplications::Application &) {
                                // A finished, cancelled or expired transfer is reused: it starts
                                // over with a fresh code and no successor, while its version keeps
                                // counting, so a page from the previous round stays out of date.
                                // This step is registered without the version check.
                                if (isActiveState(t.state))
                                    throw FakeError(QStringLiteral("TRANSFER_ACTIVE"), QStringLiteral("已有进行中的更换"), 409);
                                t.state = QStringLiteral("owner_scan");
                                t.challenge = teamHex(16);
                                t.secret = teamHex(32);
                                t.successor = 0;
                            },
                            false),
               true);
    service.on(op("transfer_nominate"),
               transferStep([this](Transfer &t, const FakeRequest &r, FakeApplications::Application &app) {
                                if (t.state != QLatin1String("nominate"))
                                    throw FakeError(QStringLiteral("TRANSFER_STATE"), QStringLiteral("当前不能指定新所有者"), 409);
                                const QString account = jsonText(jsonField(r.body, "account")).trimmed();
                                std::int64_t user = 0;
                                for (const auto &[id, u] : m_service.accounts().users())
                                    if (!account.isEmpty() && u.account == account)
                                        user = id.toLongLong();
                                if (!user)
                                    throw FakeError(QStringLiteral("USER_NOT_FOUND"), QStringLiteral("找不到这个账号"), 404);
                                // The new owner need not be a member yet; only the present owner
                                // is turned down.
                                if (app.members.count(user) && app.members.at(user) == QLatin1String("owner"))
                                    throw FakeError(QStringLiteral("TRANSFER_SELF"), QStringLiteral("不能移交给自己"), 400);
                                t.state = QStringLiteral("successor_scan");
                                t.successor = user;
                                // The owner's scan cleared the first code. The successor gets a
                                // newly generated one, so the link the owner used does not work
                                // for this step.
                                t.challenge = teamHex(16);
                                t.secret = teamHex(32);
                            },
                            true),
               true);
    service.on(op("transfer_confirm"),
               transferStep([](Transfer &t, const FakeRequest &r, FakeApplications::Application &app) {
                                if (t.state != QLatin1String("ready"))
                                    throw FakeError(QStringLiteral("TRANSFER_STATE"), QStringLiteral("双方尚未确认"), 409);
                                // The caller has passed the owner check, so this demotes the
                                // outgoing owner to admin. The next line adds the successor if
                                // they were not a member and replaces their role if they were,
                                // which leaves one owner after both.
                                app.members[r.userId.toLongLong()] = QStringLiteral("admin");
                                app.members[t.successor] = QStringLiteral("owner");
                                t.state = QStringLiteral("done");
                                t.challenge.clear();
                                t.secret.clear();
                            },
                            true),
               true);
    service.on(op("transfer_cancel"),
               transferStep([](Transfer &t, const FakeRequest &, FakeApplications::Application &) {
                                if (!isActiveState(t.state))
                                    throw FakeError(QStringLiteral("TRANSFER_STATE"), QStringLiteral("没有进行中的更换"), 409);
                                t.state = QStringLiteral("cancelled");
                                // Clearing the code makes links already handed out stop matching
                                // in scanOf.
                                t.challenge.clear();
                                t.secret.clear();
                            },
                            true),
               true);

    // The scanned code: which change it belongs to, and what it lets this caller do.
    struct Scan {
        std::int64_t application = 0;
        QString step;
        bool canConfirm = false;
        QString statement;
    };
    const auto scanOf = [this, apps, nameOf](const FakeRequest &r) {
        const QString challenge = jsonText(jsonField(r.body, "challenge"));
        const QString secret = jsonText(jsonField(r.body, "secret"));
        for (auto &[id, t] : transfers) {
            // An empty challenge means the transfer has no live code. Without that test, a request
            // with both fields empty would match any transfer whose code has been cleared.
            if (t.challenge.isEmpty() || t.challenge != challenge || t.secret != secret)
                continue;
            const FakeApplications::Application &app = apps->applications[id];
            const std::int64_t caller = r.userId.toLongLong();
            Scan scan{id, {}, false, {}};
            if (t.state == QLatin1String("owner_scan")) {
                scan.step = QStringLiteral("owner");
                scan.canConfirm = app.members.count(caller) && app.members.at(caller) == QLatin1String("owner");
                scan.statement = QStringLiteral("确认由你发起「") + app.name + QStringLiteral("」的所有者更换。");
            } else if (t.state == QLatin1String("successor_scan")) {
                scan.step = QStringLiteral("successor");
                // The nominated user may confirm without being a member; membership comes only
                // with "transfer_confirm".
                scan.canConfirm = caller == t.successor;
                std::int64_t holder = 0;
                for (const auto &[user, role] : app.members)
                    if (role == QLatin1String("owner"))
                        holder = user;
                scan.statement = nameOf(holder) + QStringLiteral(" 将「") + app.name + QStringLiteral("」的所有权交给你。");
            }
            // A caller who may not confirm still gets the statement, with a note added. Inspecting
            // shows it to them, while scanning turns the same result into a 403.
            if (!scan.canConfirm && !scan.step.isEmpty())
                scan.statement += QStringLiteral("这张码不能由你确认。");
            return scan;
        }
        throw FakeError(QStringLiteral("TRANSFER_CODE_INVALID"), QStringLiteral("更换码无效或已过期"), 404);
    };
    service.on(
        op("transfer_inspect"),
        [scanOf](const FakeRequest &r) {
            // Inspecting changes nothing, so it needs no request key and can be repeated until the
            // code is used.
            const Scan scan = scanOf(r);
            return Json{{"step", scan.step.toStdString()},
                        {"statement", scan.statement.toStdString()},
                        {"can_confirm", scan.canConfirm}};
        },
        true);
    service.on(
        op("transfer_scan"),
        [this, once, scanOf](const FakeRequest &r) {
            return once(r, [&] {
                // The code takes the place of an application id and of the membership check, since
                // the successor may be an outsider. A successful scan clears the code, so a resend
                // would find nothing here; it works because `once` answers it from the stored
                // result.
                const Scan scan = scanOf(r);
                if (!scan.canConfirm)
                    throw forbidden();
                // canConfirm is true only for the two scanning steps, so anything other than
                // "owner" is the successor's scan.
                const bool advanced = scan.step == QLatin1String("owner") ? scanAsOwner(scan.application)
                                                                           : scanAsSuccessor(scan.application);
                if (!advanced)
                    throw FakeError(QStringLiteral("TRANSFER_STATE"), QStringLiteral("更换状态已变化"), 409);
                return Json{{"step", scan.step.toStdString()}, {"confirmed", true}};
            });
        },
        true);

    // The two secrets are reported only as present or not; their text appears solely in the answer
    // to the save that created them. An unset callback address is sent as null, not as an empty
    // string.
    const auto integrationOf = [this](const FakeApplications::Application &app) {
        const Integration &i = integrations[app.id];
        Json allowlist = Json::array();
        for (const QString &entry : i.allowlist)
            allowlist.push_back(entry.toStdString());
        return Json{{"app_id", app.publicId.toStdString()},
                    {"has_app_secret", !i.appSecret.isEmpty()},
                    {"has_callback_secret", !i.callbackSecret.isEmpty()},
                    {"ip_allowlist", allowlist},
                    {"callback_url", i.callbackUrl.isEmpty() ? Json() : Json(i.callbackUrl.toStdString())},
                    {"callback_enabled", i.callbackEnabled},
                    {"version", i.version},
                    {"events", i.events}};
    };
    service.on(
        op("integration"),
        [appOf, manager, integrationOf](const FakeRequest &r) {
            FakeApplications::Application &app = appOf(r, r.query);
            manager(app, r);
            return integrationOf(app);
        },
        true);
    service.on(
        op("integration_save"),
        [this, appOf, manager, once](const FakeRequest &r) {
            // A repeat of a carried-out save says so, without the one-time secrets again.
            const auto replay = [](Json answer) {
                // `once` stores this reduced copy under the key, while the first caller still
                // receives the full answer. A client that lost that answer has to rotate the
                // secret to see one again.
                answer.erase("secret");
                answer.erase("app_secret");
                answer["replayed"] = true;
                return answer;
            };
            return once(
                r,
                [&] {
                    FakeApplications::Application &app = appOf(r, r.body);
                    manager(app, r);
                    // Checked on saving only, so an uncertified application can still read its
                    // settings.
                    if (!app.certified)
                        throw FakeError(QStringLiteral("APPLICATION_NOT_CERTIFIED"), QStringLiteral("应用号尚未认证"), 403);
                    Integration &i = integrations[app.id];
                    if (jsonInt(jsonField(r.body, "version")) != i.version)
                        throw stale();
                    const QString url = jsonText(jsonField(r.body, "callback_url")).trimmed();
                    // An empty address is allowed and removes the callback. This check, like those
                    // above it, comes before the first write, so a refused save leaves the
                    // settings whole.
                    if (!url.isEmpty() && !url.startsWith(QLatin1String("https://")))
                        throw FakeError(QStringLiteral("CALLBACK_URL_INVALID"), QStringLiteral("回调地址必须是 https 地址"), 400);
                    QStringList allowlist;
                    // The list arrives as text with one entry per line. Blank lines are dropped
                    // and the rest trimmed, so "a", an empty line and " b " are stored as "a" and
                    // "b".
                    for (const QString &line : jsonText(jsonField(r.body, "ip_allowlist")).split(QLatin1Char('\n')))
                        if (!line.trimmed().isEmpty())
                            allowlist << line.trimmed();
                    i.allowlist = allowlist;
                    i.callbackUrl = url;
                    i.callbackEnabled = teamFlag(jsonField(r.body, "callback_enabled"));
                    ++i.version;
                    Json answer{{"version", i.version}, {"replayed", false}};
                    // Has to follow the assignments above, because it looks at the new enabled
                    // flag. The first save that enables callbacks with an address creates a secret
                    // unasked; later saves keep it unless "rotate_secret" is set.
                    const bool firstSecret = i.callbackEnabled && !url.isEmpty() && i.callbackSecret.isEmpty();
                    if (teamFlag(jsonField(r.body, "rotate_secret")) || firstSecret) {
                        i.callbackSecret = QStringLiteral("whs_") + teamHex(24);
                        answer["secret"] = i.callbackSecret.toStdString();
                    }
                    if (teamFlag(jsonField(r.body, "rotate_app_secret"))) {
                        // The prefix and 24 random bytes in hex make 52 characters. The app secret
                        // is created only on request, never as a side effect of a save.
                        i.appSecret = QStringLiteral("qas_") + teamHex(24);
                        answer["app_secret"] = i.appSecret.toStdString();
                    }
                    return answer;
                },
                replay);
        },
        true);
    service.on(
        op("apps"),
        [this, appOf, manager](const FakeRequest &r) {
            FakeApplications::Application &app = appOf(r, r.query);
            manager(app, r);
            Json list = Json::array();
            for (const Json &a : serviceApps[app.id])
                list.push_back(a);
            return Json{{"list", list}, {"limit", appLimit}};
        },
        true);
    service.on(
        op("app_save"),
        [this, appOf, manager, once](const FakeRequest &r) {
            return once(r, [&] {
                FakeApplications::Application &app = appOf(r, r.body);
                manager(app, r);
                const QString name = jsonText(jsonField(r.body, "name")).trimmed();
                const Json &redirects = jsonField(r.body, "redirect_uris");
                // The name is measured after trimming, and one redirect address at least is
                // required. All of the input is checked before the list is touched, so a refused
                // save adds no half-filled app.
                if (name.size() < 2 || !redirects.is_array() || redirects.empty())
                    throw FakeError(QStringLiteral("SERVICE_APP_INVALID"), QStringLiteral("应用信息不完整"), 400);
                for (const Json &uri : redirects)
                    if (!jsonText(uri).startsWith(QLatin1String("https://")))
                        throw FakeError(QStringLiteral("SERVICE_APP_REDIRECT_INVALID"), QStringLiteral("回调地址必须是 https 地址"),
                                        400);
                std::vector<Json> &list = serviceApps[app.id];
                const QString clientId = jsonText(jsonField(r.body, "client_id"));
                // Points into the vector, so it must be taken after any push_back, which may move
                // the elements. The create branch does so, and the edit branch adds nothing.
                Json *target = nullptr;
                if (!clientId.isEmpty()) {
                    for (Json &a : list)
                        if (jsonText(jsonField(a, "client_id")) == clientId)
                            target = &a;
                    if (!target)
                        throw FakeError(QStringLiteral("SERVICE_APP_NOT_FOUND"), QStringLiteral("应用不存在"), 404);
                    // Only an edit has a stored version to compare with; the version sent when
                    // creating an app is ignored.
                    if (jsonInt(jsonField(*target, "version")) != jsonInt(jsonField(r.body, "version")))
                        throw stale();
                } else {
                    // The limit applies to new apps alone, so a full list can still be edited.
                    // Disabled apps stay in the list and count towards it.
                    if (int(list.size()) >= appLimit)
                        throw FakeError(QStringLiteral("SERVICE_APP_LIMIT"), QStringLiteral("应用数量已达上限"), 409);
                    // Starts at version 0 because the shared code below adds one, so a new app is
                    // answered as version 1.
                    list.push_back(Json{{"client_id", (QStringLiteral("svc_") + teamHex(8)).toStdString()},
                                        {"state", "active"},
                                        {"version", 0}});
                    target = &list.back();
                }
                Json &a = *target;
                // A save carries the whole form: these fields are replaced, not merged, so one
                // left out of the request doesn't keep its old value. "client_id" and "state" are
                // left alone; the state changes through "app_state".
                a["name"] = name.toStdString();
                a["redirect_uris"] = redirects;
                a["union_enabled"] = teamFlag(jsonField(r.body, "union_enabled"));
                a["membership_enabled"] = teamFlag(jsonField(r.body, "membership_enabled"));
                a["android_package"] = jsonText(jsonField(r.body, "android_package")).toStdString();
                // Anything but an array is stored as an empty one, so readers can rely on finding
                // a list.
                a["android_sha256"] = jsonField(r.body, "android_sha256").is_array() ? jsonField(r.body, "android_sha256")
                                                                                     : Json::array();
                a["version"] = jsonInt(jsonField(a, "version")) + 1;
                return a;
            });
        },
        true);
    service.on(
        op("app_state"),
        [this, appOf, manager, once](const FakeRequest &r) {
            return once(r, [&] {
                FakeApplications::Application &app = appOf(r, r.body);
                manager(app, r);
                const QString clientId = jsonText(jsonField(r.body, "client_id"));
                const QString state = jsonText(jsonField(r.body, "state"));
                if (state != QLatin1String("active") && state != QLatin1String("disabled"))
                    throw FakeError(QStringLiteral("SERVICE_APP_STATE_INVALID"), QStringLiteral("状态无效"), 400);
                // The version compared and raised is the app's own, not the application's. If no
                // id matches, the loop ends and the 404 below is thrown.
                for (Json &a : serviceApps[app.id]) {
                    if (jsonText(jsonField(a, "client_id")) != clientId)
                        continue;
                    if (jsonInt(jsonField(a, "version")) != jsonInt(jsonField(r.body, "version")))
                        throw stale();
                    a["state"] = state.toStdString();
                    a["version"] = jsonInt(jsonField(a, "version")) + 1;
                    return a;
                }
                throw FakeError(QStringLiteral("SERVICE_APP_NOT_FOUND"), QStringLiteral("应用不存在"), 404);
            });
        },
        true);

    // The followers, newest first, 20 a page; filtered by a name part and a tag.
    service.on(
        op("fans"),
        [this, appOf, manager](const FakeRequest &r) {
            FakeApplications::Application &app = appOf(r, r.query);
            manager(app, r);
            // The first request for an application fills in its sample followers, so the list is
            // never empty at the start.
            Fans &all = fansOf(app.id);
            const QString name = jsonText(jsonField(r.query, "name")).trimmed();
            const std::int64_t tag = jsonInt(jsonField(r.query, "tag"));
            const std::int64_t before = jsonInt(jsonField(r.query, "before"));
            std::vector<const Fan *> matching;
            // Both filters must match when both are given; an empty name or a tag of 0 switches
            // that filter off. `matching` holds pointers into all.list, which stays unchanged
            // while the answer is built.
            for (const Fan &f : all.list)
                if ((name.isEmpty() || f.name.contains(name)) &&
                    (tag == 0 || std::find(f.tags.begin(), f.tags.end(), tag) != f.tags.end()))
                    matching.push_back(&f);
            // An id that no tag has gives null, which the follower rows leave out. With `counted`,
            // the number is worked out over all followers, not just those the filters matched.
            const auto tagJson = [&all](std::int64_t id, bool counted) {
                for (const FanTag &t : all.tags) {
                    if (t.id != id)
                        continue;
                    Json out{{"id", t.id}, {"name", t.name.toStdString()}};
                    if (counted) {
                        out["count"] = std::count_if(all.list.begin(), all.list.end(), [id](const Fan &f) {
                            return std::find(f.tags.begin(), f.tags.end(), id) != f.tags.end();
                        });
                        out["version"] = t.version;
                    }
                    return out;
                }
                return Json();
            };
            Json list = Json::array();
            std::size_t shown = 0;
            std::string next;
            for (const Fan *f : matching) {
                // The cursor is the follow number of the last row already sent, and paging relies
                // on the list being in descending order of that number.
                if (before > 0 && f->follow >= before)
                    continue;
                // A cursor is set only when a 21st match exists. For application 1 the numbers run
                // from 1045 down to 1001: the first page ends at 1026 and returns that as the
                // cursor, the second ends at 1006, and the third holds the last five with an empty
                // cursor.
                if (shown == 20) {
                    next = std::to_string(list.back()["follow"].get<std::int64_t>());
                    break;
                }
                Json tags = Json::array();
                for (const std::int64_t t : f->tags)
                    if (Json one = tagJson(t, false); !one.is_null())
                        tags.push_back(std::move(one));
                list.push_back(Json{{"follow", f->follow},
                                    {"name", f->name.toStdString()},
                                    {"avatar", ""},
                                    {"followed_at", f->followedAt},
                                    {"referrer", f->referrer.toStdString()},
                                    {"tags", tags}});
                ++shown;
            }
            Json tags = Json::array();
            for (const FanTag &t : all.tags)
                tags.push_back(tagJson(t.id, true));
            // The total counts the filtered followers without regard to the cursor, so it is the
            // same on every page.
            return Json{{"list", list}, {"tags", tags}, {"next", next}, {"total", matching.size()}};
        },
        true);
    // The reference points into the tag vector and is good only until a tag is added or removed.
    const auto tagIn = [](Fans &all, const Json &body) -> FanTag & {
        const std::int64_t id = jsonInt(jsonField(body, "tag_id"));
        for (FanTag &t : all.tags)
            if (t.id == id)
                return t;
        throw FakeError(QStringLiteral("FAN_TAG_NOT_FOUND"), QStringLiteral("标签不存在"), 404);
    };
    const auto tagName = [](const Json &body) {
        // The length is checked after trimming, so a name of nothing but spaces is refused, and
        // the trimmed form is what gets stored.
        const QString name = jsonText(jsonField(body, "name")).trimmed();
        if (name.isEmpty() || name.size() > 20)
            throw FakeError(QStringLiteral("FAN_TAG_NAME_INVALID"), QStringLiteral("标签名称需为 1 到 20 个字"), 400);
        return name;
    };
    service.on(
        op("fan_tag"),
        [this, appOf, manager, once, tagName](const FakeRequest &r) {
            return once(r, [&] {
                FakeApplications::Application &app = appOf(r, r.body);
                manager(app, r);
                Fans &all = fansOf(app.id);
                // The counter is shared by all applications, so a tag id is not repeated between
                // them. The braces are evaluated from left to right: a refused name throws after
                // the counter has moved, which leaves a gap in the ids but adds no tag.
                all.tags.push_back(FanTag{m_nextTag++, tagName(r.body), 1});
                return Json{{"id", all.tags.back().id}, {"version", 1}};
            });
        },
        true);
    service.on(
        op("fan_tag_rename"),
        [this, appOf, manager, once, tagIn, tagName](const FakeRequest &r) {
            return once(r, [&] {
                FakeApplications::Application &app = appOf(r, r.body);
                manager(app, r);
                FanTag &tag = tagIn(fansOf(app.id), r.body);
                if (jsonInt(jsonField(r.body, "version")) != tag.version)
                    throw stale();
                // tagName throws on a bad name before anything is assigned, so the old name and
                // version survive a refusal.
                tag.name = tagName(r.body);
                ++tag.version;
                return Json{{"id", tag.id}, {"version", tag.version}};
            });
        },
        true);
    service.on(
        op("fan_tag_delete"),
        [this, appOf, manager, once, tagIn](const FakeRequest &r) {
            return once(r, [&] {
                FakeApplications::Application &app = appOf(r, r.body);
                manager(app, r);
                Fans &all = fansOf(app.id);
                FanTag &tag = tagIn(all, r.body);
                if (jsonInt(jsonField(r.body, "version")) != tag.version)
                    throw stale();
                // `tag` refers to the element about to be erased, so its id is copied out first.
                // The followers are then cleaned of that id, so none keeps a tag that no longer
                // exists.
                const std::int64_t id = tag.id;
                std::erase_if(all.tags, [id](const FanTag &t) { return t.id == id; });
                for (Fan &f : all.list)
                    std::erase(f.tags, id);
                return Json{{"id", id}};
            });
        },
        true);
    service.on(
        op("fan_tag_assign"),
        [this, appOf, manager, once, tagIn](const FakeRequest &r) {
            return once(r, [&] {
                FakeApplications::Application &app = appOf(r, r.body);
                manager(app, r);
                Fans &all = fansOf(app.id);
                const FanTag &tag = tagIn(all, r.body);
                const Json &active = jsonField(r.body, "active");
                // A flag is the integer 1 or 0, never a JSON boolean.
                if (!active.is_number_integer() || (jsonInt(active) != 0 && jsonInt(active) != 1))
                    throw FakeError(QStringLiteral("FAN_TAG_ACTIVE_INVALID"), QStringLiteral("参数无效"), 400);
                const std::int64_t follow = jsonInt(jsonField(r.body, "follow"));
                const auto fan = std::find_if(all.list.begin(), all.list.end(), [follow](const Fan &f) { return f.follow == follow; });
                if (fan == all.list.end())
                    throw FakeError(QStringLiteral("FAN_NOT_FOUND"), QStringLiteral("粉丝不存在"), 404);
                // Removing before adding makes the command repeatable: assigning a tag twice
                // leaves it once, at the end of the list, and removing one that isn't set does
                // nothing. The tag's version is not affected.
                std::erase(fan->tags, tag.id);
                if (jsonInt(active) == 1)
                    fan->tags.push_back(tag.id);
                return Json{{"follow", follow}, {"tag_id", tag.id}, {"active", jsonInt(active)}};
            });
        },
        true);
}

FakeApplicationTeam::Fans &FakeApplicationTeam::fansOf(std::int64_t application)
{
    // Uses find so that an existing entry, even one whose list is empty, is returned as it is and
    // the samples are made only once per application.
    const auto found = fans.find(application);
    if (found != fans.end())
        return found->second;
    Fans &made = fans[application];
    static const char *const family[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周"};
    static const char *const given[] = {"小雨", "晓明", "思远", "佳怡", "子涵"};
    const std::int64_t start = m_service.clock().nowSeconds();
    for (int i = 0; i < 45; ++i) {
        Fan f;
        // Application 2 gets the numbers 2045 down to 2001. The spacing of 1000 keeps the ranges
        // of different applications apart as long as there are fewer than 1000 samples each.
        f.follow = application * 1000 + 45 - i;
        // Nine family names times five given names make 45 different pairs; follower 10 takes the
        // second of each. A loop beyond 45 would read past the end of the given names.
        f.name = QString::fromUtf8(family[i % 9]) + QString::fromUtf8(given[i / 9]);
        // Each follower joined a day before the previous one, so the dates fall together with the
        // follow numbers and both orders agree.
        f.followedAt = start - std::int64_t(i) * 86'400;
        f.referrer = i % 4 == 0 ? QStringLiteral("林晓") : QString();
        made.list.push_back(std::move(f));
    }
    made.tags = {FanTag{m_nextTag++, QStringLiteral("老顾客"), 1}, FanTag{m_nextTag++, QStringLiteral("定制意向"), 1}};
    // Every second follower from the first on gets the first tag, 23 of the 45; the second tag
    // starts out unused.
    for (int i = 0; i < 45; i += 2)
        made.list[size_t(i)].tags.push_back(made.tags[0].id);
    return made;
}

// Moves a transfer from the owner's scan to the nomination. In any other state it returns false
// and leaves the transfer as it is, so a second scan cannot advance it twice. Clearing the code
// uses up the link, and the raised version means the owner's page has to reload before it can
// nominate.
bool FakeApplicationTeam::scanAsOwner(std::int64_t application)
{
    Transfer &t = transfers[application];
    if (t.state != QLatin1String("owner_scan"))
        return false;
    t.state = QStringLiteral("nominate");
    t.challenge.clear();
    t.secret.clear();
    ++t.version;
    return true;
}

bool FakeApplicationTeam::scanAsSuccessor(std::int64_t application)
{
    // The successor set by the nomination is kept; "transfer_confirm" needs it to hand over the
    // role.
    Transfer &t = transfers[application];
    if (t.state != QLatin1String("successor_scan"))
        return false;
    t.state = QStringLiteral("ready");
    t.challenge.clear();
    t.secret.clear();
    ++t.version;
    return true;
}

// Ends a transfer from whatever state it is in, without the state check of the scans. The cleared
// code stops matching, and since "expired" is not an active state, "transfer_apply" can start
// again.
void FakeApplicationTeam::expire(std::int64_t application)
{
    Transfer &t = transfers[application];
    t.state = QStringLiteral("expired");
    t.challenge.clear();
    t.secret.clear();
    ++t.version;
}

void FakeApplicationTeam::installDemo(std::int64_t owner)
{
    FakeApplications &apps = FakeApplications::of(m_service);
    FakeAccounts &accounts = m_service.accounts();
    static const char *const people[][3] = {{"10002", "周一鸣", "zhouyiming"},
                                            {"10003", "陈婉清", "chenwanqing"},
                                            {"10004", "何家乐", "hejiale"},
                                            {"10005", "孙晓雯", "sunxiaowen"}};
    // Adds only the accounts that are missing, so users set up earlier keep their names.
    for (const auto &person : people)
        if (!accounts.user(QString::fromLatin1(person[0])))
            accounts.addUser(QString::fromLatin1(person[0]), QString::fromUtf8(person[1]), QString::fromLatin1(person[2]));
    // Creates the application if it is missing. Only two members and the version are set here;
    // other members and fields stay as they were found.
    FakeApplications::Application &property = apps.applications[kPropertyApplication];
    property.members[owner] = QStringLiteral("owner");
    property.members[10002] = QStringLiteral("editor");
    property.version = 3;
    // This user is invited but not a member, so the member page has a pending invitation to show
    // beside the list.
    apps.invitations.push_back(
        FakeApplications::Invitation{m_nextInvitation++, 1, kPropertyApplication, 10005, QStringLiteral("admin")});
    // Replaces the whole list. The entry has the same keys that "app_save" writes, so the demo app
    // can be edited and disabled like one created by a request, starting from version 1.
    serviceApps[kPropertyApplication] = {
        Json{{"name", "栖木物业小程序"},
             {"client_id", "svc_8f3a1c2e9b7d4a60"},
             {"redirect_uris", Json::array({"https://wuye.example.com/oidc/callback"})},
             {"union_enabled", true},
             {"membership_enabled", false},
             {"android_package", ""},
             {"android_sha256", Json::array()},
             {"state", "active"},
             {"version", 1}}};
    integrations[kPropertyApplication].events =
        Json::array({Json{{"event_id", "evt_20261201_0001"}, {"state", "delivered"}, {"attempts", 1}, {"last_error", ""}}});
}

void registerApplicationTeamHandlers(FakeService &service)
{
    // Creating the object is enough: its constructor installs the handlers, and the service, as
    // its QObject parent, owns it. The returned reference is not needed.
    FakeApplicationTeam::of(service);
}

} // namespace velmora::fake
