/*
 * Runs a picker with two lists, provinces and the cities of the chosen one. setCatalogue() groups
 * the cities and settles the first province; chooseProvince() and tick() then move the selection.
 * Each of them ends in rebuild(), which makes both row lists anew from the groups, the province,
 * the selected id and the current city, so the rows are output only and never edited in place. The
 * result is read through tickedId().
 */
#include "pages/community/province_city_picker_state.h"

#include "l10n/localized_pick.h"
#include "state/community.h"

#include <unordered_set>

namespace velmora {

QVariant ProvinceRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ProvinceRow &row = rows()[size_t(index.row())];
    switch (role) {
    case CodeRole:
        return row.code;
    case TitleRole:
        return row.title;
    case ChosenRole:
        return row.chosen;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProvinceRowsModel::roleNames() const
{
    return {{CodeRole, "code"}, {TitleRole, "title"}, {ChosenRole, "chosen"}};
}

QVariant PickerCityRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PickerCityRow &row = rows()[size_t(index.row())];
    switch (role) {
    case CityIdRole:
        return double(row.id);
    case TitleRole:
        return row.title;
    case CurrentRole:
        return row.current;
    case EnabledRole:
        return row.enabled;
    case TickedRole:
        return row.ticked;
    default:
        return {};
    }
}

QHash<int, QByteArray> PickerCityRowsModel::roleNames() const
{
    // Delegates see the row's enabled flag under the name "selectable", which differs from the
    // role's own name.
    return {{CityIdRole, "cityId"}, {TitleRole, "title"}, {CurrentRole, "current"}, {EnabledRole, "selectable"},
            {TickedRole, "ticked"}};
}

ProvinceCityPickerState::ProvinceCityPickerState(QObject *parent) : ScreenState(parent)
{
    const AsyncValue<CommunityBoot> boot = read(communityBootProvider);
    // Read once, with no watch: if the start data is not there yet, both lists stay empty, and
    // later data does not reach this object.
    if (const CommunityBoot *value = boot.valueOrNull())
        setCatalogue(value->cities, value->cityId());
}

ProvinceCityPickerState::ProvinceCityPickerState(ProviderContainer &container, std::vector<Json> cities,
                                                 std::int64_t currentCityId, QObject *parent)
    : ScreenState(container, parent)
{
    setCatalogue(std::move(cities), currentCityId);
}

void ProvinceCityPickerState::setCatalogue(std::vector<Json> cities, std::int64_t currentCityId)
{
    m_catalogue = std::move(cities);
    m_currentCityId = currentCityId;
    // The order counts: the groups come from the stored catalogue, as the parameter has been moved
    // from, the first province needs the groups, and rebuild() needs both.
    m_groups = community::provinceGroups(m_catalogue);
    m_province = community::initialProvince(m_catalogue, m_groups, currentCityId);
    rebuild();
}

// A selected id counts only while its city belongs to the shown province, so confirming depends on
// a city that the second list covers.
std::optional<std::int64_t> ProvinceCityPickerState::tickedId() const
{
    if (!m_selectedId)
        return std::nullopt;
    const auto it = m_groups.cities.find(m_province);
    if (it == m_groups.cities.end())
        return std::nullopt;
    for (const Json &city : it->second)
        if (jsonInt(jsonField(city, "id")) == *m_selectedId)
            return m_selectedId;
    return std::nullopt;
}

QString ProvinceCityPickerState::summary() const
{
    const std::optional<std::int64_t> ticked = tickedId();
    if (!ticked)
        return localizedPick("先选省份，再选城市", "Choose a province, then a city");
    QString title;
    // at() finds its key here, because tickedId() gives an id only after it has found the province
    // in the same map.
    for (const Json &city : m_groups.cities.at(m_province))
        if (jsonInt(jsonField(city, "id")) == *ticked) {
            title = jsonText(jsonField(city, "title"));
            break;
        }
    return community::provinceTitle(appShowsChinese(), m_groups, m_province) + QStringLiteral(" · ") + title;
}

void ProvinceCityPickerState::chooseProvince(const QString &code)
{
    if (!m_groups.cities.count(code))
        return;
    m_province = code;
    // A city of the former province must not stay selected. This also clears the tick when the
    // province already shown is chosen again.
    m_selectedId.reset();
    rebuild();
    emit provinceChanged();
}

void ProvinceCityPickerState::tick(double cityId)
{
    const std::int64_t id = std::int64_t(cityId);
    const auto it = m_groups.cities.find(m_province);
    if (it == m_groups.cities.end())
        return;
    // An id that is not in this province, or whose city is not enabled, leaves the earlier
    // selection as it was and emits nothing.
    for (const Json &city : it->second)
        if (jsonInt(jsonField(city, "id")) == id && community::pickerCityEnabled(city, m_currentCityId)) {
            m_selectedId = id;
            rebuild();
            return;
        }
}

void ProvinceCityPickerState::rebuild()
{
    const bool chinese = appShowsChinese();
    std::vector<ProvinceRow> provinces;
    for (size_t i = 0; i < m_groups.codes.size(); ++i) {
        const QString &code = m_groups.codes[i];
        // The position is the row's key. The groups stay the same after setCatalogue(), so the
        // third province has key 2 in each rebuild and only its chosen flag or title can differ.
        provinces.push_back({qint64(i), code, community::provinceTitle(chinese, m_groups, code), code == m_province});
    }
    m_provinces.setRows(std::move(provinces));
    std::vector<PickerCityRow> cities;
    std::unordered_set<qint64> seen;
    const auto it = m_groups.cities.find(m_province);
    if (it != m_groups.cities.end())
        for (const Json &city : it->second) {
            const qint64 id = jsonInt(jsonField(city, "id"));
            // The id is the row's key, so a repeated one is dropped and the first stays: ids 5, 7,
            // 5 give two rows.
            if (!seen.insert(id).second)
                continue;
            // A current id of 0 means that there is no current city, so no row is marked then. An
            // empty selection equals no id, not even 0.
            cities.push_back({id, jsonText(jsonField(city, "title")), m_currentCityId != 0 && id == m_currentCityId,
                              community::pickerCityEnabled(city, m_currentCityId), m_selectedId == id});
        }
    m_cities.setRows(std::move(cities));
    emit changed();
}

} // namespace velmora
