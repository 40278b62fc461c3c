#include "fake_favorites.h"
#include "fake_service.h"

#include <QDateTime>
#include <map>
#include <memory>

namespace velmora::fake {

namespace {

// Personal data of every fake user: signature, address book, favourites.
struct MineData {
    struct Book {
        std::vector<Json> list;
        std::int64_t version = 0;
    };
    std::map<QString, QString> signatures;
    std::map<QString, Book> books;
    std::map<QString, std::vector<Json>> favorites;
    std::int64_t nextAddressId = 1;
    std::int64_t nextFavoriteId = 1;
};

// Data is kept per caller; the handlers require a known token, so the caller is never empty.
const QString &caller(const FakeRequest &r)
{
    return r.userId;
}

std::string text(const Json &body, const char *key)
{
    const Json &v = jsonField(body, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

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
    auto data = std::make_shared<MineData>();
    const QString prefix = QStringLiteral("mine@qel_voip_mine_");
    // Personal data answers only a signed-in caller.
    auto on = [&service](const QString &operation, Handler handler) {
        service.on(operation, std::move(handler), true);
    };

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
        if (signature.size() > 300)
            throw FakeError(QStringLiteral("MINE_SIGNATURE_TOO_LONG"), QStringLiteral("签名太长"), 400);
        data->signatures[user] = QString::fromStdString(signature);
        Json answer = Json::object();
        answer["signature"] = signature;
        return answer;
    });

    on(prefix + "address_save", [data](const FakeRequest &r) {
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
            if (book.list.size() >= 20)
                throw FakeError(QStringLiteral("ADDRESS_LIMIT"), QStringLiteral("最多保存 20 个地址"), 400);
            id = data->nextAddressId++;
        }
        address["id"] = id;
        for (const char *key : {"name", "phone", "city", "province_code", "city_code", "district_code",
                                "district", "address", "tag"})
            address[key] = text(r.body, key);
        const Json &isDefault = jsonField(r.body, "is_default");
        address["is_default"] = isDefault.is_boolean() && isDefault.get<bool>();
        if (address["is_default"].get<bool>()) {
            for (Json &other : book.list)
                other["is_default"] = false;
        }
        if (existing != book.list.end())
            *existing = address;
        else
            book.list.push_back(address);
        ++book.version;
        Json answer = address;
        const Json bookData = bookAnswer(book);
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
        book.list.erase(it);
        ++book.version;
        return bookAnswer(book);
    });

    on(prefix + "favorites", [data](const FakeRequest &r) {
        Json list = Json::array();
        for (const Json &f : data->favorites[caller(r)])
            list.push_back(f);
        Json answer = Json::object();
        answer["list"] = list;
        return answer;
    });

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
        favorite["id"] = data->nextFavoriteId++;
        auto &list = data->favorites[userId];
        list.insert(list.begin(), favorite);
        return favorite;
    };

    on(prefix + "favorite_delete", [data](const FakeRequest &r) {
        auto &list = data->favorites[caller(r)];
        const std::int64_t id = jsonInt(jsonField(r.body, "id"));
        const auto before = list.size();
        std::erase_if(list, [id](const Json &f) { return jsonInt(jsonField(f, "id")) == id; });
        if (list.size() == before)
            throw FakeError(QStringLiteral("FAVORITE_NOT_FOUND"), QStringLiteral("收藏不存在"), 404);
        return Json::object();
    });
}

} // namespace velmora::fake
