/*
 * Answers the application commands of the fake service from state held in memory: the applications
 * with their members, each user's followed ids, the verified users and the invitations. The
 * constructor seeds the flower shop, hooks the followed directory into the people snapshots and
 * registers the handlers, so creating the object is what makes the commands answerable. Reads
 * build their records straight from that state. Follow, leave and respond go through one wrapper
 * that keeps the answer by request key, so a resend does not act twice. The demo install fills the
 * same state and adds matching posts to the community feed, which some reads restore if the feed
 * was seeded again.
 */
#include "handlers_applications.h"

#include "fake_people.h"
#include "core/time/clock.h"
#include "handlers_community.h"
#include "fake_service.h"

#include <algorithm>

namespace velmora::fake {

namespace {

Json menuItem(const char *title, const char *type, const char *content)
{
    return Json{{"title", title}, {"type", type}, {"content", content}};
}

// Only the middle entry nests: "shop" has no content of its own and carries its targets in
// "items", while the entries around it are leaves.
Json flowerMenu()
{
    Json shop = menuItem("商店", "shop", "");
    shop["items"] = Json::array({menuItem("鲜花订购", "shop", ""), menuItem("绿植养护", "web", "https://example.com/care")});
    return Json::array({menuItem("店铺介绍", "introduction", "栖木花店，每天清晨到货，小区内免费配送。"), shop,
                        menuItem("动态", "posts", "")});
}

// A user id that is not a number converts to 0, so such a caller is looked up as user 0 rather
// than refused here.
std::int64_t callerOf(const FakeRequest &r)
{
    return r.userId.toLongLong();
}

// A 1|0 flag; true and false are taken too.
bool flagOf(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // Any other non-zero number counts as set too, so 2 reads as true.
    return jsonInt(value) != 0;
}

} // namespace

// The factory's object takes the service as its QObject parent, which deletes it. Its constructor
// registers the handlers, so the call that creates it has that effect as well.
FakeApplications &FakeApplications::of(FakeService &service)
{
    return addOnOf<FakeApplications>(service, [&] { return new FakeApplications(service); });
}

// Gives "a" and the id in lower-case hex, padded to 20 digits: 30 becomes "a", eighteen zeros and
// "1e". The list command lower-cases its search text but not the public id, so upper-case digits
// here would stop matching.
QString FakeApplications::publicIdOf(std::int64_t id)
{
    return QStringLiteral("a") + QString::number(id, 16).rightJustified(20, QLatin1Char('0'));
}

// Meant for applications already known to be followed, as "following" is fixed to true.
// "available" is written only when false, so a reader must take its absence as available. The menu
// is sent even for an unavailable application, unlike in publicRecord.
Json FakeApplications::followedItem(const Application &app) const
{
    Json item{{"id", app.id},
                {"public_id", app.publicId.toStdString()},
                {"name", app.name.toStdString()},
                {"avatar", app.avatar.toStdString()},
                {"description", app.description.toStdString()},
                {"menu", app.menu},
                {"following", true}};
    if (!app.available)
        item["available"] = false;
    return item;
}

// The record as this user sees it. An unavailable application keeps its other fields but shows an
// empty menu, and "role" is present only for a member.
Json FakeApplications::publicRecord(const Application &app, std::int64_t user) const
{
    // Looked up with find because the method is const and a user without a list must not gain one;
    // such a user follows nothing.
    const auto list = following.find(user);
    const bool follows = list != following.end() && std::find(list->second.begin(), list->second.end(), app.id) != list->second.end();
    Json record{{"id", app.id},
                {"public_id", app.publicId.toStdString()},
                {"name", app.name.toStdString()},
                {"avatar", app.avatar.toStdString()},
                {"description", app.description.toStdString()},
                {"following", follows},
                {"certified", app.certified},
                {"certification_state", app.certificationState.toStdString()},
                {"certified_at", app.certifiedAt},
                {"available", app.available},
                {"can_manage", app.members.count(user) > 0},
                {"menu", app.available ? app.menu : Json::array()}};
    if (const auto member = app.members.find(user); member != app.members.end())
        record["role"] = member->second.toStdString();
    return record;
}

// Needs a member: at() throws std::out_of_range for anyone else, so the manage handler passes
// through memberOf first. It extends publicRecord with rights by role; an editor, for example,
// gets can_publish but neither can_edit nor can_fans.
Json FakeApplications::manageRecord(const Application &app, std::int64_t user) const
{
    const QString role = app.members.at(user);
    const bool owner = role == QLatin1String("owner");
    const bool admin = owner || role == QLatin1String("admin");
    Json record = publicRecord(app, user);
    record["state"] = app.state.toStdString();
    record["avatar_annex_id"] = app.avatarAnnexId;
    record["has_license"] = app.hasLicense;
    record["recertification"] = false;
    record["review_state"] = "";
    record["can_edit"] = admin;
    record["can_fans"] = admin;
    record["can_publish"] = admin || role == QLatin1String("editor");
    // Only the owner runs the team and the developer settings.
    if (owner)
        record["can_members"] = true;
    // Puts the real menu back, since publicRecord blanks it for an unavailable application and the
    // team still has to edit it.
    record["menu"] = app.menu;
    return record;
}

// Keeps the order in which the applications were followed and skips ids that have no application.
// With the feature disabled the list is empty, but the verified flag is still reported.
Json FakeApplications::directoryOf(std::int64_t user) const
{
    Json list = Json::array();
    const auto it = following.find(user);
    if (enabled && it != following.end())
        for (const std::int64_t id : it->second)
            if (const auto app = applications.find(id); app != applications.end())
                list.push_back(followedItem(app->second));
    const auto v = verified.find(user);
    return Json{{"enabled", enabled}, {"verified", v != verified.end() && v->second}, {"following", list}};
}

FakeApplications::FakeApplications(FakeService &service) : QObject(&service), m_service(service)
{
    // The business room's application is known to every account.
    Application &flowers = applications[kFlowerShopApplication];
    flowers.id = kFlowerShopApplication;
    flowers.publicId = QString::fromLatin1(kFlowerShopPublicId);
    flowers.name = QStringLiteral("栖木花店");
    flowers.description = QStringLiteral("每天清晨到货的鲜花与绿植，小区内免费配送。");
    flowers.certified = true;
    flowers.certificationState = QStringLiteral("approved");
    flowers.certifiedAt = 1'735'689'600;
    flowers.menu = flowerMenu();
    // Every directory snapshot of a user with applications carries their directory.
    FakePeople::of(service).snapshotParts.push_back([this](std::int64_t owner, Json &snapshot) {
        // Tests that an entry exists, not that it is true: a user stored as unverified still gets
        // a directory, while one without an entry gets a snapshot with no "applications" field.
        if (verified.count(owner))
            snapshot["applications"] = directoryOf(owner);
    });
    // Builds the full command name, so op("list") is "user@qel_service_user_list". The two
    // commands outside this prefix spell their names out below.
    const auto op = [](const char *action) { return QStringLiteral("user@qel_service_user_") + QLatin1String(action); };
    // Commands run once per "request_key"; a resend gets the first answer again.
    const auto once = [this](const FakeRequest &r, const std::function<Json()> &apply) {
        // Recorded ahead of all checks, so resends and refused requests appear in the log too.
        commands << r.body;
        const QString key = jsonText(jsonField(r.body, "request_key"));
        if (key.isEmpty())
            throw FakeError(QStringLiteral("REQUEST_KEY_REQUIRED"), QStringLiteral("缺少请求标识"), 400);
        // Comes before the planned refusals, so a resend of an answered command does not use one
        // up. The key alone selects the answer, whatever the command or caller, so each new action
        // needs a fresh key.
        if (const auto done = m_answers.find(key); done != m_answers.end())
            return done->second;
        // Each queued refusal is taken by one new command, in order, and goes ahead of forbidNext:
        // with one queued and forbidNext at 2, the next three new commands fail.
        if (!refuse.isEmpty())
            throw refuse.takeFirst();
        if (forbidNext > 0) {
            --forbidNext;
            throw FakeError(QStringLiteral("APPLICATION_FORBIDDEN"), QStringLiteral("没有权限进行此操作"), 403);
        }
        // If the action throws, nothing is stored, so the same key can be sent again and the
        // action is tried afresh.
        Json answer = apply();
        m_answers[key] = answer;
        return answer;
    };

    service.on(
        op("bootstrap"),
        [this](const FakeRequest &r) {
            const std::int64_t user = callerOf(r);
            Json list = Json::array();
            // Lists the caller's unanswered invitations. The version goes along because the
            // respond command must send the same one back.
            for (const Invitation &i : invitations) {
                if (i.user != user || i.state != QLatin1String("pending"))
                    continue;
                const auto app = applications.find(i.application);
                list.push_back(Json{{"id", i.id},
                                    {"version", i.version},
                                    {"name", app == applications.end() ? "" : app->second.name.toStdString()},
                                    {"role", i.role.toStdString()}});
            }
            const auto v = verified.find(user);
            return Json{{"verified", v != verified.end() && v->second}, {"can_create", canCreate}, {"invitations", list}};
        },
        true);

    service.on(
        op("list"),
        [this](const FakeRequest &r) {
            const std::int64_t user = callerOf(r);
            const QString search = jsonText(jsonField(r.query, "search")).trimmed().toLower();
            // The cursor is the last id of the page before; 0 or less starts from the newest.
            const std::int64_t before = jsonInt(jsonField(r.query, "before"));
            std::vector<const Application *> mine;
            for (const auto &[id, app] : applications) {
                if (!app.members.count(user) || (before > 0 && id >= before))
                    continue;
                // Name and public id match on a part of the text, the numeric id only as a whole:
                // "10" finds id 10, but 101 only if its name or public id contains "10".
                if (!search.isEmpty() && !app.name.toLower().contains(search) && !app.publicId.contains(search) &&
                    QString::number(id) != search)
                    continue;
                mine.push_back(&app);
            }
            // Newest id first. The cursor depends on this order, as the next page is whatever lies
            // below the last id shown.
            std::sort(mine.begin(), mine.end(), [](const Application *a, const Application *b) { return a->id > b->id; });
            Json list = Json::array();
            const std::size_t page = 20;
            for (std::size_t i = 0; i < mine.size() && i < page; ++i)
                list.push_back(Json{{"id", mine[i]->id},
                                    {"public_id", mine[i]->publicId.toStdString()},
                                    {"name", mine[i]->name.toStdString()},
                                    {"avatar", mine[i]->avatar.toStdString()},
                                    {"role", mine[i]->members.at(user).toStdString()},
                                    {"state", mine[i]->state.toStdString()}});
            // With 21 matches, ids 30 down to 10, the first page ends at 11 and next is "11"; the
            // second page holds 10 and answers "0". Exactly 20 matches also answer "0", so there
            // is no empty last page.
            const std::string next = mine.size() > page ? std::to_string(mine[page - 1]->id) : "0";
            return Json{{"list", list}, {"next", next}};
        },
        true);

    service.on(
        op("follow"),
        [this, once](const FakeRequest &r) {
            return once(r, [this, &r] {
                const std::int64_t user = callerOf(r);
                const std::int64_t id = jsonInt(jsonField(r.body, "id"));
                const auto app = applications.find(id);
                if (app == applications.end())
                    throw FakeError(QStringLiteral("APPLICATION_NOT_FOUND"), QStringLiteral("应用号不存在"), 404);
                // Checked after the lookup, so an unknown id answers 404 even while the feature is
                // disabled.
                if (!enabled)
                    throw FakeError(QStringLiteral("SERVICE_UNAVAILABLE"), QString(), 503);
                const bool follow = flagOf(jsonField(r.body, "following"));
                auto &list = following[user];
                // Erasing first keeps the list free of duplicates. Following again moves the
                // application to the end, and unfollowing one that is not followed changes
                // nothing.
                std::erase(list, id);
                if (follow)
                    list.push_back(id);
                // Leaves an existing value alone, even false. The entry has to exist before
                // publishing, because the snapshot part leaves the directory out for a user
                // without one.
                verified.try_emplace(user, true);
                // Published after the list has changed, so a directory built from here on shows
                // the new state.
                const std::int64_t version = FakePeople::of(m_service).publish(user);
                Json answer = Json{{"id", id}, {"following", follow}, {"sync_version", version}};
                if (follow && !omitApplication)
                    answer["application"] = followedItem(app->second);
                return answer;
            });
        },
        true);

    // Finds by public id with a scan, or by numeric id under any other key. It returns the stored
    // application itself, so handlers such as leave change it in place. A miss either way ends in
    // the 404 below.
    const auto appOf = [this](const Json &fields, const char *key) -> Application & {
        // The string_view makes this compare the text; two plain char pointers would compare
        // addresses.
        if (key == std::string_view("public_id")) {
            const QString publicId = jsonText(jsonField(fields, key));
            for (auto &[id, app] : applications)
                if (app.publicId == publicId)
                    return app;
        } else if (const auto it = applications.find(jsonInt(jsonField(fields, key))); it != applications.end()) {
            return it->second;
        }
        throw FakeError(QStringLiteral("APPLICATION_NOT_FOUND"), QStringLiteral("应用号不存在"), 404);
    };
    // Takes the fields apart from the request because reads carry the id in the query and changes
    // in the body. An unknown application answers 404 before membership is looked at; the role is
    // left to the handler.
    const auto memberOf = [this, appOf](const FakeRequest &r, const Json &fields) -> Application & {
        Application &app = appOf(fields, "id");
        if (!app.members.count(callerOf(r)))
            throw FakeError(QStringLiteral("APPLICATION_FORBIDDEN"), QStringLiteral("没有权限进行此操作"), 403);
        return app;
    };

    service.on(
        op("detail"),
        [this, appOf](const FakeRequest &r) {
            // Does nothing until the demo is installed; after that it restores demo posts that a
            // new seeding of the feed removed.
            addDemoPosts();
            return publicRecord(appOf(r.query, "public_id"), callerOf(r));
        },
        true);
    service.on(
        op("manage"),
        [this, memberOf](const FakeRequest &r) {
            addDemoPosts();
            const Application &app = memberOf(r, r.query);
            Json record = manageRecord(app, callerOf(r));
            // The editor asks for the shop beside the menu: a "shop" entry needs one.
            if (jsonInt(jsonField(r.query, "menu_shop")) == 1)
                record["has_shop"] = app.shopOpen;
            return record;
        },
        true);
    service.on(
        op("dashboard"),
        [memberOf](const FakeRequest &r) {
            // Membership of any role is enough here. The numbers are stored fields, not counted
            // from the posts.
            const Application &app = memberOf(r, r.query);
            return Json{{"followers", app.followers}, {"published", app.published}, {"pending", app.pending},
                        {"rejected", app.rejected},   {"recent", app.recent}};
        },
        true);
    service.on(
        op("leave"),
        [this, once, memberOf](const FakeRequest &r) {
            // After a successful leave the caller is no longer a member, so a resend gets its
            // answer from the stored one; running the action again would end in 403.
            return once(r, [this, &r, memberOf] {
                Application &app = memberOf(r, r.body);
                // Refusing the owner keeps the application from losing the member who holds that
                // role. at() cannot throw here, as memberOf has just found the caller.
                if (app.members.at(callerOf(r)) == QLatin1String("owner"))
                    throw FakeError(QStringLiteral("APPLICATION_OWNER_CANNOT_LEAVE"), QStringLiteral("所有者不能退出应用号"), 403);
                app.members.erase(callerOf(r));
                return Json{{"id", app.id}, {"left", true}};
            });
        },
        true);
    service.on(
        QStringLiteral("user@qel_community_user_tip_wallet"),
        [this, appOf](const FakeRequest &r) {
            if (tipsUnavailable)
                throw FakeError(QStringLiteral("API_ENDPOINT_UNAVAILABLE"), QString(), 404);
            // This command names the application by numeric id, the store status below by public
            // id. Neither asks for membership.
            const Application &app = appOf(r.query, "service_id");
            // The amount is text, and an empty one means the wallet is hidden.
            return Json{{"visible", !app.tipAmount.isEmpty()}, {"amount", app.tipAmount.toStdString()}};
        },
        true);
    service.on(
        QStringLiteral("user@qel_service_store_user_status"),
        [appOf](const FakeRequest &r) { return Json{{"open", appOf(r.query, "public_id").shopOpen}}; }, true);

    service.on(
        op("respond"),
        [this, once](const FakeRequest &r) {
            return once(r, [this, &r] {
                const std::int64_t user = callerOf(r);
                const std::int64_t id = jsonInt(jsonField(r.body, "invitation_id"));
                // Matches id and user together, so another user's invitation is answered like one
                // that does not exist.
                const auto it = std::find_if(invitations.begin(), invitations.end(),
                                             [&](const Invitation &i) { return i.id == id && i.user == user; });
                if (it == invitations.end())
                    throw FakeError(QStringLiteral("INVITATION_NOT_FOUND"), QStringLiteral("邀请不存在"), 404);
                // An invitation already answered and an outdated version give the same 409. The
                // demo invitation has version 3, so the body must say 3; answering raises it to 4.
                if (it->state != QLatin1String("pending") || jsonInt(jsonField(r.body, "version")) != it->version)
                    throw FakeError(QStringLiteral("INVITATION_VERSION_CHANGED"), QStringLiteral("邀请已变化，请刷新后重试"),
                                    409);
                const bool accept = flagOf(jsonField(r.body, "accept"));
                it->state = accept ? QStringLiteral("accepted") : QStringLiteral("declined");
                ++it->version;
                // Accepting writes the invited role over any role the user already has in that
                // application.
                if (accept)
                    applications[it->application].members[user] = it->role;
                return Json{{"id", it->id}, {"state", it->state.toStdString()}, {"application_id", it->application}};
            });
        },
        true);
}

// Call it once per service: it replaces the user's followed list, but a second call would append
// the same invitation again. It publishes nothing itself.
void FakeApplications::installDemo(std::int64_t user)
{
    const auto add = [this](std::int64_t id, const char *name, const char *description) -> Application & {
        Application &app = applications[id];
        app.id = id;
        app.publicId = publicIdOf(id);
        app.name = QString::fromUtf8(name);
        app.description = QString::fromUtf8(description);
        return app;
    };
    const auto item = [](const char *title, const char *type, const char *content) {
        return Json{{"title", title}, {"type", type}, {"content", content}};
    };
    // The constructor has already filled in this application, so only the shop flag and the
    // follower count are set.
    Application &flowers = applications[kFlowerShopApplication];
    flowers.shopOpen = true;
    flowers.followers = 342;
    add(kCornerCafeApplication, "街角咖啡", "手冲与烘焙，早八点开门。");
    static const char *const others[][2] = {
        {"晨光面包房", "每日现烤面包与蛋糕。"},     {"老街修鞋铺", "修鞋、配钥匙、换拉链。"},
        {"栖木社区卫生站", "预约、疫苗接种与健康讲座。"}, {"好邻居便利店", "24 小时营业，可代收快递。"},
        {"阳光宠物医院", "疫苗、体检与寄养。"},     {"绿野骑行俱乐部", "周末城郊骑行活动。"},
        {"小区快递驿站", "取件码查询与寄件预约。"}, {"一心药房", "常用药品与送药上门。"},
        {"春风干洗店", "衣物干洗与皮具护理。"},     {"巷口咖啡馆", "安静的自习座位与咖啡。"},
        {"栖木书画社", "书法国画课程与作品展。"},   {"青柠水果铺", "当季水果，满 30 元送货。"},
        {"城南家政", "保洁、收纳与家电清洗。"},     {"悦动健身房", "团课、私教与淋浴。"},
        {"花园幼儿园", "招生咨询与开放日。"},       {"老王五金", "水电材料与上门维修。"},
        {"甜心蛋糕坊", "生日蛋糕预订。"},           {"社区义工队", "义工招募与活动报名。"},
        {"栖木菜市场", "每日菜价与摊位信息。"},     {"邻家理发", "剪发、烫染，可预约。"},
        {"星光电影院", "影讯与会员活动。"},
    };
    std::vector<std::int64_t> followed{kFlowerShopApplication, kCornerCafeApplication};
    std::int64_t next = 10; // below the flower shop and the café, which head the list
    // The 21 rows take ids 10 to 30 and leave next at 31, so the line after the loop makes id 30,
    // 星光电影院, unavailable. A row added at the end would take over that part.
    for (const auto &other : others) {
        add(next, other[0], other[1]);
        followed.push_back(next++);
    }
    // One followed application is not publicly available.
    applications[next - 1].available = false;
    Application &handmade = add(kHandmadeApplication, "林晓手作", "手工皮具与布艺小物，接受定制。");
    handmade.members[user] = QStringLiteral("owner");
    handmade.followers = 128;
    // These counts are set by hand and need not agree with the feed, where this application has
    // one published post.
    handmade.published = 12;
    handmade.pending = 2;
    handmade.rejected = 1;
    handmade.tipAmount = QStringLiteral("36.50");
    handmade.avatarAnnexId = 8801; // no licence yet
    handmade.menu = Json::array({item("作品集", "posts", ""), item("定制说明", "introduction", "皮具与布艺定制，工期约两周。")});
    const std::int64_t day = 86'400, start = 1'765'000'000;
    // Ids, titles and states repeat the handmade shop's posts in addDemoPosts, so change both
    // together. The times here are fixed, one day apart, while those posts are dated from the
    // clock.
    handmade.recent = Json::array({Json{{"id", 960'003}, {"title", "新款手工钱包上架"}, {"created_at", start}, {"state", "published"}},
                                   Json{{"id", 960'002}, {"title", "布艺收纳袋预售"}, {"created_at", start - day}, {"state", "pending"}},
                                   Json{{"id", 960'001}, {"title", "皮具保养小课堂"}, {"created_at", start - 2 * day}, {"state", "rejected"}}});
    Application &property = add(kPropertyApplication, "栖木花园物业", "报修、缴费与小区通知。");
    property.members[user] = QStringLiteral("owner");
    property.certified = true;
    property.certificationState = QStringLiteral("approved");
    Application &library = add(kLibraryApplication, "社区图书角", "图书漂流与亲子阅读。");
    // The user is an admin here and the owner of the two applications above, which gives
    // manageRecord different rights to show.
    library.members[user] = QStringLiteral("admin");
    library.members[10002] = QStringLiteral("owner");
    Application &repair = add(kRepairApplication, "邻里维修", "家电、水电与门窗维修。");
    // The user is not a member here; the invitation below offers the editor role, which accepting
    // it grants.
    repair.members[10004] = QStringLiteral("owner");
    following[user] = followed;
    verified[user] = true;
    // Must be set before the call, which returns at once while the flag is false.
    m_demoPosts = true;
    addDemoPosts();
    invitations.push_back(Invitation{kRepairInvitation, 3, kRepairApplication, user, QStringLiteral("editor")});
}

void FakeApplications::addDemoPosts()
{
    // The flower shop's and the handmade shop's posts in the community feed, in the first city;
    // again after a later seeding of the posts replaced them.
    if (!m_demoPosts)
        return;
    FakeCommunity &community = FakeCommunity::of(m_service);
    // Without cities an empty object stands in, so the posts are still added, just without a real
    // city.
    const Json city = community.cities.empty() ? Json::object() : community.cities.front();
    const std::int64_t now = m_service.clock().nowSeconds();
    struct Demo {
        std::int64_t id, service;
        const char *title, *body, *state;
    };
    static const Demo demos[] = {
        {960'013, kFlowerShopApplication, "今日到店：荷兰郁金香", "粉色与白色郁金香各 50 支，小区内下午免费配送。", "published"},
        {960'012, kFlowerShopApplication, "绿植换盆服务开放预约", "周末上门换盆，附赠营养土。", "published"},
        {960'011, kFlowerShopApplication, "母亲节花束预订", "康乃馨花束现已开放预订。", "published"},
        {960'003, kHandmadeApplication, "新款手工钱包上架", "植鞣革手缝钱包，可刻字。", "published"},
        {960'002, kHandmadeApplication, "布艺收纳袋预售", "棉麻布艺收纳袋，三种尺寸。", "pending"},
        {960'001, kHandmadeApplication, "皮具保养小课堂", "皮具日常保养的三个要点。", "rejected"},
    };
    for (const Demo &d : demos) {
        // Posts still present are left as they are, changes included, so repeated calls only fill
        // the gaps.
        if (community.post(d.id))
            continue;
        const Application &app = applications[d.service];
        // The creation time follows from the id: 960013 is dated 7 hours before now and 960001 19
        // hours, so a higher id is also a newer post.
        Json p{{"id", d.id},
               {"revision", 1},
               {"title", d.title},
               {"body", d.body},
               {"state", d.state},
               {"kind", "info"},
               {"visibility", "city"},
               {"audience", Json::array()},
               {"category_id", 0},
               {"city_id", jsonField(city, "id")},
               {"city_title", jsonField(city, "title")},
               {"images", Json::array()},
               {"like_count", 12},
               {"comment_count", 0},
               {"user_id", 10004},
               {"avatar", nullptr},
               {"created_at", now - (960'020 - d.id) * 3600},
               {"has_location", false},
               {"lat", 0.0},
               {"lon", 0.0},
               {"service_id", d.service},
               {"service_public_id", app.publicId.toStdString()},
               {"author", app.name.toStdString()}};
        community.posts.push_back(std::move(p));
    }
    // Sorts the whole feed, not just the demo posts, by falling id, because the new ones were
    // appended at the end.
    std::sort(community.posts.begin(), community.posts.end(), [](const Json &a, const Json &b) {
        return jsonInt(jsonField(a, "id")) > jsonInt(jsonField(b, "id"));
    });
}

void registerApplicationHandlers(FakeService &service)
{
    // Called for its effect: creating the object registers the handlers.
    FakeApplications::of(service);
}

} // namespace velmora::fake
