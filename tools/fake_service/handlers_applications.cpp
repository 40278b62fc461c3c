#include "handlers_applications.h"

#include "fake_people.h"
#include "fake_service.h"

#include <algorithm>

namespace velmora::fake {

namespace {

std::int64_t callerOf(const FakeRequest &r)
{
    return r.userId.toLongLong();
}

// A 1|0 flag; true and false are taken too.
bool flagOf(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    return jsonInt(value) != 0;
}

} // namespace

FakeApplications &FakeApplications::of(FakeService &service)
{
    return addOnOf<FakeApplications>(service, [&] { return new FakeApplications(service); });
}

QString FakeApplications::publicIdOf(std::int64_t id)
{
    return QStringLiteral("a") + QString::number(id, 16).rightJustified(20, QLatin1Char('0'));
}

Json FakeApplications::followedItem(const Application &app) const
{
    return Json{{"id", app.id},
                {"public_id", app.publicId.toStdString()},
                {"name", app.name.toStdString()},
                {"avatar", app.avatar.toStdString()},
                {"description", app.description.toStdString()},
                {"menu", app.menu},
                {"following", true}};
}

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
    // Every directory snapshot of a user with applications carries their directory.
    FakePeople::of(service).snapshotParts.push_back([this](std::int64_t owner, Json &snapshot) {
        if (verified.count(owner))
            snapshot["applications"] = directoryOf(owner);
    });
    const auto op = [](const char *action) { return QStringLiteral("user@qel_service_user_") + QLatin1String(action); };
    // Commands run once per "request_key"; a resend gets the first answer again.
    const auto once = [this](const FakeRequest &r, const std::function<Json()> &apply) {
        commands << r.body;
        const QString key = jsonText(jsonField(r.body, "request_key"));
        if (key.isEmpty())
            throw FakeError(QStringLiteral("REQUEST_KEY_REQUIRED"), QStringLiteral("缺少请求标识"), 400);
        if (const auto done = m_answers.find(key); done != m_answers.end())
            return done->second;
        if (!refuse.isEmpty())
            throw refuse.takeFirst();
        if (forbidNext > 0) {
            --forbidNext;
            throw FakeError(QStringLiteral("APPLICATION_FORBIDDEN"), QStringLiteral("没有权限进行此操作"), 403);
        }
        Json answer = apply();
        m_answers[key] = answer;
        return answer;
    };

    service.on(
        op("bootstrap"),
        [this](const FakeRequest &r) {
            const std::int64_t user = callerOf(r);
            Json list = Json::array();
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
            const std::int64_t before = jsonInt(jsonField(r.query, "before"));
            std::vector<const Application *> mine;
            for (const auto &[id, app] : applications) {
                if (!app.members.count(user) || (before > 0 && id >= before))
                    continue;
                if (!search.isEmpty() && !app.name.toLower().contains(search) && !app.publicId.contains(search) &&
                    QString::number(id) != search)
                    continue;
                mine.push_back(&app);
            }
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
                if (!enabled)
                    throw FakeError(QStringLiteral("SERVICE_UNAVAILABLE"), QString(), 503);
                const bool follow = flagOf(jsonField(r.body, "following"));
                auto &list = following[user];
                std::erase(list, id);
                if (follow)
                    list.push_back(id);
                verified.try_emplace(user, true);
                const std::int64_t version = FakePeople::of(m_service).publish(user);
                Json answer = Json{{"id", id}, {"following", follow}, {"sync_version", version}};
                if (follow && !omitApplication)
                    answer["application"] = followedItem(app->second);
                return answer;
            });
        },
        true);

    service.on(
        op("respond"),
        [this, once](const FakeRequest &r) {
            return once(r, [this, &r] {
                const std::int64_t user = callerOf(r);
                const std::int64_t id = jsonInt(jsonField(r.body, "invitation_id"));
                const auto it = std::find_if(invitations.begin(), invitations.end(),
                                             [&](const Invitation &i) { return i.id == id && i.user == user; });
                if (it == invitations.end())
                    throw FakeError(QStringLiteral("INVITATION_NOT_FOUND"), QStringLiteral("邀请不存在"), 404);
                if (it->state != QLatin1String("pending") || jsonInt(jsonField(r.body, "version")) != it->version)
                    throw FakeError(QStringLiteral("INVITATION_VERSION_CHANGED"), QStringLiteral("邀请已变化，请刷新后重试"),
                                    409);
                const bool accept = flagOf(jsonField(r.body, "accept"));
                it->state = accept ? QStringLiteral("accepted") : QStringLiteral("declined");
                ++it->version;
                if (accept)
                    applications[it->application].members[user] = it->role;
                return Json{{"id", it->id}, {"state", it->state.toStdString()}, {"application_id", it->application}};
            });
        },
        true);
}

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
    Application &flowers = add(kFlowerShopApplication, "栖木花店", "每天清晨到货的鲜花与绿植，小区内免费配送。");
    flowers.publicId = QString::fromLatin1(kFlowerShopPublicId);
    flowers.certified = true;
    flowers.certificationState = QStringLiteral("approved");
    flowers.menu = Json::array({item("店铺介绍", "introduction", "栖木花店，每天清晨到货，小区内免费配送。"),
                                item("动态", "posts", "")});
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
    for (const auto &other : others) {
        add(next, other[0], other[1]);
        followed.push_back(next++);
    }
    Application &handmade = add(kHandmadeApplication, "林晓手作", "手工皮具与布艺小物，接受定制。");
    handmade.members[user] = QStringLiteral("owner");
    Application &property = add(kPropertyApplication, "栖木花园物业", "报修、缴费与小区通知。");
    property.members[user] = QStringLiteral("owner");
    property.certified = true;
    property.certificationState = QStringLiteral("approved");
    Application &library = add(kLibraryApplication, "社区图书角", "图书漂流与亲子阅读。");
    library.members[user] = QStringLiteral("admin");
    library.members[10002] = QStringLiteral("owner");
    Application &repair = add(kRepairApplication, "邻里维修", "家电、水电与门窗维修。");
    repair.members[10004] = QStringLiteral("owner");
    following[user] = followed;
    verified[user] = true;
    invitations.push_back(Invitation{kRepairInvitation, 3, kRepairApplication, user, QStringLiteral("editor")});
}

void registerApplicationHandlers(FakeService &service)
{
    FakeApplications::of(service);
}

} // namespace velmora::fake
