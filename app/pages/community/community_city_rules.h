#pragma once

// The decisions of the city binding page and its province and city sheet, free of views: which
// catalogue cities a search finds, how a city row reads, what a status answer means, and the
// catalogue grouped by province.

#include "core/json/json.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velmora::community {

// The city's title, a space and its province title, lower-cased, holds the trimmed query.
bool cityMatches(const Json &city, const QString &query);

struct CityRow {
    std::int64_t id = 0;
    QString title;
    QString subtitle; // empty: none
    bool current = false; // the bound city: "当前城市" in place of the chevron
    bool open = true;
    bool recommended = false;
    qint64 key() const { return id; }
    bool operator==(const CityRow &) const = default;
};
// A catalogue row counts as open whatever it says; a suggestion only when "open" is true.
CityRow cityRow(bool chinese, const Json &city, bool recommended, std::int64_t boundCityId);
// Rows for the cities in order, a repeated id kept once.
std::vector<CityRow> cityRows(bool chinese, const std::vector<Json> &cities, bool recommended,
                              std::int64_t boundCityId);
// A row can be tapped: open, not the bound city, and nothing running.
inline bool cityRowEnabled(const CityRow &row, bool busy)
{
    return row.open && !row.current && !busy;
}

// What a "change_status" answer says of a sent change.
enum class ChangeStatus {
    Finished,    // "completed" true
    Confirmable, // not finished, and now is before an integer "expires_at"
    Expired,     // not finished, and an integer "expires_at" is at or before now
    Unknown,     // no integer "expires_at": the stored key stays, the user checks again
};
ChangeStatus changeStatus(const Json &answer, std::int64_t nowSeconds);

// What shows above the search field: the heading and the manual and locate rows.
struct CityListLayout {
    bool heading = true;
    bool actions = true;
};
CityListLayout cityListLayout(bool keyboardUp, double availableHeight, double scaledSixteen);

// The catalogue by "province_code" (absent as ""), codes in first-seen order, each group in
// catalogue order.
struct ProvinceGroups {
    std::vector<QString> codes;
    std::map<QString, std::vector<Json>> cities;
};
ProvinceGroups provinceGroups(const std::vector<Json> &cities);
// The first city's "province_title" of the group, or "其他城市" / "Other cities".
QString provinceTitle(bool chinese, const ProvinceGroups &groups, const QString &code);
// The bound city's province, else the first one, else "".
QString initialProvince(const std::vector<Json> &cities, const ProvinceGroups &groups, std::int64_t currentCityId);
// Can be ticked: not the bound city and not closed (an absent "open" counts as open).
bool pickerCityEnabled(const Json &city, std::int64_t currentCityId);

} // namespace velmora::community
