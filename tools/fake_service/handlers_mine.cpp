/*
 * Keeps signatures, address books and favourites in memory per user and answers the requests that
 * read and change them. The handlers share one MineData, while file bytes lie in FakeFavorites
 * under the favourite's id, so an entry and its file are looked up separately. Listing may first
 * add sample favourites; favorite_file then gives link, size and digest, and the raw route behind
 * the link serves the bytes. Two hooks set in FakeFavorites, keep and store, let other code add
 * files and entries. New favourites go to the front with a rising id, and paging depends on that
 * order.
 */
#include "fake_favorites.h"
#include "fake_profile.h"
#include "fake_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrlQuery>
#include <map>
#include <set>
#include <memory>
#include <optional>

namespace velmora::fake {

namespace {

// Personal data of every fake user: signature, address book, favourites.
struct MineData {
    struct Book {
        std::vector<Json> list;
        // Goes up by one with each stored save or delete, and stays put when a request is refused.
        std::int64_t version = 0;
    };
    std::map<QString, QString> signatures;
    std::map<QString, Book> books;
    std::map<QString, std::vector<Json>> favorites;
    std::int64_t nextAddressId = 1;
    // One counter for all users: file bytes are kept by favourite id alone, so two users must not
    // get the same id.
    std::int64_t nextFavoriteId = 1;
    // Users who already got the sample favourites. They stay in the set after deleting them, so
    // the samples do not come back.
    std::set<QString> seeded;
};

constexpr std::int64_t kFavoriteQuota = 1'073'741'824;
constexpr int kFavoritePage = 20;

const char kDemoPicture[] = "iVBORw0KGgoAAAANSUhEUgAAAKAAAAB4CAIAAAD6wG44AAABLElEQVR42u3RwRQAIQAFwPw6hJBABCsRTJcUsoghggX5894YTGnzRHm7RimCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLFiwYMGCBQsWLDg+eKwvyh09imDBggULFixYsGDBggULFixYsGDBggULFixYsGDBggULFixYsGDBggULFixYsGDBggULFixYsGDBggULFixYsGDBggULFixYsGDBggULFixYsGDBggULFixYsGDBggULFixYsGDBggULFixYsGDBggULFixYsGDBggULjg/+Ad/n74HnGOJVAAAAAElFTkSuQmCC";

// An empty kind lets all kinds through, and "media" stands for images and videos together; other
// values must match exactly. The search text then needs to occur in just one of the four fields,
// ignoring case.
bool matches(const Json &f, const QString &kind, const QString &q)
{
    const QString k = jsonText(jsonField(f, "kind"));
    if (kind == QLatin1String("media") ? k != QLatin1String("image") && k != QLatin1String("video")
                                       : !kind.isEmpty() && k != kind)
        return false;
    if (q.isEmpty())
        return true;
    for (const char *key : {"content", "title", "name", "source"})
        if (jsonText(jsonField(f, key)).contains(q, Qt::CaseInsensitive))
            return true;
    return false;
}

// Data is kept per caller; the handlers require a known token, so the caller is never empty.
const QString &caller(const FakeRequest &r)
{
    return r.userId;
}

// A missing field and one of another type both come out empty, so a phone sent as a number counts
// as not filled in.
std::string text(const Json &body, const char *key)
{
    const Json &v = jsonField(body, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

// Builds a copy of the book, so a handler can alter the answer without touching what is stored.
Json bookAnswer(const MineData::Book &book)
{
    Json list = Json::array();
    for (const Json &a : book.list)
        list.push_back(a);
    Json data = Json::object();
    data["list"] = list;
    data["sync_version"] = book.version;
    return data;
}

} // namespace

void registerMineHandlers(FakeService &service)
{
    // Each handler that needs the data holds its own shared pointer, which keeps it alive after
    // this function returns.
    auto data = std::make_shared<MineData>();
    const QString prefix = QStringLiteral("mine@qel_voip_mine_");
    // Personal data answers only a signed-in caller.
    auto on = [&service](const QString &operation, Handler handler) {
        service.on(operation, std::move(handler), true);
    };

    // Reads the signature of the user named in the query, not of the caller. The lookup uses find,
    // so asking about an unknown user gives an empty signature and adds no entry.
    on(prefix + "profile", [data](const FakeRequest &r) {
        caller(r);
        const QString userId = jsonText(jsonField(r.query, "user_id"));
        Json answer = Json::object();
        answer["user_id"] = userId.toStdString();
        const auto it = data->signatures.find(userId);
        answer["signature"] = it == data->signatures.end() ? std::string() : it->second.toStdString();
        return answer;
    });

    on(prefix + "signature", [data](const FakeRequest &r) {
        const QString user = caller(r);
        const std::string signature = text(r.body, "signature");
        // The limit counts UTF-8 bytes, not characters: 100 Chinese characters of three bytes each
        // make 300 and pass, 101 make 303 and are refused. An empty signature is accepted and
        // clears the old one.
        if (signature.size() > 300)
            throw FakeError(QStringLiteral("MINE_SIGNATURE_TOO_LONG"), QStringLiteral("签名太长"), 400);
        data->signatures[user] = QString::fromStdString(signature);
        Json answer = Json::object();
        answer["signature"] = signature;
        return answer;
    });

    FakeProfile *profile = &FakeProfile::of(service);
    // An id above zero replaces that address, anything else adds a new one. The checks that can
    // refuse the request come before the first change to the list, so a refused save leaves the
    // addresses and version as they were.
    on(prefix + "address_save", [data, profile](const FakeRequest &r) {
        MineData::Book &book = data->books[caller(r)];
        if (text(r.body, "name").empty() || text(r.body, "phone").empty() || text(r.body, "address").empty())
            throw FakeError(QStringLiteral("ADDRESS_INVALID"), QStringLiteral("请填写完整的地址"), 400);
        Json address = Json::object();
        std::int64_t id = jsonInt(jsonField(r.body, "id"));
        auto existing = book.list.end();
        if (id > 0) {
            existing = std::find_if(book.list.begin(), book.list.end(),
                                    [id](const Json &a) { return jsonInt(jsonField(a, "id")) == id; });
            if (existing == book.list.end())
                throw FakeError(QStringLiteral("ADDRESS_NOT_FOUND"), QStringLiteral("地址不存在"), 404);
        } else {
            // Only a new address is held to the limit; with 20 stored, each can still be edited.
            // The id is drawn after this check, so a refusal uses none up.
            if (book.list.size() >= 20)
                throw FakeError(QStringLiteral("ADDRESS_LIMIT"), QStringLiteral("最多保存 20 个地址"), 400);
            id = data->nextAddressId++;
        }
        address["id"] = id;
        // The address is built afresh, not merged: a field left out of an edit is stored as empty
        // rather than keeping its old value.
        for (const char *key : {"name", "phone", "city", "province_code", "city_code", "district_code",
                                "district", "address", "tag"})
            address[key] = text(r.body, key);
        const Json &isDefault = jsonField(r.body, "is_default");
        address["is_default"] = isDefault.is_boolean() && isDefault.get<bool>();
        // Clearing the flag everywhere before the address is stored keeps at most one default.
        // Saving the current default without the flag leaves the book with none.
        if (address["is_default"].get<bool>()) {
            for (Json &other : book.list)
                other["is_default"] = false;
        }
        if (existing != book.list.end())
            *existing = address;
        else
            book.list.push_back(address);
        ++book.version;
        // The answer is the saved address itself, with the whole list and the new version added to
        // it.
        Json answer = address;
        Json bookData = bookAnswer(book);
        // The switch's answer fails the client's checks although the change is stored.
        if (profile->twoDefaults)
            for (Json &a : bookData["list"])
                a["is_default"] = true;
        answer["list"] = bookData["list"];
        answer["sync_version"] = bookData["sync_version"];
        return answer;
    });

    on(prefix + "address_delete", [data](const FakeRequest &r) {
        MineData::Book &book = data->books[caller(r)];
        const std::int64_t id = jsonInt(jsonField(r.body, "id"));
        const auto it = std::find_if(book.list.begin(), book.list.end(),
                                     [id](const Json &a) { return jsonInt(jsonField(a, "id")) == id; });
        if (it == book.list.end())
            throw FakeError(QStringLiteral("ADDRESS_NOT_FOUND"), QStringLiteral("地址不存在"), 404);
        // Nothing takes over the default flag when the default address is removed.
        book.list.erase(it);
        ++book.version;
        return bookAnswer(book);
    });

    FakeFavorites &favorites = FakeFavorites::of(service);
    FakeService *svc = &service;
    // Stores the bytes and opens a route for them. The route looks the bytes up again on each
    // request instead of holding a copy, so a deleted favourite answers 404 and a changed fault
    // setting applies at once.
    const auto keep = [svc, &favorites](std::int64_t id, QByteArray bytes) {
        favorites.files[id] = bytes;
        svc->onRaw(FakeFavorites::fileLink(id), [&favorites, id](const QByteArray &, const QUrl &) {
            const auto it = favorites.files.find(id);
            if (it == favorites.files.end())
                return RawAnswer{404, QByteArrayLiteral("gone"), {}};
            QByteArray body = it->second;
            // favorite_file still reports the size and digest of the full bytes, so the served
            // body fails both comparisons.
            if (favorites.fileFault == QLatin1String("short"))
                body.chop(1);
            return RawAnswer{200, body, {{"Content-Type", "application/octet-stream"}}};
        });
    };
    favorites.keep = keep;
    // One favourite of every kind, the files served like uploaded ones.
    const auto seed = [data, keep](const QString &userId) {
        // insert reports false for a user already in the set, which makes seeding happen once per
        // user.
        if (!data->seeded.insert(userId).second)
            return;
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        const QByteArray picture = QByteArray::fromBase64(kDemoPicture);
        // The literal is split because f is a hex digit: written in one piece, \x18 would run on
        // into the f of ftyp. QByteArrayLiteral takes its length from the array, so the leading
        // zero bytes are kept.
        const QByteArray video = QByteArrayLiteral("\0\0\0\x18" "ftypmp42") + QByteArray(2000, '\x11');
        const QByteArray voice = QByteArrayLiteral("#!AMR\n") + QByteArray(1600, '\x22');
        const QByteArray file = QStringLiteral("栖木邻里 · 小区停车规则\n1. 访客车辆请登记。\n").toUtf8();
        struct Seed {
            const char *kind, *content, *title, *source, *name;
            QByteArray bytes;
            std::optional<int> width, height, duration;
        };
        const std::vector<Seed> seeds{
            {"file", "", "", "邻里互助群", "停车规则.txt", file, {}, {}, {}},
            {"voice", "", "", "周一鸣", "voice.amr", voice, {}, {}, 4},
            {"video", "", "", "邻里互助群", "花园.mp4", video, 320, 180, 12},
            {"image", "", "", "周一鸣", "小区花园.png", picture, 160, 120, {}},
            {"link", "https://example.com/notice", "物业通知：本周六停水", "邻里互助群", "", {}, {}, {}, {}},
            {"text", "明早八点在南门集合，一起去早市。", "", "周一鸣", "", {}, {}, {}, {}},
        };
        auto &list = data->favorites[userId];
        // Six seeds give 6 * 3600 = 21600, so the first is six hours old and each later one an
        // hour younger, down to one hour for the last.
        std::int64_t age = std::int64_t(seeds.size()) * 3600;
        for (const Seed &s : seeds) {
            Json f = Json::object();
            f["id"] = data->nextFavoriteId++;
            f["kind"] = s.kind;
            f["content"] = s.content;
            f["title"] = s.title;
            f["source"] = s.source;
            f["name"] = s.name;
            f["size"] = s.bytes.size();
            if (s.width)
                f["width"] = *s.width;
            if (s.height)
                f["height"] = *s.height;
            if (s.duration)
                f["duration"] = *s.duration;
            f["created_at"] = now - age;
            age -= 3600;
            // The link and the text have no bytes, so they get no route and favorite_file answers
            // 404 for them.
            if (!s.bytes.isEmpty())
                keep(jsonInt(f["id"]), s.bytes);
            // Inserting at the front puts the highest id first, the order the before cursor needs.
            list.insert(list.begin(), f);
        }
    };

    on(prefix + "favorites", [data, seed, &favorites](const FakeRequest &r) {
        if (favorites.demo)
            seed(caller(r));
        const QString kind = jsonText(jsonField(r.query, "kind"));
        const QString q = jsonText(jsonField(r.query, "q")).trimmed();
        const std::int64_t before = jsonInt(jsonField(r.query, "before"));
        const auto &all = data->favorites[caller(r)];
        Json list = Json::array();
        std::int64_t bytes = 0;
        std::optional<std::int64_t> next;
        // The loop runs to the end even when the page is full, because the byte total covers the
        // whole list, whatever the filter or page.
        for (const Json &f : all) {
            bytes += jsonInt(jsonField(f, "size"));
            const std::int64_t id = jsonInt(jsonField(f, "id"));
            if ((before > 0 && id >= before) || !matches(f, kind, q) || next)
                continue;
            // A further match after a full page shows that more follows, and the last listed id
            // becomes the cursor. With ids 25 to 1 and no filter, the first page holds 25 to 6 and
            // next is 6; asking before 6 gives 5 to 1 and a null next. Exactly 20 matches also
            // give null.
            if (int(list.size()) == kFavoritePage) {
                next = jsonInt(jsonField(list.back(), "id"));
                continue;
            }
            list.push_back(f);
        }
        Json answer = Json::object();
        answer["list"] = list;
        answer["next"] = next ? Json(*next) : Json();
        answer["usage"] = Json{{"count", all.size()}, {"bytes", bytes}, {"quota", kFavoriteQuota}, {"max_items", 5000}};
        return answer;
    });

    on(prefix + "favorite_file", [data, &favorites](const FakeRequest &r) {
        const std::int64_t id = jsonInt(jsonField(r.query, "id"));
        const auto &list = data->favorites[caller(r)];
        const bool mine = std::any_of(list.begin(), list.end(),
                                      [id](const Json &f) { return jsonInt(jsonField(f, "id")) == id; });
        const auto it = favorites.files.find(id);
        // Another user's favourite, an unknown id and an entry without a file get the same answer.
        if (!mine || it == favorites.files.end())
            throw FakeError(QStringLiteral("FAVORITE_NOT_FOUND"), QStringLiteral("收藏不存在"), 404);
        QString digest = QString::fromLatin1(QCryptographicHash::hash(it->second, QCryptographicHash::Sha256).toHex());
        std::int64_t size = it->second.size();
        // These faults alter only the description; the bytes behind the link stay whole. The
        // "short" fault works the other way round, in the route set up by keep.
        const QString &fault = favorites.fileFault;
        if (fault == QLatin1String("zero"))
            size = 0;
        else if (fault == QLatin1String("huge"))
            size = 20'971'521;
        else if (fault == QLatin1String("upper"))
            digest = digest.toUpper();
        Json answer = Json::object();
        answer["url"] = FakeFavorites::fileLink(id).toStdString();
        answer["size"] = size;
        if (fault != QLatin1String("incomplete"))
            answer["sha256"] = digest.toStdString();
        return answer;
    });

    service.onRaw(QStringLiteral("/_fake/favorites/switch"), [&favorites](const QByteArray &, const QUrl &url) {
        // The setting holds for all users until the next call. Leaving out the file parameter
        // gives an empty value, which matches no fault and so turns faults off.
        favorites.fileFault = QUrlQuery(url).queryItemValue(QStringLiteral("file"));
        return RawAnswer{200, QByteArrayLiteral("{}"), {{"Content-Type", "application/json"}}};
    });

    // Takes the description alone, with the size as the client states it; no bytes are stored
    // here.
    on(prefix + "favorite_add", [data](const FakeRequest &r) {
        auto &list = data->favorites[caller(r)];
        Json favorite = Json::object();
        favorite["id"] = data->nextFavoriteId++;
        for (const char *key : {"kind", "content", "title", "source", "name"})
            favorite[key] = text(r.body, key);
        favorite["size"] = jsonInt(jsonField(r.body, "size"));
        favorite["created_at"] = QDateTime::currentSecsSinceEpoch();
        list.insert(list.begin(), favorite);
        return favorite;
    });

    // Uploaded favourites join the caller's list under the list's own ids.
    FakeFavorites::of(service).store = [data](const QString &userId, Json favorite) {
        // Replaces an id the favourite may already carry. The returned copy has the new one, which
        // is the id its file has to be kept under.
        favorite["id"] = data->nextFavoriteId++;
        auto &list = data->favorites[userId];
        list.insert(list.begin(), favorite);
        return favorite;
    };

    on(prefix + "favorite_delete", [data, &favorites](const FakeRequest &r) {
        auto &list = data->favorites[caller(r)];
        // The set folds repeated ids into one, and entries that are not integers are skipped.
        std::set<std::int64_t> ids;
        for (const Json &id : jsonObjectOrEmpty(r.body).value("ids", Json::array()))
            if (id.is_number_integer())
                ids.insert(id.get<std::int64_t>());
        // Taken before erasing, so the answer counts entries really removed: going from 5 to 3
        // gives 2, and unknown ids add nothing.
        const auto before = list.size();
        std::erase_if(list, [&ids](const Json &f) { return ids.contains(jsonInt(jsonField(f, "id"))); });
        for (const std::int64_t id : ids)
            favorites.files.erase(id);
        return Json{{"removed", before - list.size()}};
    });
}

} // namespace velmora::fake
