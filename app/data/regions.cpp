/*
 * Loads a three-level region catalogue from JSON and turns codes into a checked selection.
 * loadRegionCatalog reads and parses on a worker thread and brings a failure back to the awaiting
 * coroutine. The catalogue holds three flat lists linked by parent codes; citiesOf and districtsOf
 * filter them, and select uses both to accept only codes that belong together. A selection owns
 * copies of its entries, so it does not depend on the catalogue afterwards.
 */
#include "data/regions.h"

#include "core/api/format_exception.h"
#include "core/state/providers.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace velmora {

namespace {

// A code that is no string, such as a number, does not match and does not throw, so a search
// passes over such an entry. codeOf throws for it instead.
bool codeIs(const Json &element, const std::string &code)
{
    const Json &value = jsonField(element, "code");
    return value.is_string() && value.get_ref<const std::string &>() == code;
}

QString codeOf(const Json &element)
{
    const Json &value = jsonField(element, "code");
    if (!value.is_string())
        throw FormatException(QStringLiteral("Invalid region entry"));
    return toQString(value.get<std::string>());
}

// None rather than an exception, because label() can leave out a part without a title.
std::optional<QString> titleOf(const Json &element)
{
    const Json &value = jsonField(element, "title");
    if (!value.is_string())
        return std::nullopt;
    return toQString(value.get<std::string>());
}

// Checks only that the value is a list of objects. Codes and titles are not looked at here, so a
// bad one shows up later, when codeOf or titleOf reads it.
std::vector<Json> objectList(const Json &root, const char *key)
{
    const Json &list = jsonField(root, key);
    if (!list.is_array())
        throw FormatException(QStringLiteral("Invalid region catalogue"));
    std::vector<Json> out;
    out.reserve(list.size());
    for (const Json &element : list) {
        if (!element.is_object())
            throw FormatException(QStringLiteral("Invalid region catalogue"));
        out.push_back(element);
    }
    return out;
}

// Keeps the order of the list and skips entries whose parent code is missing or no string. An
// unknown parent gives an empty list, not an error.
std::vector<Json> childrenOf(const std::vector<Json> &list, const char *parentKey, const QString &parentCode)
{
    const std::string code = parentCode.toStdString();
    std::vector<Json> out;
    for (const Json &element : list) {
        const Json &parent = jsonField(element, parentKey);
        if (parent.is_string() && parent.get_ref<const std::string &>() == code)
            out.push_back(element);
    }
    return out;
}

} // namespace

QString RegionSelection::label() const
{
    QStringList parts;
    const auto province_ = titleOf(province);
    const auto city_ = titleOf(city);
    if (province_)
        parts << *province_;
    // A city titled like its province is named once: province A, city A and district B give "A /
    // B".
    if (city_ && city_ != province_)
        parts << *city_;
    if (district) {
        if (const auto district_ = titleOf(*district))
            parts << *district_;
    }
    return parts.join(QStringLiteral(" / "));
}

QString RegionSelection::provinceCode() const
{
    return codeOf(province);
}

QString RegionSelection::cityCode() const
{
    return codeOf(city);
}

// Empty when there is no district, which is also the form select() expects for a city without
// districts.
QString RegionSelection::districtCode() const
{
    return district ? codeOf(*district) : QString();
}

std::vector<Json> RegionCatalog::citiesOf(const QString &provinceCode) const
{
    return childrenOf(cities, "province_code", provinceCode);
}

std::vector<Json> RegionCatalog::districtsOf(const QString &cityCode) const
{
    return childrenOf(districts, "city_code", cityCode);
}

std::optional<RegionSelection> RegionCatalog::select(const QString &provinceCode, const QString &cityCode,
                                                     const QString &districtCode) const
{
    const std::string p = provinceCode.toStdString(), c = cityCode.toStdString(),
                      d = districtCode.toStdString();
    const Json *province = nullptr;
    for (const Json &element : provinces) {
        if (codeIs(element, p)) {
            province = &element;
            break;
        }
    }
    std::optional<Json> city;
    // citiesOf returns a temporary list, so the match is copied out; a pointer, as used for the
    // province in the catalogue's own list, would dangle after the loop.
    for (const Json &element : citiesOf(provinceCode)) {
        if (codeIs(element, c)) {
            city = element;
            break;
        }
    }
    if (!province || !city)
        return std::nullopt;
    const std::vector<Json> districtsOfCity = districtsOf(cityCode);
    std::optional<Json> district;
    for (const Json &element : districtsOfCity) {
        if (codeIs(element, d)) {
            district = element;
            break;
        }
    }
    // A city that has districts needs a matching one, and a city that has none takes only an empty
    // code. A selection without a district therefore means that the catalogue lists none for the
    // city.
    if (!districtsOfCity.empty() && !district)
        return std::nullopt;
    if (districtsOfCity.empty() && !districtCode.isEmpty())
        return std::nullopt;
    return RegionSelection{*province, std::move(*city), std::move(district)};
}

RegionCatalog RegionCatalog::fromJson(const Json &value)
{
    if (!value.is_object())
        throw FormatException(QStringLiteral("Invalid region catalogue"));
    return {objectList(value, "provinces"), objectList(value, "cities"), objectList(value, "districts")};
}

RegionCatalog RegionCatalog::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FormatException(QStringLiteral("Region catalogue unreadable: ") + file.errorString());
    const Json value = parseJson(file.readAll());
    // Tested before fromJson so that text that does not parse gets its own message; a discarded
    // value is no object and would be reported there as an invalid catalogue.
    if (value.is_discarded())
        throw FormatException(QStringLiteral("Region catalogue is not JSON"));
    return fromJson(value);
}

QString regionCatalogPath()
{
    // The leading colon makes QFile read from the program's Qt resources instead of the disk.
    return QStringLiteral(":/assets/regions/china.json");
}

QCoro::Task<RegionCatalog> loadRegionCatalog(QString path)
{
    struct Loaded {
        std::optional<RegionCatalog> catalog;
        std::exception_ptr error;
    };
    // QFuture carries only QException across threads, so the failure travels as a value.
    Loaded loaded = co_await QtConcurrent::run([path]() -> Loaded {
        try {
            return {RegionCatalog::load(path), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
    // Must come before the catalogue is taken, which is empty after a failure. Rethrowing here
    // gives the awaiting caller the exception with its own type.
    if (loaded.error)
        std::rethrow_exception(loaded.error);
    co_return std::move(*loaded.catalog);
}

namespace {
const FutureProvider<RegionCatalog> regionCatalogProviderInstance{
    "regionCatalogProvider", [](Ref) { return loadRegionCatalog(regionCatalogPath()); }, Lifetime::KeepAlive};
} // namespace

const FutureProvider<RegionCatalog> &regionCatalogProvider = regionCatalogProviderInstance;

} // namespace velmora
