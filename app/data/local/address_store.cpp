/*
 * Keeps the account's address list in the chat database as JSON text, next to the version it came
 * with. A server answer goes through applyResponse to save, which validates the list and writes it
 * only when its version is newer than the stored one. Reading goes through the same
 * decodeAddresses check, so a damaged cache raises an error instead of yielding a partial list.
 */
#include "data/local/address_store.h"

#include "core/api/format_exception.h"
#include "data/local/chat_database.h"

#include <set>

namespace velmora {

namespace {

const QString kAddressCacheKey = QStringLiteral("cache.addresses");
const QString kAddressVersionKey = QStringLiteral("sync.addresses.version");
constexpr size_t kMostAddresses = 20;

} // namespace

// One bad entry rejects the whole list. An empty list is valid, and so is one without a default
// address.
std::vector<Address> decodeAddresses(const Json &value)
{
    if (!value.is_array() || value.size() > kMostAddresses)
        throw FormatException(QStringLiteral("Invalid address directory"));
    std::vector<Address> result;
    std::set<std::int64_t> seen;
    bool haveDefault = false;
    for (const Json &item : value) {
        const Json &id = jsonField(item, "id");
        // The integer test precedes the reads of the id. An unsigned value above INT64_MAX does
        // not fit the signed id and is refused, as is an id already seen.
        const bool valid = item.is_object() && id.is_number_integer() && id.get<std::int64_t>() >= 1 &&
                           (!id.is_number_unsigned() || id.get<std::uint64_t>() <= uint64_t(INT64_MAX)) &&
                           !seen.contains(id.get<std::int64_t>()) && jsonField(item, "name").is_string() &&
                           jsonField(item, "phone").is_string() && jsonField(item, "city").is_string() &&
                           jsonField(item, "address").is_string() &&
                           jsonField(item, "is_default").is_boolean();
        if (!valid)
            throw FormatException(QStringLiteral("Invalid saved address"));
        seen.insert(id.get<std::int64_t>());
        Address address = Address::fromJson(item);
        if (address.isDefault && haveDefault)
            throw FormatException(QStringLiteral("Multiple default addresses"));
        haveDefault = haveDefault || address.isDefault;
        result.push_back(std::move(address));
    }
    return result;
}

// No value means nothing was ever cached, which differs from a cached empty list.
QCoro::Task<std::optional<std::vector<Address>>> LocalAddressStore::load() const
{
    const std::optional<QString> text = co_await database->readValue(kAddressCacheKey);
    if (!text)
        co_return std::nullopt;
    co_return decodeAddresses(parseJson(*text));
}

// Decodes the whole list, so a cache in a wrong format counts as no cache.
QCoro::Task<bool> LocalAddressStore::hasCache() const
{
    try {
        auto loading = load();
        const auto list = co_await std::move(loading);
        co_return list.has_value();
    } catch (const FormatException &) {
        co_return false;
    }
}

void LocalAddressStore::save(ChatTransaction &t, std::int64_t version, const Json &list)
{
    // Called only for its exception; the decoded result is not used.
    decodeAddresses(list);
    t.nested([&](ChatTransaction &inner) {
        bool ok = false;
        // A missing or unreadable version counts as 0, so any positive version replaces it.
        qint64 stored = inner.readValue(kAddressVersionKey).value_or(QString()).toLongLong(&ok);
        if (!ok)
            stored = 0;
        // With version 7 stored, a list of version 6 or 7 is ignored and 8 is written, so a late
        // answer cannot undo a newer one.
        if (stored >= version)
            return;
        inner.putValue(kAddressCacheKey, compactJsonText(list));
        inner.putValue(kAddressVersionKey, QString::number(version));
    });
}

QCoro::Task<> LocalAddressStore::save(std::int64_t version, Json list) const
{
    // An invalid list fails before the store is touched.
    decodeAddresses(list);
    auto job = [version, list](ChatTransaction &t) { save(t, version, list); };
    co_await database->run(std::move(job)); // the step is a transaction of its own
}

QCoro::Task<> LocalAddressStore::applyResponse(Json answer) const
{
    const Json &version = jsonField(answer, "sync_version");
    // An answer without a positive version is ignored silently, whereas one with a version and an
    // invalid list fails in save.
    if (!version.is_number_integer() || version.get<std::int64_t>() <= 0)
        co_return;
    auto saving = save(version.get<std::int64_t>(), jsonField(answer, "list"));
    co_await std::move(saving);
}

} // namespace velmora
