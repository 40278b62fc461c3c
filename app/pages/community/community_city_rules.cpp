/*
 * Turns raw city JSON into what the binding page and its province sheet show and allow: search
 * hits, display rows, the standing of a requested change and cities grouped by province. Nothing
 * is kept between calls; the clock time and the bound city id come from the caller. provinceGroups
 * builds the groups that provinceTitle and initialProvince then read.
 */
#include "pages/community/community_city_rules.h"

#include "data/community_models.h"

#include <unordered_set>

namespace velmora::community {

bool cityMatches(const Json &city, const QString &query)
{
    // A blank query trims to an empty string, which any text contains, so every city matches.
    const QString wanted = query.trimmed().toLower();
    const QString haystack =
        (jsonText(jsonField(city, "title")) + QLatin1Char(' ') + jsonText(jsonField(city, "province_title"))).toLower();
    return haystack.contains(wanted);
}

CityRow cityRow(bool chinese, const Json &city, bool recommended, std::int64_t boundCityId)
{
    CityRow row;
    row.id = jsonInt(jsonField(city, "id"));
    row.title = jsonText(jsonField(city, "title"));
    row.recommended = recommended;
    row.open = !recommended || jsonTrue(jsonField(city, "open"));
    const QString province = jsonText(jsonField(city, "province_title")).trimmed();
    if (row.open) {
        row.subtitle = province;
    } else {
        const QString closed = chinese ? QStringLiteral("暂停服务") : QStringLiteral("unavailable");
        // A closed city without a province reads just "unavailable", with no leading separator.
        row.subtitle = province.isEmpty() ? closed : province + QStringLiteral(" · ") + closed;
    }
    // An id of 0 stands for no bound city; without the first test a row whose id is 0 would show
    // as bound.
    row.current = boundCityId != 0 && row.id == boundCityId;
    return row;
}

std::vector<CityRow> cityRows(bool chinese, const std::vector<Json> &cities, bool recommended,
                              std::int64_t boundCityId)
{
    std::vector<CityRow> rows;
    std::unordered_set<std::int64_t> seen;
    for (const Json &city : cities) {
        CityRow row = cityRow(chinese, city, recommended, boundCityId);
        if (seen.insert(row.id).second)
            rows.push_back(std::move(row));
    }
    return rows;
}

ChangeStatus changeStatus(const Json &answer, std::int64_t nowSeconds)
{
    // Tested before the time, so a finished change stays Finished after its expiry. With
    // expires_at 1000, second 999 is Confirmable and second 1000 is Expired.
    if (jsonTrue(jsonField(answer, "completed")))
        return ChangeStatus::Finished;
    const Json &expiresAt = jsonField(answer, "expires_at");
    if (!expiresAt.is_number_integer())
        return ChangeStatus::Unknown;
    return nowSeconds < jsonInt(expiresAt) ? ChangeStatus::Confirmable : ChangeStatus::Expired;
}

CityListLayout cityListLayout(bool keyboardUp, double availableHeight, double scaledSixteen)
{
    // Exactly 390 high or exactly 22 is not compact yet. At 380 with the keyboard down the heading
    // goes but the actions stay.
    const bool compact = availableHeight < 390 || scaledSixteen > 22;
    return {!keyboardUp && !compact, !keyboardUp};
}

ProvinceGroups provinceGroups(const std::vector<Json> &cities)
{
    ProvinceGroups groups;
    for (const Json &city : cities) {
        const QString code = jsonText(jsonField(city, "province_code"));
        // The map sorts by key, so codes keeps the first-seen order beside it: cities coded B, A,
        // B give codes B, A, with two cities under B.
        auto [it, fresh] = groups.cities.try_emplace(code);
        if (fresh)
            groups.codes.push_back(code);
        it->second.push_back(city);
    }
    return groups;
}

QString provinceTitle(bool chinese, const ProvinceGroups &groups, const QString &code)
{
    const auto it = groups.cities.find(code);
    if (it != groups.cities.end() && !it->second.empty()) {
        const QString title = jsonText(jsonField(it->second.front(), "province_title"));
        if (!title.isEmpty())
            return title;
    }
    return chinese ? QStringLiteral("其他城市") : QStringLiteral("Other cities");
}

QString initialProvince(const std::vector<Json> &cities, const ProvinceGroups &groups, std::int64_t currentCityId)
{
    // The bound city's province wins even when its code is empty, since the empty code is itself a
    // key in groups.
    for (const Json &city : cities)
        if (currentCityId != 0 && jsonInt(jsonField(city, "id")) == currentCityId)
            return jsonText(jsonField(city, "province_code"));
    return groups.codes.empty() ? QString() : groups.codes.front();
}

bool pickerCityEnabled(const Json &city, std::int64_t currentCityId)
{
    const bool current = jsonInt(jsonField(city, "id")) == currentCityId;
    return !current && jsonField(city, "open") != Json(false);
}

} // namespace velmora::community
