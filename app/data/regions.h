#pragma once

#include "core/json/json.h"

#include <QString>
#include <optional>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace velmora {

template <typename T> class FutureProvider;

// One resolved choice of the region picker.
struct RegionSelection {
    Json province;
    Json city;
    std::optional<Json> district;

    // "Province / City / District"; a city titled like its province is shown once.
    QString label() const;
    // The codes; a non-text code throws FormatException("Invalid region entry").
    QString provinceCode() const;
    QString cityCode() const;
    // Empty without a district.
    QString districtCode() const;
};

// China's administrative regions as shipped with the app; each list is in display order.
struct RegionCatalog {
    std::vector<Json> provinces;
    std::vector<Json> cities;
    std::vector<Json> districts;

    std::vector<Json> citiesOf(const QString &provinceCode) const;
    std::vector<Json> districtsOf(const QString &cityCode) const;
    // The selection of three codes (empty text: nothing chosen), or none when they do
    // not name a province, one of its cities and, where that city has districts, one
    // of them.
    std::optional<RegionSelection> select(const QString &provinceCode, const QString &cityCode,
                                          const QString &districtCode) const;

    // Throws FormatException when the value is not an object of three lists of objects.
    static RegionCatalog fromJson(const Json &value);
    // Reads and decodes a catalogue file (a resource path works); throws FormatException.
    static RegionCatalog load(const QString &path);
};

// Where the shipped catalogue lives.
QString regionCatalogPath();

// Loads a catalogue file off the UI thread; fails with the FormatException of `load`.
QCoro::Task<RegionCatalog> loadRegionCatalog(QString path);

// The shipped catalogue, loaded on first use and kept for the life of the app. A missing
// or malformed asset fails the future; the region picker shows that failure.
extern const FutureProvider<RegionCatalog> &regionCatalogProvider;

} // namespace velmora
