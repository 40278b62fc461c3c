/*
 * Answers the community requests of an in-memory service: city binding, post lists, publishing,
 * image upload, replies, tips and pins. One FakeCommunity per service holds the state that the
 * handlers share. It is seeded from built-in JSON, and loadCommunityData may replace that data
 * later. registerCommunityHandlers binds lambdas to action names; each reads a FakeRequest, checks
 * it, changes the state and returns Json, or throws a FakeError with a code and status. Posts are
 * stored once and turned into the caller's view by postFor on the way out. Wallets, pay passwords
 * and reward tasks belong to FakeErrands, which the paid and verified actions call.
 */
#include "handlers_community.h"

#include "core/format/money.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "handlers_errand.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::fake {

namespace {

// Shared by the three post lists and the reply list, so a change here moves the page ends of both.
constexpr int kPageSize = 20;
// 2 * 1024 * 1024. The upload handler compares it with the declared size, before any bytes are
// stored.
constexpr std::int64_t kImageBytes = 2'097'152;
// Put in front of every action name registered below, so "feed" is served as
// "user@qel_community_user_feed".
const QString kPrefix = QStringLiteral("user@qel_community_user_");

// Anything that is not a JSON string reads as empty text, so handlers treat a field of the wrong
// type like an absent one. A number sent as "district_code", for instance, filters nothing.
QString communityText(const Json &body, const char *key)
{
    const Json &v = jsonField(body, key);
    return v.is_string() ? toQString(v.get<std::string>()) : QString();
}

// The data used until a file replaces it. It covers the cases the handlers branch on: 330300 is
// closed, 900100 is open but has neither districts nor a centre, and user 10001 starts out bound
// to 310100. Posts are generated for 310100 alone.
Json defaultCommunity()
{
    return parseJson(QByteArrayLiteral(R"({
        "cities": [
            {"id": 310100, "title": "上海", "province_code": "31", "province_title": "上海市", "open": true},
            {"id": 330100, "title": "杭州", "province_code": "33", "province_title": "浙江省", "open": true},
            {"id": 330300, "title": "温州", "province_code": "33", "province_title": "浙江省", "open": false},
            {"id": 900100, "title": "霁川", "province_title": "示范区", "open": true}
        ],
        "categories": [{"id": 1, "title": "拼车顺风"}, {"id": 2, "title": "二手车"}, {"id": 3, "title": "闲置转让"}],
        "districts": {"310100": [{"code": "310104", "title": "徐汇区"}, {"code": "310115", "title": "浦东新区"}]},
        "bindings": [{"user_id": 10001, "city_id": 310100, "version": 3}],
        "centres": {"310100": [31.2304, 121.4737], "330100": [30.2741, 120.1551]},
        "posts_per_city": {"310100": 60},
        "change_fee_minor": 2000
    })"));
}

// Replaces the configured data and regenerates the posts. Cities, categories, districts and
// centres have to be in place before seedPosts runs, because it reads all four. Likes, uploads,
// quotes and payments already recorded are left as they are.
void applyCommunity(FakeCommunity &c, const Json &data, std::int64_t nowSeconds)
{
    c.cities = jsonMaps(jsonField(data, "cities"));
    c.categories = jsonMaps(jsonField(data, "categories"));
    c.districts.clear();
    const Json &districts = jsonField(data, "districts");
    // The is_object test comes first in the condition, so a value of another kind gives no passes
    // and leaves the cleared map empty. The object keys are city ids written as text, hence the
    // conversion.
    for (auto it = districts.begin(); districts.is_object() && it != districts.end(); ++it)
        c.districts[QString::fromStdString(it.key()).toLongLong()] = jsonMaps(it.value());
    c.centres.clear();
    const Json &centres = jsonField(data, "centres");
    // An entry that is not a pair of latitude and longitude is skipped. A city without a centre is
    // not offered by recommend_city, and its seeded posts are placed around a fixed fallback
    // point.
    for (auto it = centres.begin(); centres.is_object() && it != centres.end(); ++it)
        if (it->is_array() && it->size() == 2)
            c.centres[QString::fromStdString(it.key()).toLongLong()] = {(*it)[0].get<double>(), (*it)[1].get<double>()};
    c.bindings.clear();
    for (const Json &b : jsonMaps(jsonField(data, "bindings")))
        c.bindings[QString::number(jsonInt(jsonField(b, "user_id")))] = {jsonInt(jsonField(b, "city_id")),
                                                                          jsonInt(jsonField(b, "version"))};
    // Zero, a negative number or a missing fee keeps the previous value, so the data cannot switch
    // the fee off.
    if (const std::int64_t fee = jsonInt(jsonField(data, "change_fee_minor")); fee > 0)
        c.changeFeeMinor = fee;
    // The ordered map makes generation go through the cities by rising id, which keeps post ids
    // the same from run to run for the same data.
    std::map<std::int64_t, int> perCity;
    const Json &counts = jsonField(data, "posts_per_city");
    for (auto it = counts.begin(); counts.is_object() && it != counts.end(); ++it)
        perCity[QString::fromStdString(it.key()).toLongLong()] = int(jsonInt(it.value()));
    c.seedPosts(perCity, nowSeconds);
}

// Haversine distance along a sphere, with arguments in degrees. One degree of latitude on the same
// meridian gives a = sin²(0.5°), about 0.0000762, and so about 111,195 metres.
double distanceMetres(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double r = 6'371'000;
    constexpr double radians = 3.14159265358979323846 / 180;
    const double p1 = lat1 * radians, p2 = lat2 * radians;
    const double dp = (lat2 - lat1) * radians, dl = (lon2 - lon1) * radians;
    const double a = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * r * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// A post or reply may name a user who has no account here; such a writer gets a general word for a
// neighbour instead of an empty name.
QString userName(FakeService &service, const QString &userId)
{
    if (FakeAccounts::User *u = service.accounts().user(userId))
        return u->name;
    return QStringLiteral("邻居");
}

// The post as the caller sees it.
Json postFor(FakeCommunity &c, FakeService &service, const Json &post, const QString &userId)
{
    // Works on a copy: everything added or erased below depends on the caller and must not reach
    // the stored post.
    Json p = post;
    const std::int64_t id = jsonInt(p["id"]);
    const bool mine = QString::number(jsonInt(p["user_id"])) == userId;
    const bool liked = c.likes.count({userId, id}) > 0;
    p["mine"] = mine;
    p["liked"] = liked;
    // The stored count leaves out likes made through the like handler, and only the caller's own
    // is added. With 7 stored, a user who liked the post sees 8 and the others still see 7.
    p["like_count"] = jsonInt(p["like_count"]) + (liked ? 1 : 0);
    // The author may still edit a pending, rejected or withdrawn post; only "removed" ends that.
    // Interaction is narrower and needs "published".
    p["can_edit"] = mine && jsonText(p["state"]) != QLatin1String("removed");
    p["can_interact"] = jsonText(p["state"]) == QLatin1String("published");
    // A post carrying a service id keeps whatever author it was stored with. For the others the
    // name is looked up on each call, so a renamed account shows its new name on old posts.
    if (!p.contains("service_id"))
        p["author"] = userName(service, QString::number(jsonInt(p["user_id"]))).toStdString();
    const std::int64_t pinUntil = jsonInt(p["pin_until"]);
    p["pinned"] = pinUntil > service.clock().nowSeconds();
    // The raw point is dropped here, so a distance has to be worked out before this function is
    // called. The lists do that by passing the result of withDistance in.
    p.erase("lat");
    p.erase("lon");
    // A reward post shows the state its task has now.
    if (const Json &reward = jsonField(p, "reward"); reward.is_object())
        if (const std::int64_t taskId = jsonInt(jsonField(reward, "task_id")); taskId > 0)
            for (const Json &task : FakeErrands::of(service).tasks)
                if (jsonInt(jsonField(task, "id")) == taskId)
                    p["reward"]["state"] = jsonField(task, "state");
    return p;
}

// The comparison is strict, so a pin is over in the very second named by "pin_until". A post
// without that field counts as unpinned.
bool pinnedNow(const Json &post, std::int64_t now)
{
    return jsonInt(jsonField(post, "pin_until")) > now;
}

// Takes one code off the queue per call, so each queued code fails exactly one list request and
// the next request goes on to the code after it. With an empty queue it does nothing.
void failScripted(FakeCommunity &c)
{
    if (c.feedFailures.isEmpty())
        return;
    const QString code = c.feedFailures.takeFirst();
    throw FakeError(code, QStringLiteral("城市圈状态已变化"), 409);
}

QByteArray encodeImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Quality is set for JPEG alone; PNG goes out with the writer's default setting.
    if (qstrcmp(format, "jpeg") == 0)
        writer.setQuality(80);
    writer.write(image);
    return bytes;
}

} // namespace

// Draws a picture from nothing but its id, so the same id gives the same picture on every call and
// no files are needed. Previews are 360 by 270 and full pictures 1280 by 960, both 4:3.
QByteArray generatedCommunityImage(std::int64_t imageId, bool preview)
{
    const int width = preview ? 360 : 1280;
    const int height = width * 3 / 4;
    QImage image(width, height, QImage::Format_RGB32);
    // The multiplication spreads neighbouring ids over the 32-bit range, and the cast keeps the
    // low 32 bits. Id 1 gives 0x9E3779B1, so the base colours below become 49 + 80 = 129, 121 + 80
    // = 201 and 55 + 80 = 135.
    const quint32 seed = quint32(imageId * 2654435761u);
    // Seven bits plus 80 puts each base colour between 80 and 207, which avoids nearly black
    // pictures.
    const int r0 = int(seed & 0x7f) + 80, g0 = int((seed >> 8) & 0x7f) + 80, b0 = int((seed >> 16) & 0x7f) + 80;
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores every pixel as one 32-bit QRgb, which is what permits writing the
        // row through this pointer. Another image format would need other code here.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Diagonal stripes measured against the width: 45 pixels wide in a preview and 160 in
            // the full picture, so both sizes show the same pattern.
            const int band = ((x + y) * 8 / width) % 2;
            // Runs from 0 at the top left to 59 + 39 = 98 at the bottom right. Red can reach 207 +
            // 98 = 305, hence the limit of 255 below; its lowest value is 80 - 30 = 50, so no
            // lower limit is needed.
            const int shade = (x * 60) / width + (y * 40) / height;
            line[x] = qRgb(std::min(255, r0 + shade - band * 30), std::min(255, g0 + shade / 2),
                           std::min(255, b0 + (band ? 40 : 0)));
        }
    }
    // Even ids come as JPEG and odd ones as PNG, so a client that shows a few pictures has to
    // decode both formats.
    return encodeImage(image, imageId % 2 == 0 ? "jpeg" : "png");
}

FakeCommunity::FakeCommunity(QObject *parent) : QObject(parent) {}

// The lambda builds the state with the default data and makes the service its parent, so the state
// is destroyed along with the service. Times in the seeded posts are counted from the service's
// clock, not from the system's.
FakeCommunity &FakeCommunity::of(FakeService &service)
{
    return addOnOf<FakeCommunity>(service, [&service] {
        auto *c = new FakeCommunity(&service);
        applyCommunity(*c, defaultCommunity(), service.clock().nowSeconds());
        return c;
    });
}

// Linear search that returns a pointer into the posts vector, or null. Inserting a post, as
// publish and addRewardPost do, can move the elements, so don't keep the pointer across such a
// call.
Json *FakeCommunity::post(std::int64_t id)
{
    for (Json &p : posts)
        if (jsonInt(p["id"]) == id)
            return &p;
    return nullptr;
}

// Null for an unknown id, which callers must expect: a binding may name a city that the current
// data does not list. The pointer goes stale when applyCommunity replaces the cities.
const Json *FakeCommunity::city(std::int64_t id) const
{
    for (const Json &c : cities)
        if (jsonInt(jsonField(c, "id")) == id)
            return &c;
    return nullptr;
}

// Builds the demo posts from a serial number that runs on across all cities. Each property follows
// from a remainder of that number, with differing divisors so that the combinations vary, and no
// randomness is involved. Changing a divisor, a count or the order therefore changes which post
// shows which case.
void FakeCommunity::seedPosts(const std::map<std::int64_t, int> &perCity, std::int64_t now)
{
    static const char *titles[] = {"周末顺风车去杭州，还有两个空位", "九成新婴儿推车转让", "徐汇区两室一厅整租",
                                   "招聘周末兼职店员", "找人帮忙搬家，下午两点", "家电清洗上门服务",
                                   "小区里捡到一把钥匙", "寻找走失的橘猫", "新开的面馆，味道不错",
                                   "少儿英语周末班招生", "周六读书会，欢迎邻居", "社区超市今日特价",
                                   "有没有一起打羽毛球的", "二手自行车出售", "求推荐靠谱的装修师傅"};
    static const char *bodies[] = {
        "早上八点出发，走高速，费用平摊。有意请留言。",
        "用了半年，没有磕碰，附送雨罩和收纳袋，可以上门看。",
        "近地铁站，家电齐全，拎包入住，押一付三。",
        "每周六日各六小时，时薪面议，有经验者优先。",
        "东西不多，一辆面包车就够，需要两个人帮忙抬一下。",
        "空调、油烟机、洗衣机深度清洗，价格透明。",
        "在三号楼门口捡到的，钥匙扣是蓝色的小熊，失主请联系我。",
        "橘色，很亲人，脖子上有红色项圈，看到请告诉我，必有重谢。"};
    posts.clear();
    // Replies are kept by post id and the ids below are used again, so old threads would otherwise
    // turn up under new posts.
    replies.clear();
    std::int64_t id = 100'000;
    int serial = 0;
    // The lowest city id in the map. It decides only whether the first account's extra posts are
    // made at all.
    const std::int64_t ownCity = perCity.empty() ? 0 : perCity.begin()->first;
    for (const auto &[cityId, count] : perCity) {
        const Json *c = city(cityId);
        const QString cityTitle = c ? jsonText(jsonField(*c, "title")) : QString();
        const std::vector<Json> &ds = districts[cityId];
        // A city without a centre has its posts scattered around this fallback point, so that each
        // seeded post has coordinates.
        const auto centre = centres.count(cityId) ? centres[cityId] : std::pair<double, double>{31.23, 121.47};
        for (int i = 0; i < count; ++i, ++serial) {
            ++id;
            Json p = Json::object();
            p["id"] = id;
            p["revision"] = 1 + serial % 3;
            // Serials 3, 10, 17 and so on have no title, which gives clients posts that consist of
            // a body only.
            const bool titled = serial % 7 != 3;
            p["title"] = titled ? titles[serial % 15] : "";
            p["body"] = bodies[serial % 8];
            p["state"] = "published";
            // Serials 5, 16, 27 and so on offer a reward; the amount and currency are filled in
            // further down.
            const bool reward = serial % 11 == 5;
            p["kind"] = reward ? "reward" : "info";
            p["visibility"] = serial % 13 == 4 ? "friends" : "city";
            const Json &category = categories.empty() ? Json() : categories[size_t(serial) % categories.size()];
            p["category_id"] = jsonInt(jsonField(category, "id"));
            p["category_title"] = jsonField(category, "title");
            // Serials divisible by 4 get no district, and neither does any post in a city without
            // districts. A list filtered by district leaves those posts out.
            if (!ds.empty() && serial % 4 != 0) {
                const Json &d = ds[size_t(serial) % ds.size()];
                p["district_code"] = jsonField(d, "code");
                p["district_title"] = jsonField(d, "title");
            }
            p["city_id"] = cityId;
            p["city_title"] = cityTitle.toStdString();
            Json images = Json::array();
            // Between 0 and 9 picture ids per post. As k stays below 10, id * 10 + k cannot meet
            // another post's pictures: post 100,004 has serial 3 and owns 1,000,040 to 1,000,042.
            for (int k = 0; k < serial % 10; ++k)
                images.push_back(id * 10 + k);
            p["images"] = images;
            p["like_count"] = (serial * 7) % 40;
            // The same function sets how many replies repliesOf generates, so the number on the
            // post agrees with the thread behind it.
            p["comment_count"] = demoReplyCount(id);
            // Authors run from 10001 to 10023, so user 10001 also owns every 23rd of these posts.
            // The friends and following channels are decided by the same number.
            p["user_id"] = 10001 + (serial % 23);
            p["avatar"] = nullptr;
            // Serial 0 is ten minutes old, and each further one is three hours older.
            p["created_at"] = now - std::int64_t(serial) * 3 * 3600 - 600;
            // Serials 2, 11, 20 and so on were refreshed an hour ago, so confirm refuses them; the
            // zero on the others lets it pass.
            p["available_at"] = serial % 9 == 2 ? now - 3600 : 0;
            if (serial % 8 == 6) {
                p["expire_days"] = 7;
                // The remainder is 0 to 4, so between 3 and 7 days are left of the seven.
                p["expires_at"] = now + std::int64_t(7 - serial % 5) * 86'400;
            }
            p["has_location"] = serial % 3 != 0;
            // The factor runs from -50 to 49, which is up to 0.045 degrees or about 5 km of
            // latitude. Serial 1 gives (37 - 50) * 0.0009 = -0.0117. The point is set even where
            // "has_location" is false, since a search by distance reads both values as numbers.
            p["lat"] = centre.first + ((serial * 37) % 100 - 50) * 0.0009;
            p["lon"] = centre.second + ((serial * 53) % 100 - 50) * 0.0011;
            p["has_contact"] = serial % 2 == 0;
            // Serials 10, 55 and so on are pinned. With the default 60 posts those are 100,011 and
            // 100,056.
            if (serial % 45 == 10)
                p["pin_until"] = now + 3 * 86'400;
            // Odd serials offer 25.00 in CNY and even ones 300 in QMD. There is no "task_id" here,
            // so postFor leaves the state at "open".
            if (reward)
                p["reward"] = {{"amount", serial % 2 ? "25.00" : "300"},
                               {"currency", serial % 2 ? "CNY" : "QMD"},
                               {"state", "open"}};
            // Serials 8, 25, 42 and 59 belong to an application with an id from 700 to 702; serial
            // 8 gives 702. They bring their own author name, which postFor then leaves alone.
            if (serial % 17 == 8) {
                p["service_id"] = 700 + serial % 3;
                p["service_public_id"] = "app-" + std::to_string(700 + serial % 3);
                p["author"] = serial % 2 ? "栖木便民服务" : "邻里生活馆";
            }
            p["tip"] = {{"enabled", serial % 5 == 0},
                        {"presets", Json::array({{{"amount", "1.00"}}, {{"amount", "5.00"}}})},
                        {"count", serial % 6},
                        {"total", "12.00"}};
            // "minor" is the price in hundredths and "amount" the same price as text. The pin
            // handler finds a package by its days and then compares "minor", so the two must
            // agree.
            p["pin"] = {{"packages", Json::array({{{"days", 1}, {"minor", 500}, {"amount", "5.00"}},
                                                  {{"days", 7}, {"minor", 2800}, {"amount", "28.00"}}})}};
            posts.push_back(std::move(p));
        }
    }
    // The first account's own posts, one in every state.
    if (ownCity != 0) {
        const char *states[] = {"published", "pending", "rejected", "withdrawn", "removed"};
        for (const char *state : states) {
            ++id;
            // Copied from the first post generated, because the list is not sorted yet. The fields
            // below that would clash with another id, owner or state are then overwritten or
            // erased.
            Json p = posts.empty() ? Json::object() : posts.front();
            p["id"] = id;
            p["user_id"] = 10001;
            p["state"] = state;
            p["title"] = std::string("我的帖子：") + state;
            p["comment_count"] = demoReplyCount(id);
            p["images"] = Json::array({id * 10, id * 10 + 1});
            // Without a service id, postFor looks up the account's name, so these posts appear
            // under user 10001. Erasing a key that is absent does nothing.
            p.erase("service_id");
            p.erase("service_public_id");
            p.erase("author");
            p.erase("pin_until");
            if (std::string(state) == "rejected")
                p["review_reason"] = "图片不清晰，请重新上传";
            posts.push_back(std::move(p));
        }
    }
    // The handlers rely on this order: lists are shown as stored, and new posts go in at the front
    // with the highest id. It follows the id, not "created_at".
    std::sort(posts.begin(), posts.end(),
              [](const Json &a, const Json &b) { return jsonInt(jsonField(a, "id")) > jsonInt(jsonField(b, "id")); });
    // Two pictures that cannot be shown: one undecodable, one the service fails to give.
    brokenImageId = 100'004 * 10 + 1;
    // Post 100,005 has serial 4 and so pictures 0 to 3; 1,000,052 is its third. The failing
    // picture thus sits among good ones of the same post.
    failingImageId = 100'005 * 10 + 2;
}

// Adds the post that belongs to an errand task and returns its id. The "task_id" stored in the
// reward lets postFor show the task's current state later, so the state copied here matters only
// as a starting value.
std::int64_t FakeCommunity::addRewardPost(const Json &task, const Json &city, std::int64_t createdAt)
{
    // One above the highest id in use, and 100,001 when there are no posts.
    std::int64_t id = 100'001;
    for (const Json &q : posts)
        id = std::max(id, jsonInt(jsonField(q, "id")) + 1);
    // A task names no category, so the post takes the first one.
    const Json category = categories.empty() ? Json::object() : categories.front();
    Json p = {{"id", id},
              {"revision", 1},
              {"user_id", jsonInt(jsonField(task, "publisher_id"))},
              {"avatar", nullptr},
              {"state", "published"},
              {"kind", "reward"},
              {"title", jsonField(task, "title")},
              {"body", jsonField(task, "content")},
              {"visibility", "city"},
              {"audience", Json::array()},
              {"images", Json::array()},
              {"category_id", jsonField(category, "id")},
              {"category_title", jsonField(category, "title")},
              {"city_id", jsonField(city, "id")},
              {"city_title", jsonField(city, "title")},
              {"has_location", false},
              {"has_contact", false},
              {"like_count", 0},
              {"comment_count", demoReplyCount(id)},
              {"created_at", createdAt},
              {"available_at", 0},
              {"reward",
               {{"amount", jsonField(task, "reward")},
                {"currency", jsonField(task, "currency")},
                {"state", jsonField(task, "state")},
                {"task_id", jsonField(task, "id")}}},
              {"tip", {{"enabled", false}, {"presets", Json::array()}, {"count", 0}, {"total", "0.00"}}},
              {"pin", {{"packages", Json::array()}}}};
    // At the city's centre, so that a search by distance places it too.
    if (const auto centre = centres.find(jsonInt(jsonField(city, "id"))); centre != centres.end()) {
        p["has_location"] = true;
        p["lat"] = centre->second.first;
        p["lon"] = centre->second.second;
    }
    // The new id is the highest, so putting it in front keeps the list in falling order. Pointers
    // obtained from post() earlier may no longer be valid after this.
    posts.insert(posts.begin(), std::move(p));
    return id;
}

// Gives 0 to 60 and depends on the id alone: 100,001 * 7 = 700,007, which leaves 32. The result
// must stay below 100, because repliesOf builds reply ids as postId * 100 plus a position.
int FakeCommunity::demoReplyCount(std::int64_t postId)
{
    return int((postId * 7) % 61);
}

// Builds a post's thread on first use and returns the stored list from then on, so replies added
// or removed later persist. For an unknown post it stores and returns an empty list.
std::vector<Json> &FakeCommunity::repliesOf(std::int64_t postId)
{
    auto found = replies.find(postId);
    if (found != replies.end())
        return found->second;
    std::vector<Json> &list = replies[postId];
    const Json *p = post(postId);
    if (!p)
        return list;
    static const char *names[] = {"林晓", "周一鸣", "陈婉清", "何家乐", "邻居小王", "楼下张阿姨"};
    static const char *bodies[] = {"请问还在吗？", "我也想要，怎么联系你？", "已私信", "周末可以看看吗",
                                   "谢谢分享", "价格还能商量吗", "在哪个小区？", "支持一下"};
    const int count = demoReplyCount(postId);
    const std::int64_t created = jsonInt(jsonField(*p, "created_at"));
    for (int i = 0; i < count; ++i) {
        const std::int64_t rid = postId * 100 + i + 1;
        Json r = Json::object();
        r["id"] = rid;
        // Every third answers the one before, every fifth the first of its post.
        const std::int64_t to = i > 0 && i % 3 == 1 ? rid - 1 : i > 2 && i % 5 == 2 ? postId * 100 + 1 : 0;
        // For i = 4 this is the reply just before, for i = 12 the first reply of the post. i = 7
        // meets both tests and takes the first. Zero means the reply answers the post itself, as
        // it does for i = 0 and i = 2.
        r["reply_to"] = to;
        // Stepping by 5 within 6 names goes through all of them before one repeats, so
        // neighbouring replies have different writers. The post id shifts the starting name. The
        // user id uses the same index, which keeps each name tied to one id.
        const int who = (i * 5 + int(postId % 7)) % 6;
        r["user_id"] = 10001 + who;
        r["author"] = names[who];
        r["avatar"] = nullptr;
        r["body"] = bodies[(i + postId) % 8];
        r["state"] = "published";
        // Ten minutes apart, counted from the post's creation, so times rise along with the ids.
        r["created_at"] = created + std::int64_t(i + 1) * 600;
        list.push_back(std::move(r));
    }
    // Fills in the name of the writer being answered. A reply to the post itself gets no
    // "reply_author" field at all. Replies added later get theirs in the comment handler, since
    // this pass runs once per thread.
    for (Json &r : list) {
        const std::int64_t to = jsonInt(jsonField(r, "reply_to"));
        for (const Json &parent : list)
            if (to != 0 && jsonInt(jsonField(parent, "id")) == to)
                r["reply_author"] = jsonField(parent, "author");
    }
    return list;
}

// Returns false only when the file cannot be opened or is not valid JSON, and in both cases the
// current state stays as it was.
bool loadCommunityData(FakeService &service, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const Json data = parseJson(file.readAll());
    if (data.is_discarded())
        return false;
    // A file without a community section counts as loaded. It returns before the errand tasks as
    // well, so no reward posts are made from it.
    const Json &community = jsonField(data, "community");
    if (!community.is_object())
        return true;
    FakeCommunity &c = FakeCommunity::of(service);
    applyCommunity(c, community, service.clock().nowSeconds());
    // Errand tasks opened from the community get their reward posts, by the publisher in the
    // publisher's city; the task's "created_at" is an offset from now.
    for (const Json &task : jsonMaps(jsonField(jsonField(data, "errands"), "tasks"))) {
        if (jsonText(jsonField(task, "source_module")) != QLatin1String("community"))
            continue;
        // Looked up after applyCommunity, so the bindings come from this same file. A publisher
        // who is unbound, or bound to a city not listed, gets no post.
        const auto bound = c.bindings.find(QString::number(jsonInt(jsonField(task, "publisher_id"))));
        const Json *city = bound == c.bindings.end() ? nullptr : c.city(bound->second.cityId);
        if (!city)
            continue;
        // An offset of -3600 puts the post an hour into the past.
        c.addRewardPost(task, *city, service.clock().nowSeconds() + jsonInt(jsonField(task, "created_at")));
    }
    return true;
}

// Call this once the service exists; it creates the community state if needed. The handlers keep
// plain pointers to the service and to that state, which works because the state is the service's
// child and both live as long as the handlers are used.
void registerCommunityHandlers(FakeService &service)
{
    FakeCommunity *c = &FakeCommunity::of(service);
    FakeService *svc = &service;
    // This helper holds the service by reference and is meant for use inside this function only.
    // The handlers themselves capture the pointers above by value.
    auto on = [&service](const char *action, Handler handler) {
        service.on(kPrefix + QLatin1String(action), std::move(handler), true);
    };

    on("bootstrap", [c, svc](const FakeRequest &r) {
        Json data = Json::object();
        const auto bound = c->bindings.find(r.userId);
        const std::int64_t cityId = bound == c->bindings.end() ? 0 : bound->second.cityId;
        // Answers null for the binding both when the user has none and when the bound city is not
        // listed, so the client asks for a city in either case.
        if (const Json *city = cityId ? c->city(cityId) : nullptr) {
            data["binding"] = {{"city_id", cityId},
                               {"city_title", jsonField(*city, "title")},
                               {"city_code", std::to_string(cityId)},
                               {"version", bound->second.version}};
        } else {
            data["binding"] = nullptr;
        }
        data["cities"] = c->cities;
        data["categories"] = c->categories;
        data["districts"] = cityId ? Json(c->districts[cityId]) : Json::array();
        data["open"] = true;
        data["allow_information"] = true;
        data["city_requires_review"] = false;
        // Verification and the pay password come from the errand wallet, the same one the comment,
        // tip and pin handlers check. What is reported here therefore matches what those will
        // accept.
        FakeErrands::Wallet &wallet = FakeErrands::of(*svc).wallet(r.userId);
        data["has_pay_password"] = wallet.payPassword.has_value();
        data["verified"] = jsonText(jsonField(wallet.verify, "state")) == QLatin1String("approved");
        return data;
    });

    // The three lists: one query shape, posts newest first with live pins first.
    for (const char *name : {"feed", "mine", "nearby"}) {
        // The loop variable is gone when a request arrives, so each handler captures its own copy
        // of the name.
        const QString action = QString::fromLatin1(name);
        on(name, [c, svc, action](const FakeRequest &r) -> Json {
            failScripted(*c);
            // "nearby" sends its query in the body, the other two in the query string; everything
            // after this reads from q without caring which.
            const Json &q = action == QLatin1String("nearby") ? r.body : r.query;
            const bool mine = action == QLatin1String("mine");
            // An application's own posts are its feed wherever the reader is bound.
            const bool ofService = jsonInt(jsonField(q, "service_id")) > 0;
            // May be the end iterator. It is dereferenced only where neither "mine" nor a service
            // id applies, and for those requests the next check has already thrown if there is no
            // binding. Keep that condition on any new use of bound.
            const auto bound = c->bindings.find(r.userId);
            if (!mine && !ofService && bound == c->bindings.end())
                throw FakeError(QStringLiteral("COMMUNITY_CITY_REQUIRED"), QStringLiteral("请先绑定城市"), 409);
            if (!mine && !ofService) {
                // Only an explicit false closes a city; one without the "open" field counts as
                // open.
                const Json *city = c->city(bound->second.cityId);
                if (!city || jsonField(*city, "open") == Json(false))
                    throw FakeError(QStringLiteral("COMMUNITY_CITY_CLOSED"), QStringLiteral("该城市暂停服务"), 409);
            }
            const QString district = communityText(q, "district_code");
            // The code must belong to the bound city, otherwise the request is refused instead of
            // giving an empty list. For "mine" and for an application's posts the district is a
            // plain filter and an unknown one matches nothing.
            if (!mine && !ofService && !district.isEmpty()) {
                const auto &ds = c->districts[bound->second.cityId];
                if (std::none_of(ds.begin(), ds.end(),
                                 [&](const Json &d) { return jsonText(jsonField(d, "code")) == district; }))
                    throw FakeError(QStringLiteral("COMMUNITY_DISTRICT_INVALID"), QStringLiteral("区县不存在"), 409);
            }
            const std::int64_t category = jsonInt(jsonField(q, "category_id"));
            const QString kind = communityText(q, "kind");
            const QString state = communityText(q, "state");
            const QString channel = communityText(q, "channel");
            const QString search = communityText(q, "search").trimmed();
            const std::int64_t serviceId = jsonInt(jsonField(q, "service_id"));
            const std::int64_t now = svc->clock().nowSeconds();
            const Json &location = jsonField(q, "location");
            const bool byDistance = location.is_object();
            // Decides for a single post whether this request may list it. The page and the
            // refreshed ids both use it, so a post that has dropped out of the filter is reported
            // as removed.
            auto visible = [&](const Json &p) {
                // An application's own list ("mine" with its id) holds its posts in every state.
                const bool own = QString::number(jsonInt(jsonField(p, "user_id"))) == r.userId || ofService;
                // "mine" asks about ownership and lets every state through. The other lists ask
                // about the state and show only published posts, the caller's own included.
                if (mine ? !own : jsonText(jsonField(p, "state")) != QLatin1String("published"))
                    return false;
                if (!mine && !ofService && jsonInt(jsonField(p, "city_id")) != bound->second.cityId)
                    return false;
                if (mine && !state.isEmpty() && jsonText(jsonField(p, "state")) != state)
                    return false;
                if (category > 0 && jsonInt(jsonField(p, "category_id")) != category)
                    return false;
                if (!kind.isEmpty() && jsonText(jsonField(p, "kind")) != kind)
                    return false;
                if (!district.isEmpty() && jsonText(jsonField(p, "district_code")) != district)
                    return false;
                if (serviceId > 0 && jsonInt(jsonField(p, "service_id")) != serviceId)
                    return false;
                const std::int64_t author = jsonInt(jsonField(p, "user_id"));
                // There is no table of relations, so the author's number decides: 10002 is
                // divisible by 3 and counts as followed, while 10001 leaves 1 when divided by 4
                // and counts as a friend.
                if (channel == QLatin1String("following") && author % 3 != 0)
                    return false;
                if (channel == QLatin1String("friends") && author % 4 != 1)
                    return false;
                // Compares the stored like count, without the caller's own like. An application's
                // posts are exempt, so its feed stays whole on this channel.
                if (channel == QLatin1String("recommended") && !ofService && jsonInt(jsonField(p, "like_count")) < 10)
                    return false;
                // A plain, case-sensitive match in either the title or the body.
                if (!search.isEmpty() && !jsonText(jsonField(p, "title")).contains(search) &&
                    !jsonText(jsonField(p, "body")).contains(search))
                    return false;
                return true;
            };
            // Takes the post by value, so the distance lands on a copy. It needs "lat" and "lon"
            // and must therefore run before postFor, which erases them. Without a location in the
            // request it returns the post unchanged.
            auto withDistance = [&](Json p) {
                if (byDistance)
                    p["distance_m"] = std::round(distanceMetres(jsonField(location, "latitude").get<double>(),
                                                                jsonField(location, "longitude").get<double>(),
                                                                jsonField(p, "lat").get<double>(),
                                                                jsonField(p, "lon").get<double>()));
                return p;
            };
            // A refresh of shown entries: those ids re-read, with the first page.
            const Json &refresh = jsonField(q, "refresh_ids");
            Json updated = Json::array(), removed = Json::array();
            // The ids arrive as text holding a JSON array, such as "[100004,100005]". Text that
            // does not parse to an array counts as no ids. Each id ends up in exactly one of the
            // two answers.
            if (refresh.is_string()) {
                const Json ids = parseJson(refresh.get<std::string>());
                for (const Json &id : ids.is_array() ? ids : Json::array()) {
                    const Json *p = c->post(jsonInt(id));
                    if (p && visible(*p))
                        updated.push_back(postFor(*c, *svc, withDistance(*p), r.userId));
                    else
                        removed.push_back(jsonInt(id));
                }
            }
            std::vector<Json> shown;
            for (const Json &p : c->posts)
                if (visible(p))
                    shown.push_back(withDistance(p));
            // By distance, pins have no effect, and the stable sort leaves posts at equal distance
            // in their stored order.
            if (byDistance) {
                std::stable_sort(shown.begin(), shown.end(), [](const Json &a, const Json &b) {
                    return jsonField(a, "distance_m").get<double>() < jsonField(b, "distance_m").get<double>();
                });
            } else if (!mine) {
                // A stable partition keeps the falling id order inside both groups. In the default
                // city 100,056 and 100,011 lead, followed by the unpinned posts from the newest
                // down. "mine" skips this step, so pins don't move the author's own list.
                std::stable_partition(shown.begin(), shown.end(), [now](const Json &p) { return pinnedNow(p, now); });
            }
            // "before": the last shown post; the page starts after it.
            const std::int64_t before = jsonInt(jsonField(q, "before"));
            size_t start = 0;
            if (before > 0) {
                // The position is looked up instead of comparing ids, because pins and distances
                // put posts out of id order. If the post has left the list since, there is no
                // place to go on from, and the client is told to start again.
                auto at = std::find_if(shown.begin(), shown.end(),
                                       [before](const Json &p) { return jsonInt(jsonField(p, "id")) == before; });
                if (at == shown.end())
                    throw FakeError(QStringLiteral("COMMUNITY_CURSOR_STALE"), QStringLiteral("列表已变化"), 409);
                start = size_t(at - shown.begin()) + 1;
            }
            Json list = Json::array();
            // The caller's view is built only for the posts on this page, not for the whole
            // filtered list.
            for (size_t i = start; i < shown.size() && list.size() < kPageSize; ++i)
                list.push_back(postFor(*c, *svc, shown[i], r.userId));
            // With 45 posts, the page starting at 20 ends at 40 and more follow; the one starting
            // at 40 holds 5, and 45 < 45 ends the list with "next" at 0. More can be true only
            // when the page is full, so list.back() exists.
            const bool more = start + list.size() < shown.size();
            Json answer{{"list", list}, {"next", more ? jsonInt(list.back()["id"]) : 0}, {"removed_ids", removed}};
            if (refresh.is_string())
                answer["updated"] = updated;
            return answer;
        });
    }

    on("detail", [c, svc](const FakeRequest &r) -> Json {
        const Json *p = c->post(jsonInt(jsonField(r.query, "id")));
        const bool own = p && QString::number(jsonInt(jsonField(*p, "user_id"))) == r.userId;
        // A hidden post and a missing one give the same answer, so the caller cannot tell that the
        // post exists. The author may open it in any state.
        if (!p || (!own && jsonText(jsonField(*p, "state")) != QLatin1String("published")))
            throw FakeError(QStringLiteral("COMMUNITY_NOT_FOUND"), QStringLiteral("信息不存在或已删除"), 404);
        return postFor(*c, *svc, *p, r.userId);
    });

    on("like", [c, svc](const FakeRequest &r) -> Json {
        const Json &liked = jsonField(r.body, "liked");
        const std::int64_t id = jsonInt(jsonField(r.body, "id"));
        // Accepts the integers 0 and 1 only; a JSON true or false is refused, since it is not a
        // number.
        if (!liked.is_number_integer() || (jsonInt(liked) != 0 && jsonInt(liked) != 1))
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"), 400);
        const Json *p = c->post(id);
        if (!p)
            throw FakeError(QStringLiteral("COMMUNITY_NOT_FOUND"), QStringLiteral("信息不存在或已删除"), 404);
        // The request states the wanted result instead of toggling, so sending it twice is
        // harmless. The post's stored count is untouched; postFor adds the caller's like.
        if (jsonInt(liked) == 1)
            c->likes.insert({r.userId, id});
        else
            c->likes.erase({r.userId, id});
        const Json shown = postFor(*c, *svc, *p, r.userId);
        return Json{{"liked", shown["liked"]}, {"like_count", shown["like_count"]}};
    });

    on("image", [c](const FakeRequest &r) -> Json {
        const std::int64_t id = jsonInt(jsonField(r.query, "id"));
        // Everything but "display" means the preview. The choice affects generated pictures only:
        // an uploaded one returns the same bytes for both.
        const bool preview = communityText(r.query, "variant") != QLatin1String("display");
        if (id == c->failingImageId)
            throw FakeError(QStringLiteral("COMMUNITY_IMAGE_UNAVAILABLE"), QStringLiteral("图片暂时无法加载"), 503);
        QByteArray bytes;
        // This answer succeeds but carries bytes that are no picture, so the client fails while
        // decoding. The id refused above fails as a request instead.
        if (id == c->brokenImageId)
            bytes = QByteArrayLiteral("this is not a picture");
        else if (const auto up = c->uploadedImages.find(id); up != c->uploadedImages.end())
            bytes = up->second;
        else
            bytes = generatedCommunityImage(id, preview);
        return Json{{"content", bytes.toBase64().toStdString()}};
    });

    // Receives a picture in pieces under an id chosen by the client. Each answer holds the offset
    // to send next, until the last piece brings back an "image_id" for use in publish. Every piece
    // repeats the total size and the digest.
    on("upload", [c](const FakeRequest &r) -> Json {
        const QString uploadId = communityText(r.body, "upload_id");
        const Json &size = jsonField(r.body, "size");
        const Json &offset = jsonField(r.body, "offset");
        if (uploadId.size() != 33 || !uploadId.startsWith(QLatin1Char('c')) || !size.is_number_integer() ||
            !offset.is_number_integer() || jsonInt(size) < 1)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("上传参数不完整"), 400);
        if (jsonInt(size) > kImageBytes)
            throw FakeError(QStringLiteral("COMMUNITY_IMAGE_SIZE"), QStringLiteral("图片不能超过 2 MB"), 400);
        // Only a piece at offset 0 may start an upload. A later piece for an unknown id means the
        // upload was cancelled, finished or dropped, and the client has to begin again.
        auto it = c->uploads.find(uploadId);
        if (it == c->uploads.end()) {
            if (jsonInt(offset) != 0)
                throw FakeError(QStringLiteral("COMMUNITY_UPLOAD_UNKNOWN"), QStringLiteral("上传已失效"), 409);
            // Counts new uploads only: 0 refuses them, a positive number allows that many more,
            // and a negative one sets no limit. Uploads already under way carry on.
            if (c->uploadsBeforeFailure == 0)
                throw FakeError(QStringLiteral("COMMUNITY_UPLOAD_UNAVAILABLE"), QStringLiteral("图片服务暂时不可用"), 503);
            if (c->uploadsBeforeFailure > 0)
                --c->uploadsBeforeFailure;
            it = c->uploads.emplace(uploadId, FakeCommunity::Upload{r.userId, jsonInt(size),
                                                                    communityText(r.body, "sha256"), {}}).first;
        }
        FakeCommunity::Upload &upload = it->second;
        if (upload.userId != r.userId || upload.size != jsonInt(size) ||
            upload.sha256 != communityText(r.body, "sha256"))
            throw FakeError(QStringLiteral("COMMUNITY_UPLOAD_MISMATCH"), QStringLiteral("上传内容不一致"), 409);
        // Pieces must join up exactly. This refuses a gap, and also a piece sent again after it
        // was stored, which would otherwise be added twice.
        if (jsonInt(offset) != upload.received.size())
            throw FakeError(QStringLiteral("COMMUNITY_UPLOAD_OFFSET"), QStringLiteral("上传位置不一致"), 409);
        // Discards the piece and answers with the same offset, as if nothing had arrived, so the
        // client has to send it again.
        if (c->stallNextChunks > 0) {
            --c->stallNextChunks;
            return Json{{"offset", jsonInt(offset)}};
        }
        // With this option a character outside the alphabet makes the decoding fail; by default Qt
        // would skip it and return other bytes.
        const auto chunk = QByteArray::fromBase64Encoding(communityText(r.body, "content").toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        // The total cannot grow past the declared size, which was checked against the 2 MB limit
        // above.
        if (!chunk || upload.received.size() + chunk.decoded.size() > upload.size)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("上传内容无效"), 400);
        upload.received += chunk.decoded;
        if (upload.received.size() < upload.size)
            return Json{{"offset", upload.received.size()}};
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(upload.received, QCryptographicHash::Sha256).toHex());
        // toHex writes lower-case digits, so the client's digest must be in lower case too. After
        // a mismatch the pieces are dropped, and the same id can start over at offset 0.
        if (digest != upload.sha256) {
            c->uploads.erase(it);
            throw FakeError(QStringLiteral("COMMUNITY_UPLOAD_DIGEST"), QStringLiteral("图片校验失败"), 409);
        }
        const std::int64_t imageId = c->nextImageId++;
        // Store the bytes before erasing: upload refers to the entry that the next line destroys.
        c->uploadedImages[imageId] = upload.received;
        c->uploads.erase(it);
        return Json{{"image_id", imageId}};
    });

    // A new post or an edit of the caller's own, once per request key: the same key answers
    // the same again. Scripted failures come first; a post whose category or author asks for
    // review waits as "pending".
    on("publish", [c, svc](const FakeRequest &r) -> Json {
        const QString key = communityText(r.body, "request_key");
        if (key.size() != 32)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("缺少请求标识"), 400);
        // Comes before all other checks. A repeated edit would otherwise fail on the revision that
        // its own first run had raised, and a repeated reward post would open a second task.
        if (const auto done = c->published.find(key); done != c->published.end())
            return done->second;
        // Nothing is recorded for the key here, so the client can send the same request again and
        // succeed.
        if (!c->publishFailures.isEmpty()) {
            const QString code = c->publishFailures.takeFirst();
            throw FakeError(code, code == QLatin1String("COMMUNITY_VERIFY_REQUIRED") ? QStringLiteral("请先完成实名认证")
                                                                                     : QStringLiteral("悬赏报价已变化，请重新确认"),
                            409);
        }
        const std::int64_t cityId = jsonInt(jsonField(r.body, "city_id"));
        const Json *city = c->city(cityId);
        const std::int64_t categoryId = jsonInt(jsonField(r.body, "category_id"));
        const Json *category = nullptr;
        for (const Json &k : c->categories)
            if (jsonInt(jsonField(k, "id")) == categoryId)
                category = &k;
        if (!city || !category)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("城市或分类无效"), 400);
        const QString title = communityText(r.body, "title");
        const QString text = communityText(r.body, "body");
        const Json &images = jsonField(r.body, "images");
        // One of title, body or pictures is enough.
        if (title.isEmpty() && text.isEmpty() && (!images.is_array() || images.empty()))
            throw FakeError(QStringLiteral("COMMUNITY_EMPTY"), QStringLiteral("写点内容或添加图片再发布"), 400);
        const std::int64_t editId = jsonInt(jsonField(r.body, "id"));
        Json *old = editId ? c->post(editId) : nullptr;
        // Someone else's post is answered like a missing one.
        if (editId && (!old || QString::number(jsonInt(jsonField(*old, "user_id"))) != r.userId))
            throw FakeError(QStringLiteral("COMMUNITY_NOT_FOUND"), QStringLiteral("信息不存在或已删除"), 404);
        // The client sends the revision it started from. If it edited revision 2 and the post has
        // since reached 3, the edit is refused instead of overwriting the newer text.
        if (old && jsonInt(jsonField(*old, "revision")) != jsonInt(jsonField(r.body, "revision")))
            throw FakeError(QStringLiteral("COMMUNITY_REVISION"), QStringLiteral("信息已在别处修改，请刷新后再编辑"), 409);
        // Either the author asks for a review, or the category demands one with an explicit true.
        const bool review = jsonInt(jsonField(r.body, "voluntary_review")) == 1 || jsonField(*category, "require_review") == Json(true);
        // An edit starts from the stored post, so what is not set below survives it: likes, reply
        // count, creation time, contact flag and a running pin.
        Json p = old ? *old : Json::object();
        std::int64_t id = editId;
        if (!old) {
            id = c->posts.empty() ? 100'001 : jsonInt(jsonField(c->posts.front(), "id")) + 1;
            for (const Json &q : c->posts)
                id = std::max(id, jsonInt(jsonField(q, "id")) + 1);
            p["id"] = id;
            p["revision"] = 1;
            p["like_count"] = 0;
            p["comment_count"] = 0;
            p["user_id"] = r.userId.toLongLong();
            p["avatar"] = nullptr;
            p["created_at"] = svc->clock().nowSeconds();
            p["has_contact"] = false;
            p["tip"] = {{"enabled", false}, {"presets", Json::array()}, {"count", 0}, {"total", "0.00"}};
            p["pin"] = {{"packages", Json::array()}};
        } else {
            p["revision"] = jsonInt(jsonField(*old, "revision")) + 1;
        }
        // Set afresh on every edit, so a withdrawn or rejected post goes live again or back to
        // review.
        p["state"] = review ? "pending" : "published";
        p["kind"] = jsonField(r.body, "reward").is_object() ? "reward" : "info";
        p["title"] = title.toStdString();
        p["body"] = text.toStdString();
        p["visibility"] = communityText(r.body, "visibility").toStdString();
        p["audience"] = jsonField(r.body, "audience").is_array() ? jsonField(r.body, "audience") : Json::array();
        p["images"] = images.is_array() ? images : Json::array();
        p["category_id"] = categoryId;
        p["category_title"] = jsonField(*category, "title");
        p["city_id"] = cityId;
        p["city_title"] = jsonField(*city, "title");
        const QString district = communityText(r.body, "district_code");
        // Erased first because an edit may change the city or drop the district. A code the city
        // does not have leaves the post without a district and is not an error.
        p.erase("district_code");
        p.erase("district_title");
        for (const Json &d : c->districts[cityId])
            if (jsonText(jsonField(d, "code")) == district && !district.isEmpty()) {
                p["district_code"] = jsonField(d, "code");
                p["district_title"] = jsonField(d, "title");
            }
        p["voluntary_review"] = jsonInt(jsonField(r.body, "voluntary_review")) == 1;
        const Json &location = jsonField(r.body, "location");
        p["has_location"] = location.is_object();
        p["location"] = location.is_object() ? location : Json(nullptr);
        // These two are what a search by distance reads, so they are kept next to the location as
        // it was sent.
        if (location.is_object()) {
            p["lat"] = jsonField(location, "latitude");
            p["lon"] = jsonField(location, "longitude");
        }
        // The days count from now, so an edit starts the period anew: 7 days give 604,800 seconds
        // from this moment. Zero or no value leaves the post without an end.
        p.erase("expire_days");
        p.erase("expires_at");
        if (const std::int64_t days = jsonInt(jsonField(r.body, "expire_days")); days > 0) {
            p["expire_days"] = days;
            p["expires_at"] = svc->clock().nowSeconds() + days * 86'400;
        }
        // Only text is read here; without it, an edited post keeps the service id it had.
        if (const QString service = communityText(r.body, "service_id"); !service.isEmpty())
            p["service_id"] = service.toLongLong();
        if (jsonField(r.body, "reward").is_object()) {
            // Last of the checks: the task holds the publisher's money, so nothing may refuse the post after it.
            const Json &terms = jsonField(r.body, "reward");
            const std::int64_t taskId = openRewardTask(*svc, r.userId, terms, title, text, QStringLiteral("community"));
            p["reward"] = {{"amount", jsonField(terms, "reward")},
                           {"currency", jsonField(terms, "currency")},
                           {"state", "open"},
                           {"task_id", taskId}};
        }
        // Up to this point only the copy p has changed, so a refusal above leaves the stored post
        // as it was. New posts go in front, which keeps the ids falling.
        if (old)
            *old = p;
        else
            c->posts.insert(c->posts.begin(), p);
        const Json answer{{"id", id}, {"state", p["state"]}, {"revision", p["revision"]}};
        // Only a successful run is recorded; a request that was refused may be sent again with the
        // same key.
        c->published[key] = answer;
        return answer;
    });

    // The id is noted even if no such upload exists, and erasing an unknown one has no effect. A
    // piece that arrives later with an offset above 0 is then refused as unknown.
    on("cancel_upload", [c](const FakeRequest &r) -> Json {
        const QString uploadId = communityText(r.body, "upload_id");
        c->cancelledUploads << uploadId;
        c->uploads.erase(uploadId);
        return Json::object();
    });

    // Suggests up to six cities within 400 km, nearest first. From the centre of 310100 the
    // default data gives that city and then 330100, about 165 km away. Closed cities are not
    // filtered out; their record carries the "open" flag.
    on("recommend_city", [c](const FakeRequest &r) -> Json {
        const Json &location = jsonField(r.body, "location");
        const Json &lat = jsonField(location, "latitude");
        const Json &lon = jsonField(location, "longitude");
        if (!lat.is_number() || !lon.is_number())
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("位置无效"), 400);
        std::vector<std::pair<double, Json>> near;
        for (const auto &[cityId, centre] : c->centres) {
            const double d = distanceMetres(lat.get<double>(), lon.get<double>(), centre.first, centre.second);
            if (const Json *city = c->city(cityId); city && d < 400'000)
                near.push_back({d, *city});
        }
        // Compares distances only, so the order of equally distant cities does not depend on their
        // records.
        std::sort(near.begin(), near.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        Json cities = Json::array();
        for (size_t i = 0; i < near.size() && i < 6; ++i)
            cities.push_back(near[i].second);
        return Json{{"cities", cities}};
    });

    // A quote prices a move under the client's key; the same key answers the same quote.
    on("quote", [c, svc](const FakeRequest &r) -> Json {
        const std::int64_t cityId = jsonInt(jsonField(r.body, "city_id"));
        const QString key = communityText(r.body, "request_key");
        const Json *city = c->city(cityId);
        if (key.size() != 32)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("请求无效"), 400);
        if (!city)
            throw FakeError(QStringLiteral("COMMUNITY_CITY_NOT_FOUND"), QStringLiteral("城市不存在"), 404);
        if (jsonField(*city, "open") == Json(false))
            throw FakeError(QStringLiteral("COMMUNITY_CITY_CLOSED"), QStringLiteral("该城市暂停服务"), 409);
        // Moving to the city the user already has is refused, which keeps a user from paying for
        // no change.
        const auto bound = c->bindings.find(r.userId);
        if (bound != c->bindings.end() && bound->second.cityId == cityId)
            throw FakeError(QStringLiteral("COMMUNITY_CITY_SAME"), QStringLiteral("已绑定该城市"), 409);
        // The first request under a key fixes the price and the end time. Later ones return what
        // was stored, so asking again neither changes the fee nor extends the time.
        auto it = c->changes.find(key);
        if (it == c->changes.end()) {
            FakeCommunity::Change change;
            change.userId = r.userId;
            change.toCityId = cityId;
            // A first binding is free; only leaving a city costs the fee.
            change.feeMinor = bound == c->bindings.end() ? 0 : c->changeFeeMinor;
            // The quote holds for 900 seconds, a quarter of an hour. The time is not part of this
            // answer; change_status reports it.
            change.expiresAt = svc->clock().nowSeconds() + 900;
            it = c->changes.emplace(key, change).first;
        }
        const FakeCommunity::Change &change = it->second;
        // A key belongs to one user and one target city.
        if (change.userId != r.userId || change.toCityId != cityId)
            throw FakeError(QStringLiteral("COMMUNITY_QUOTE_MISMATCH"), QStringLiteral("请求已用于其他城市"), 409);
        return Json{{"to_city_id", cityId},
                    {"to_city_title", jsonField(*city, "title")},
                    {"fee", formatCents(change.feeMinor).toStdString()},
                    {"fee_minor", change.feeMinor},
                    {"request_key", key.toStdString()}};
    });

    // Carried out once per key; a paid one checks the pay password and takes the beans.
    on("change", [c, svc](const FakeRequest &r) -> Json {
        const QString key = communityText(r.body, "request_key");
        auto it = c->changes.find(key);
        // A key that belongs to another user is answered like one that does not exist.
        if (it == c->changes.end() || it->second.userId != r.userId)
            throw FakeError(QStringLiteral("COMMUNITY_QUOTE_EXPIRED"), QStringLiteral("报价已失效，请重新选择"), 409);
        FakeCommunity::Change &change = it->second;
        // Has to come before the expiry check and the charge: a client that missed the first
        // answer may repeat the request, even after the quote's end, and is not charged twice.
        if (change.completed)
            return Json{{"completed", true}};
        if (svc->clock().nowSeconds() >= change.expiresAt)
            throw FakeError(QStringLiteral("COMMUNITY_QUOTE_EXPIRED"), QStringLiteral("报价已失效，请重新选择"), 409);
        // The fee is the one stored with the quote, even if the configured fee has changed since.
        // Password and balance are both checked before anything is taken, so a refusal leaves the
        // wallet and the binding unchanged.
        if (change.feeMinor > 0) {
            FakeErrands &errands = FakeErrands::of(*svc);
            errands.requirePayPassword(r.userId, communityText(r.body, "pay_password"));
            std::int64_t &beans = errands.wallet(r.userId).balances[QStringLiteral("QQD")];
            if (beans < change.feeMinor)
                throw FakeError(QStringLiteral("WALLET_BALANCE_LOW"), QStringLiteral("雀雀豆余额不足"), 409);
            beans -= change.feeMinor;
        }
        // Creates the entry for a first binding. The version goes up with each move, and bootstrap
        // reports it.
        FakeCommunity::Binding &binding = c->bindings[r.userId];
        binding.cityId = change.toCityId;
        ++binding.version;
        change.completed = true;
        return Json{{"completed", true}};
    });

    on("change_status", [c, svc](const FakeRequest &r) -> Json {
        const QString key = communityText(r.query, "request_key");
        const auto it = c->changes.find(key);
        // An unknown key is answered as a quote that ended a second ago, not as an error, so a
        // client that asks for the state can drop it by its usual expiry rule.
        if (it == c->changes.end() || it->second.userId != r.userId)
            return Json{{"completed", false}, {"expires_at", svc->clock().nowSeconds() - 1}, {"request_key", key.toStdString()}};
        const FakeCommunity::Change &change = it->second;
        // The data may have been reloaded since the quote, so the city can be gone; the title is
        // then empty.
        const Json *city = c->city(change.toCityId);
        return Json{{"completed", change.completed},
                    {"expires_at", change.expiresAt},
                    {"to_city_id", change.toCityId},
                    {"to_city_title", city ? jsonField(*city, "title") : Json("")},
                    {"fee", formatCents(change.feeMinor).toStdString()},
                    {"fee_minor", change.feeMinor},
                    {"request_key", key.toStdString()}};
    });
    // ---- one post's replies, tips, pins and the author's actions -------------------------------

    auto ownPost = [c](const FakeRequest &r, std::int64_t id) -> Json * {
        // For actions reserved to the author. Returns a pointer to the stored post, so callers
        // change it in place, and throws the same 404 for a missing post and for another user's.
        Json *p = c->post(id);
        if (!p || QString::number(jsonInt(jsonField(*p, "user_id"))) != r.userId)
            throw FakeError(QStringLiteral("COMMUNITY_NOT_FOUND"), QStringLiteral("信息不存在或已删除"), 404);
        return p;
    };
    // For actions open to readers, by the same rule as detail: published for everybody, any state
    // for the author. The pointer allows changes, since comment and tip update the post's
    // counters.
    auto readablePost = [c](const FakeRequest &r, std::int64_t id) -> Json * {
        Json *p = c->post(id);
        const bool own = p && QString::number(jsonInt(jsonField(*p, "user_id"))) == r.userId;
        if (!p || (!own && jsonText(jsonField(*p, "state")) != QLatin1String("published")))
            throw FakeError(QStringLiteral("COMMUNITY_NOT_FOUND"), QStringLiteral("信息不存在或已删除"), 404);
        return p;
    };
    // A reply as its reader sees it: the writer and the post's author may delete it.
    auto replyFor = [](const Json &reply, const Json &post, const QString &userId) {
        // The stored reply stays free of "can_delete", as that depends on who is asking.
        Json out = reply;
        const bool writer = QString::number(jsonInt(jsonField(reply, "user_id"))) == userId;
        const bool author = QString::number(jsonInt(jsonField(post, "user_id"))) == userId;
        out["can_delete"] = writer || author;
        return out;
    };

    // Newest first, 20 a page before the "before" reply; a refresh re-reads shown ids.
    on("comments", [c, readablePost, replyFor](const FakeRequest &r) -> Json {
        const std::int64_t id = jsonInt(jsonField(r.query, "id"));
        // Throws for a post the caller may not read, before its thread is built.
        const Json *post = readablePost(r, id);
        const std::vector<Json> &all = c->repliesOf(id);
        // A reply waiting for review is visible to its writer alone, not even to the post's
        // author.
        auto visible = [&r](const Json &reply) {
            return jsonText(jsonField(reply, "state")) == QLatin1String("published") ||
                   QString::number(jsonInt(jsonField(reply, "user_id"))) == r.userId;
        };
        Json updated = Json::array(), removed = Json::array();
        const Json &refresh = jsonField(r.query, "refresh_ids");
        // A reply that was deleted, or that this caller may no longer see, is listed as removed so
        // the client takes it off the screen.
        if (refresh.is_string()) {
            const Json ids = parseJson(refresh.get<std::string>());
            for (const Json &shown : ids.is_array() ? ids : Json::array()) {
                auto at = std::find_if(all.begin(), all.end(), [&](const Json &reply) {
                    return jsonInt(jsonField(reply, "id")) == jsonInt(shown) && visible(reply);
                });
                if (at == all.end())
                    removed.push_back(jsonInt(shown));
                else
                    updated.push_back(replyFor(*at, *post, r.userId));
            }
        }
        const std::int64_t before = jsonInt(jsonField(r.query, "before"));
        Json list = Json::array();
        bool more = false;
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            // Unlike the post lists, this compares ids, so it still works after the reply named in
            // "before" has been deleted. It depends on ids rising along the list.
            if (!visible(*it) || (before > 0 && jsonInt(jsonField(*it, "id")) >= before))
                continue;
            // The end is known only once a further visible reply turns up. With 32 replies the
            // first page has positions 32 to 13, and "next" is the id of number 13; the second has
            // 12 to 1 and "next" is 0.
            if (list.size() == size_t(kPageSize)) {
                more = true;
                break;
            }
            list.push_back(replyFor(*it, *post, r.userId));
        }
        Json answer{{"list", list}, {"next", more ? jsonInt(list.back()["id"]) : 0}};
        if (refresh.is_string()) {
            answer["updated"] = updated;
            answer["removed_ids"] = removed;
        }
        return answer;
    });

    // One reply per request key; a review word holds it as "pending".
    on("comment", [c, svc, readablePost, replyFor](const FakeRequest &r) -> Json {
        const QString key = communityText(r.body, "request_key");
        if (key.isEmpty())
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"), 400);
        // Answered before the other checks, so a repeated request neither adds a second reply nor
        // raises the count again.
        if (const auto made = c->replyKeys.find(key); made != c->replyKeys.end())
            return made->second;
        const std::int64_t id = jsonInt(jsonField(r.body, "id"));
        Json *post = readablePost(r, id);
        FakeErrands::Wallet &wallet = FakeErrands::of(*svc).wallet(r.userId);
        if (jsonText(jsonField(wallet.verify, "state")) != QLatin1String("approved"))
            throw FakeError(QStringLiteral("COMMUNITY_VERIFY_REQUIRED"), QStringLiteral("请先完成实名认证"), 403);
        const QString body = communityText(r.body, "body").trimmed();
        // Measured after trimming and in QString units, so a character outside the basic plane
        // counts as two.
        if (body.isEmpty() || body.size() > 1000)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("回复内容不能为空"), 400);
        // Builds the generated thread first, so the new reply is appended to it.
        std::vector<Json> &list = c->repliesOf(id);
        const std::int64_t to = jsonInt(jsonField(r.body, "reply_to"));
        Json reply = Json::object();
        // The number is taken before the parent is checked, so a refused reply leaves a gap in the
        // ids.
        reply["id"] = c->nextReplyId++;
        reply["reply_to"] = to;
        // The parent must be in the same post's thread, whatever its state. Zero answers the post
        // itself.
        if (to != 0) {
            auto parent = std::find_if(list.begin(), list.end(),
                                       [to](const Json &x) { return jsonInt(jsonField(x, "id")) == to; });
            if (parent == list.end())
                throw FakeError(QStringLiteral("COMMUNITY_REPLY_NOT_FOUND"), QStringLiteral("回复不存在"), 404);
            reply["reply_author"] = jsonField(*parent, "author");
        }
        reply["user_id"] = r.userId.toLongLong();
        reply["author"] = userName(*svc, r.userId).toStdString();
        reply["avatar"] = nullptr;
        reply["body"] = body.toStdString();
        // A word counts anywhere in the text, also inside a longer word, and case matters.
        const bool held = std::any_of(c->reviewWords.begin(), c->reviewWords.end(),
                                      [&body](const QString &w) { return body.contains(w); });
        reply["state"] = held ? "pending" : "published";
        reply["created_at"] = svc->clock().nowSeconds();
        // A held reply also raises the post's count, although for now only its writer can see it.
        list.push_back(reply);
        (*post)["comment_count"] = jsonInt(jsonField(*post, "comment_count")) + 1;
        const Json answer = replyFor(reply, *post, r.userId);
        c->replyKeys[key] = answer;
        return answer;
    });

    on("comment_remove", [c](const FakeRequest &r) -> Json {
        const std::int64_t id = jsonInt(jsonField(r.body, "id"));
        // The request names only the reply, so all threads built so far are searched. A thread
        // nobody has opened yet is not in the map, and its replies are not found.
        for (auto &[postId, list] : c->replies) {
            auto at = std::find_if(list.begin(), list.end(),
                                   [id](const Json &x) { return jsonInt(jsonField(x, "id")) == id; });
            if (at == list.end())
                continue;
            Json *post = c->post(postId);
            const bool writer = QString::number(jsonInt(jsonField(*at, "user_id"))) == r.userId;
            const bool author = post && QString::number(jsonInt(jsonField(*post, "user_id"))) == r.userId;
            if (!writer && !author)
                throw FakeError(QStringLiteral("FORBIDDEN"), QStringLiteral("无权删除"), 403);
            // The handler returns right after this, so the iterator is not used again. Replies
            // that answered the deleted one keep their "reply_to" and "reply_author".
            list.erase(at);
            if (post)
                (*post)["comment_count"] = std::max<std::int64_t>(0, jsonInt(jsonField(*post, "comment_count")) - 1);
            return Json::object();
        }
        throw FakeError(QStringLiteral("COMMUNITY_REPLY_NOT_FOUND"), QStringLiteral("回复不存在"), 404);
    });

    // A paid request: the same key answers what it answered (a key reused for something else
    // is refused); bound only once it succeeded.
    auto replayed = [c](const FakeRequest &r, const char *action) -> std::optional<Json> {
        const QString key = communityText(r.body, "request_key");
        if (key.isEmpty())
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("参数错误"), 400);
        // The password is left out of the comparison, so a repeat need not carry the same one and
        // it is not stored. The action is added so that a tip's key cannot be used for a pin.
        Json body = r.body;
        body.erase("pay_password");
        body["action"] = action;
        const auto bound = c->payments.find(key);
        // No record means this is a new payment or one that was refused earlier; the handler then
        // goes through all its checks.
        if (bound == c->payments.end())
            return std::nullopt;
        if (bound->second.userId != r.userId || bound->second.body != body)
            throw FakeError(QStringLiteral("COMMUNITY_REQUEST_KEY_REUSED"), QStringLiteral("请求已用于其他支付"), 409);
        return bound->second.answer;
    };
    // Stores the body in the very form that replayed compares; a change to one needs the same
    // change in the other. Call it last, once the money is taken and the post is updated.
    auto bind = [c](const FakeRequest &r, const char *action, const Json &answer) {
        Json body = r.body;
        body.erase("pay_password");
        body["action"] = action;
        c->payments[communityText(r.body, "request_key")] = {r.userId, body, answer};
    };
    // Checks the password and then the balance, and throws with the balance untouched if either
    // fails. Callers run it after their own checks and before changing the post, so nobody pays
    // for a refused action.
    auto charge = [svc](const FakeRequest &r, std::int64_t cents) {
        FakeErrands &errands = FakeErrands::of(*svc);
        errands.requirePayPassword(r.userId, communityText(r.body, "pay_password"));
        std::int64_t &balance = errands.wallet(r.userId).balances[QStringLiteral("QQD")];
        if (balance < cents)
            throw FakeError(QStringLiteral("WALLET_BALANCE_LOW"), QStringLiteral("雀雀豆余额不足"), 409);
        balance -= cents;
    };

    on("tip", [c, svc, readablePost, replayed, bind, charge](const FakeRequest &r) -> Json {
        if (std::optional<Json> again = replayed(r, "tip"))
            return *again;
        Json *post = readablePost(r, jsonInt(jsonField(r.body, "id")));
        // A reference into the stored post, so the count and total set below persist.
        Json &tip = (*post)["tip"];
        if (!tip.is_object() || tip["enabled"] != Json(true))
            throw FakeError(QStringLiteral("COMMUNITY_TIP_DISABLED"), QStringLiteral("该信息未开启打赏"), 400);
        if (QString::number(jsonInt(jsonField(*post, "user_id"))) == r.userId)
            throw FakeError(QStringLiteral("COMMUNITY_TIP_SELF"), QStringLiteral("不能打赏自己的信息"), 400);
        const QString amount = communityText(r.body, "amount");
        // Accepts "5", "5.5" and "12.00"; refuses "0.50", "05" and "1.005". The whole part starts
        // with 1 to 9 and has at most nine digits, so the smallest tip is 1.
        static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]{0,8}(\\.[0-9]{1,2})?$"));
        if (!pattern.match(amount).hasMatch())
            throw FakeError(QStringLiteral("COMMUNITY_TIP_AMOUNT"), QStringLiteral("打赏金额无效"), 400);
        const std::int64_t cents = parseCents(amount);
        charge(r, cents);
        tip["count"] = jsonInt(tip["count"]) + 1;
        // The total is kept as text, so it is parsed to cents, added up as integers and written
        // back without floating-point rounding.
        tip["total"] = formatCents(parseCents(jsonText(tip["total"])) + cents).toStdString();
        const Json answer = postFor(*c, *svc, *post, r.userId);
        bind(r, "tip", answer);
        return answer;
    });

    on("pin", [c, svc, ownPost, replayed, bind, charge](const FakeRequest &r) -> Json {
        if (std::optional<Json> again = replayed(r, "pin"))
            return *again;
        Json *post = ownPost(r, jsonInt(jsonField(r.body, "id")));
        const std::int64_t days = jsonInt(jsonField(r.body, "days"));
        const std::int64_t minor = jsonInt(jsonField(r.body, "minor"));
        const Json *package = nullptr;
        // The offers come from the post itself. Posts made through publish or addRewardPost carry
        // an empty list, so a pin on them ends with the package error.
        for (const Json &p : jsonField(jsonField(*post, "pin"), "packages"))
            if (jsonInt(jsonField(p, "days")) == days)
                package = &p;
        if (!package)
            throw FakeError(QStringLiteral("COMMUNITY_PIN_PACKAGE"), QStringLiteral("置顶套餐不存在"), 400);
        // The client sends the price it showed. If the package now costs something else, the
        // request is refused instead of charging a sum the user did not see.
        if (jsonInt(jsonField(*package, "minor")) != minor)
            throw FakeError(QStringLiteral("COMMUNITY_PIN_PRICE_CHANGED"), QStringLiteral("置顶价格已变化，请重新选择"), 409);
        charge(r, minor);
        // Time is added to the later of now and the current end, so nothing paid for is lost: two
        // days left plus a 7-day package gives nine days from now.
        const std::int64_t now = svc->clock().nowSeconds();
        (*post)["pin_until"] = std::max(now, jsonInt(jsonField(*post, "pin_until"))) + days * 86'400;
        const Json answer = postFor(*c, *svc, *post, r.userId);
        bind(r, "pin", answer);
        return answer;
    });

    // The author's daily refresh: the post shows as new again.
    on("confirm", [c, svc, ownPost](const FakeRequest &r) -> Json {
        Json *post = ownPost(r, jsonInt(jsonField(r.body, "id")));
        const std::int64_t now = svc->clock().nowSeconds();
        if (jsonText(jsonField(*post, "state")) != QLatin1String("published"))
            throw FakeError(QStringLiteral("COMMUNITY_STATE_INVALID"), QStringLiteral("当前状态不能刷新"), 409);
        // A rolling 24 hours since the last refresh, not the calendar day. A post refreshed an
        // hour ago is refused, and one with 0 passes.
        if (now - jsonInt(jsonField(*post, "available_at")) < 86'400)
            throw FakeError(QStringLiteral("COMMUNITY_REFRESHED_TODAY"), QStringLiteral("今天已刷新"), 409);
        (*post)["available_at"] = now;
        return postFor(*c, *svc, *post, r.userId);
    });

    on("withdraw", [ownPost](const FakeRequest &r) -> Json {
        Json *post = ownPost(r, jsonInt(jsonField(r.body, "id")));
        if (jsonInt(jsonField(r.body, "revision")) != jsonInt(jsonField(*post, "revision")))
            throw FakeError(QStringLiteral("COMMUNITY_REVISION_CONFLICT"), QStringLiteral("信息已被修改，请刷新后重试"), 409);
        // Pending and rejected posts may be withdrawn as well. Withdrawing raises the revision, so
        // an edit begun before it is refused by publish, and it ends a running pin whose remaining
        // time does not come back.
        const QString state = jsonText(jsonField(*post, "state"));
        if (state == QLatin1String("withdrawn") || state == QLatin1String("removed"))
            throw FakeError(QStringLiteral("COMMUNITY_STATE_INVALID"), QStringLiteral("当前状态不能撤回"), 409);
        (*post)["state"] = "withdrawn";
        (*post)["revision"] = jsonInt(jsonField(*post, "revision")) + 1;
        (*post).erase("pin_until");
        return Json::object();
    });

    on("report", [readablePost](const FakeRequest &r) -> Json {
        // Called only for its check; the returned post is not needed. The report itself is not
        // recorded.
        readablePost(r, jsonInt(jsonField(r.body, "id")));
        const QString reason = communityText(r.body, "reason").trimmed();
        if (reason.isEmpty() || reason.size() > 500)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("请说明举报原因"), 400);
        return Json::object();
    });
}

// Adds the community fields to the answer of an operation registered elsewhere. That handler must
// be registered before this call, otherwise the function returns without doing anything.
void registerCommunityManageFields(FakeService &service)
{
    const QString operation = QStringLiteral("user@qel_service_user_manage");
    // A copy of the present handler, taken before it is replaced below; the new one calls it
    // first. Calling this function twice only adds another layer, which finds the fields already
    // there.
    const Handler base = service.handlerOf(operation);
    if (!base)
        return;
    FakeCommunity *c = &FakeCommunity::of(service);
    service.on(
        operation,
        [c, base](const FakeRequest &r) {
            Json record = base(r);
            const auto bound = c->bindings.find(r.userId);
            const std::int64_t cityId = bound == c->bindings.end() ? 0 : bound->second.cityId;
            const Json *city = cityId ? c->city(cityId) : nullptr;
            // Each field is filled in only when the first handler left it out, so its own values
            // win. A user without a known city gets 0 as the id and null as the title.
            if (!record.contains("city_id"))
                record["city_id"] = city ? cityId : 0;
            if (!record.contains("city_title"))
                record["city_title"] = city ? jsonField(*city, "title") : Json(nullptr);
            if (!record.contains("categories"))
                record["categories"] = c->categories;
            if (!record.contains("districts"))
                record["districts"] = cityId ? Json(c->districts[cityId]) : Json::array();
            return record;
        },
        true);
}

} // namespace velmora::fake
