/*
 * Keeps three dependent columns of regions and turns the chosen codes into a selection. A tap goes
 * to choose(), which stores the code, clears the levels to its right, refills or empties their
 * lists from the catalogue and then emits changed(). Each column model holds its own copy of codes
 * and titles and marks the chosen row by comparing codes. Whether the three codes are complete is
 * left to the catalogue.
 */
#include "ui/region_picker.h"

#include "ui/prompts.h"
#include "ui/view_context.h"

#include <algorithm>

namespace velmora {

int RegionColumnModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children; only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant RegionColumnModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &e = m_entries[size_t(index.row())];
    switch (role) {
    case CodeRole:
        return e.code;
    case Qt::DisplayRole:
    case TitleRole:
        return e.title;
    case SelectedRole:
        return e.code == m_current;
    default:
        return {};
    }
}

QHash<int, QByteArray> RegionColumnModel::roleNames() const
{
    return {{CodeRole, "code"}, {TitleRole, "title"}, {SelectedRole, "selected"}};
}

void RegionColumnModel::setEntries(const std::vector<Json> &entries, const QString &current)
{
    // The reset surrounds both the entries and the current code, so views never see new rows with
    // the old mark.
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(entries.size());
    for (const Json &e : entries)
        m_entries.push_back({jsonText(jsonField(e, "code")), jsonText(jsonField(e, "title"))});
    m_current = current;
    endResetModel();
}

void RegionColumnModel::setCurrent(const QString &current)
{
    if (current == m_current)
        return;
    // The old code is kept because its row has to lose the mark.
    const QString previous = std::exchange(m_current, current);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Only rows whose mark changes are announced, so the view keeps its place: moving the
        // choice from row 2 to row 5 signals those two. With no earlier match, just the new row is
        // signalled.
        if (m_entries[i].code == previous || m_entries[i].code == current) {
            const QModelIndex at = index(int(i));
            emit dataChanged(at, at, {SelectedRole});
        }
    }
}

// Restores an initial selection by filling each column from the code to its left. Without a
// catalogue the codes are still stored, but the columns stay empty and selection() gives none.
RegionPickerState::RegionPickerState(std::shared_ptr<const RegionCatalog> catalog,
                                     const std::optional<RegionSelection> &initial, QObject *parent)
    : QObject(parent), m_catalog(std::move(catalog)), m_provinces(new RegionColumnModel(this)),
      m_cities(new RegionColumnModel(this)), m_districts(new RegionColumnModel(this))
{
    if (initial) {
        // Codes that are not texts leave that level unchosen.
        m_province = jsonText(jsonField(initial->province, "code"));
        m_city = jsonText(jsonField(initial->city, "code"));
        m_district = initial->district ? jsonText(jsonField(*initial->district, "code")) : QString();
    }
    if (m_catalog) {
        m_provinces->setEntries(m_catalog->provinces, m_province);
        m_cities->setEntries(m_catalog->citiesOf(m_province), m_city);
        m_districts->setEntries(m_catalog->districtsOf(m_city), m_district);
    }
}

// Later levels are cleared even when the tapped entry was already chosen. The tapped column only
// moves its mark, while the columns to its right get new lists.
void RegionPickerState::choose(Column column, const QString &code)
{
    if (!m_catalog)
        return;
    switch (column) {
    case ProvinceColumn:
        m_province = code;
        m_city.clear();
        m_district.clear();
        m_provinces->setCurrent(code);
        // m_city has been cleared above, so the new city list starts without a mark.
        m_cities->setEntries(m_catalog->citiesOf(code), m_city);
        // Districts depend on a city, and none is chosen now.
        m_districts->setEntries({}, m_district);
        break;
    case CityColumn:
        m_city = code;
        m_district.clear();
        m_cities->setCurrent(code);
        m_districts->setEntries(m_catalog->districtsOf(code), m_district);
        break;
    case DistrictColumn:
        m_district = code;
        m_districts->setCurrent(code);
        break;
    }
    emit changed();
}

std::optional<RegionSelection> RegionPickerState::selection() const
{
    if (!m_catalog)
        return std::nullopt;
    // Asked afresh on each call, and canConfirm() relies on it, so the button and the result
    // follow the same rule.
    return m_catalog->select(m_province, m_city, m_district);
}

QCoro::Task<std::optional<RegionSelection>> showRegionPicker(ViewContext context,
                                                             std::shared_ptr<const RegionCatalog> catalog,
                                                             std::optional<RegionSelection> initial)
{
    // Without prompts there is nowhere to show the sheet, which reads the same as a cancel to the
    // caller.
    Prompts *prompts = context.prompts();
    if (!prompts)
        co_return std::nullopt;
    RegionPickRequest request{std::move(catalog), std::move(initial)};
    co_return co_await prompts->pickRegion(std::move(request));
}

double regionPickerHeight(double windowHeight)
{
    // The cap takes over from a window height of 720: 600 gives 450, while 900 would give 675 and
    // is held at 540.
    return std::min(windowHeight * 0.75, 540.0);
}

} // namespace velmora
