#include "data/local/application_store.h"

#include "core/api/format_exception.h"
#include "data/local/chat_database.h"

#include <stdexcept>

namespace velmora {

namespace {

const QString kApplicationCacheKey = QStringLiteral("cache.applications");
const QString kApplicationVersionKey = QStringLiteral("sync.applications.version");
const QString kApplicationPendingKey = QStringLiteral("sync.applications.pending");

std::int64_t storedVersion(ChatTransaction &t)
{
    const QString text = t.readValue(kApplicationVersionKey).value_or(QString());
    bool ok = false;
    const qint64 version = text.toLongLong(&ok);
    return ok ? version : 0;
}

Json pendingMap(ChatTransaction &t)
{
    const std::optional<QString> text = t.readValue(kApplicationPendingKey);
    if (!text)
        return Json::object();
    Json map = parseJson(*text);
    if (!map.is_object())
        throw std::invalid_argument("pending application changes are not an object");
    return map;
}

QString idText(const Json &id)
{
    return jsonText(id);
}

// Following items keyed by id as text, in list order.
std::vector<std::pair<QString, Json>> followingMap(const std::vector<Json> &items)
{
    std::vector<std::pair<QString, Json>> map;
    for (const Json &item : items)
        map.emplace_back(idText(jsonField(item, "id")), item);
    return map;
}

void setItem(std::vector<std::pair<QString, Json>> &map, const QString &id, const Json &item)
{
    for (auto &entry : map) {
        if (entry.first == id) {
            entry.second = item;
            return;
        }
    }
    map.emplace_back(id, item);
}

void removeItem(std::vector<std::pair<QString, Json>> &map, const QString &id)
{
    std::erase_if(map, [&id](const auto &entry) { return entry.first == id; });
}

Json listOf(const std::vector<std::pair<QString, Json>> &map)
{
    Json list = Json::array();
    for (const auto &entry : map)
        list.push_back(entry.second);
    return list;
}

std::optional<ApplicationDirectory> loadIn(ChatTransaction &t)
{
    const std::optional<QString> text = t.readValue(kApplicationCacheKey);
    if (!text)
        return std::nullopt;
    return ApplicationDirectory::fromJson(parseJson(*text));
}

} // namespace

QCoro::Task<std::optional<ApplicationDirectory>> LocalApplicationStore::load() const
{
    const std::optional<QString> text = co_await database->readValue(kApplicationCacheKey);
    if (!text)
        co_return std::nullopt;
    co_return ApplicationDirectory::fromJson(parseJson(*text));
}

QCoro::Task<bool> LocalApplicationStore::hasCache() const
{
    try {
        auto loading = load();
        const std::optional<ApplicationDirectory> directory = co_await std::move(loading);
        co_return directory.has_value();
    } catch (const FormatException &) {
        co_return false;
    }
}

namespace {

void saveIn(ChatTransaction &t, std::int64_t version, const Json &directory)
{
    const ApplicationDirectory checked = ApplicationDirectory::fromJson(directory);
    if (storedVersion(t) >= version)
        return;
    Json pending = pendingMap(t);
    auto following = followingMap(checked.following());
    Json kept = Json::object();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        const Json &change = it.value();
        if (!change.is_object() || !jsonField(change, "through").is_number_integer())
            throw std::invalid_argument("malformed pending application change");
        const std::int64_t through = jsonField(change, "through").get<std::int64_t>();
        if (version < through) {
            const QString id = toQString(it.key());
            const Json &application = jsonField(change, "application");
            if (application.is_object())
                setItem(following, id, application);
            else
                removeItem(following, id);
            kept[it.key()] = change;
        }
    }
    Json stored = checked.json();
    stored["following"] = checked.enabled() ? listOf(following) : Json::array();
    t.putValue(kApplicationCacheKey, compactJsonText(stored));
    t.putValue(kApplicationVersionKey, QString::number(version));
    t.putValue(kApplicationPendingKey, checked.enabled() ? compactJsonText(kept) : QStringLiteral("{}"));
}

} // namespace

void LocalApplicationStore::save(ChatTransaction &t, std::int64_t version, const Json &directory)
{
    t.nested([&](ChatTransaction &inner) { saveIn(inner, version, directory); });
}

QCoro::Task<> LocalApplicationStore::save(std::int64_t version, Json directory) const
{
    // An invalid directory fails before the store is touched.
    ApplicationDirectory::fromJson(directory);
    auto job = [version, directory](ChatTransaction &t) { save(t, version, directory); };
    co_await database->run(std::move(job)); // the step is a transaction of its own
}

QCoro::Task<> LocalApplicationStore::applyResponse(Json response) const
{
    const Json &syncVersion = jsonField(response, "sync_version");
    if (!syncVersion.is_number_integer() || syncVersion.get<std::int64_t>() <= 0)
        co_return;
    const std::int64_t version = syncVersion.get<std::int64_t>();
    auto job = [version, response](ChatTransaction &t) {
        if (storedVersion(t) >= version)
            return;
        const std::optional<ApplicationDirectory> directory = loadIn(t);
        if (!directory || !directory->enabled())
            return;
        const QString id = idText(jsonField(response, "id"));
        Json pending = pendingMap(t);
        const std::string key = id.toStdString();
        if (pending.contains(key)) {
            const Json &change = pending[key];
            const Json &through = jsonField(change, "through");
            if (change.is_object() && through.is_number_integer() && through.get<std::int64_t>() >= version)
                return;
        }
        const bool follows = jsonField(response, "following") == Json(true);
        Json application = nullptr;
        if (follows) {
            application = jsonField(response, "application");
            if (!application.is_object())
                throw FormatException(QStringLiteral("Followed application missing"));
        }
        auto following = followingMap(directory->following());
        if (application.is_null())
            removeItem(following, id);
        else
            setItem(following, id, application);
        Json updated = directory->json();
        updated["following"] = listOf(following);
        ApplicationDirectory::fromJson(updated);
        pending[key] = Json{{"through", version}, {"application", application}};
        t.putValue(kApplicationCacheKey, compactJsonText(updated));
        t.putValue(kApplicationPendingKey, compactJsonText(pending));
    };
    co_await database->transaction(std::move(job));
}

} // namespace velmora
