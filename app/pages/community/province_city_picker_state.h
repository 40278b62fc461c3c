/*
 * Holds the row values, the two list models and the state that fills them. Data goes one way: the
 * state computes complete row lists, setRows() passes them to the keyed base class, and QML reads
 * them by role. User input comes back only through chooseProvince() and tick(), which work on
 * codes and ids, not on row numbers.
 */
#pragma once

// The province and city sheet of the city binding page: the catalogue of the start data in two
// columns, provinces and the chosen province's cities; it answers the ticked city.

#include "core/json/json.h"
#include "pages/community/community_city_rules.h"
#include "ui/keyed_rows_model.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <optional>

namespace velmora {

// One line of the province list; the comparison covers every field, so a changed chosen flag makes
// two rows with the same key unequal.
struct ProvinceRow {
    qint64 index = 0;
    QString code;
    QString title;
    bool chosen = false;
    // The place in the list of group codes, not the code; it is stable as long as the groups are.
    qint64 key() const { return index; }
    bool operator==(const ProvinceRow &) const = default;
};
struct PickerCityRow {
    qint64 id = 0;
    QString title;
    bool current = false;
    bool enabled = true;
    bool ticked = false;
    // The city id, so a list must not hold the same id twice; rebuild() sees to that.
    qint64 key() const { return id; }
    bool operator==(const PickerCityRow &) const = default;
};

class ProvinceRowsModel : public KeyedRowsModel<ProvinceRow> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    // Starts above the roles Qt keeps for itself: Qt::UserRole is 256, so CodeRole is 257 and
    // TitleRole 258.
    enum Roles { CodeRole = Qt::UserRole + 1, TitleRole, ChosenRole };
    using KeyedRowsModel::KeyedRowsModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<ProvinceRow> rows) { applyRows(std::move(rows)); }
};

class PickerCityRowsModel : public KeyedRowsModel<PickerCityRow> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Roles { CityIdRole = Qt::UserRole + 1, TitleRole, CurrentRole, EnabledRole, TickedRole };
    using KeyedRowsModel::KeyedRowsModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<PickerCityRow> rows) { applyRows(std::move(rows)); }
};

class ProvinceCityPickerState : public velmora::ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::ProvinceRowsModel *provinces READ provinces CONSTANT)
    Q_PROPERTY(velmora::PickerCityRowsModel *cities READ cities CONSTANT)
    Q_PROPERTY(QString province READ province NOTIFY provinceChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
    Q_PROPERTY(double selectedId READ selectedNumber NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
public:
    // Over the start data's catalogue as the community provider holds it now.
    explicit ProvinceCityPickerState(QObject *parent = nullptr);
    ProvinceCityPickerState(ProviderContainer &container, std::vector<Json> cities, std::int64_t currentCityId,
                            QObject *parent = nullptr);

    // The models are members, so their addresses hold for the life of this object; that is why the
    // properties can be CONSTANT while the rows change.
    ProvinceRowsModel *provinces() { return &m_provinces; }
    PickerCityRowsModel *cities() { return &m_cities; }
    QString province() const { return m_province; }
    std::optional<std::int64_t> tickedId() const;
    bool canConfirm() const { return tickedId().has_value(); }
    // 0 stands for no selection.
    double selectedNumber() const { return m_selectedId ? double(*m_selectedId) : 0; }
    QString summary() const;

    Q_INVOKABLE void chooseProvince(const QString &code);
    Q_INVOKABLE void tick(double cityId);

signals:
    // Follows each rebuild. When a province is chosen it comes before provinceChanged, so the rows
    // are already new when that one arrives.
    void changed();
    void provinceChanged();

private:
    void setCatalogue(std::vector<Json> cities, std::int64_t currentCityId);
    void rebuild();

    std::vector<Json> m_catalogue;
    std::int64_t m_currentCityId = 0;
    community::ProvinceGroups m_groups;
    // The key into the groups' cities. It may have no entry there, as before a catalogue is set,
    // so look it up with find().
    QString m_province;
    std::optional<std::int64_t> m_selectedId;
    ProvinceRowsModel m_provinces;
    PickerCityRowsModel m_cities;
};

} // namespace velmora
