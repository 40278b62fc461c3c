#pragma once

// The region picker sheet: a province, a city and a district side by side in three columns.

#include "data/regions.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

// One column's entries: their titles, codes, and which one is the column's choice.
class RegionColumnModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the region picker")
public:
    enum Roles { CodeRole = Qt::UserRole + 1, TitleRole, SelectedRole };
    Q_ENUM(Roles)
    explicit RegionColumnModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    // A new list (a choice to the left changed).
    void setEntries(const std::vector<Json> &entries, const QString &current);
    // The same list with another entry marked.
    void setCurrent(const QString &current);

private:
    struct Entry {
        QString code;
        QString title;
    };
    std::vector<Entry> m_entries;
    QString m_current;
};

class RegionPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the region picker")
    Q_PROPERTY(QString province READ province NOTIFY changed)
    Q_PROPERTY(QString city READ city NOTIFY changed)
    Q_PROPERTY(QString district READ district NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *provinces READ provinces CONSTANT)
    Q_PROPERTY(QAbstractItemModel *cities READ cities CONSTANT)
    Q_PROPERTY(QAbstractItemModel *districts READ districts CONSTANT)
    // A column's list starts again from the top when its identity changes.
    Q_PROPERTY(QString cityListIdentity READ cityListIdentity NOTIFY changed)
    Q_PROPERTY(QString districtListIdentity READ districtListIdentity NOTIFY changed)
public:
    enum Column { ProvinceColumn, CityColumn, DistrictColumn };
    Q_ENUM(Column)

    RegionPickerState(std::shared_ptr<const RegionCatalog> catalog, const std::optional<RegionSelection> &initial,
                      QObject *parent = nullptr);

    QString province() const { return m_province; }
    QString city() const { return m_city; }
    QString district() const { return m_district; }
    bool canConfirm() const { return selection().has_value(); }
    QAbstractItemModel *provinces() const { return m_provinces; }
    QAbstractItemModel *cities() const { return m_cities; }
    QAbstractItemModel *districts() const { return m_districts; }
    QString cityListIdentity() const { return m_province; }
    QString districtListIdentity() const { return m_province + QLatin1Char(':') + m_city; }

    // A tap on an entry of a column: later columns are cleared.
    Q_INVOKABLE void choose(velmora::RegionPickerState::Column column, const QString &code);
    // The catalogue's selection of the three codes, or none while incomplete.
    std::optional<RegionSelection> selection() const;

signals:
    void changed();

private:
    std::shared_ptr<const RegionCatalog> m_catalog;
    QString m_province, m_city, m_district;
    RegionColumnModel *m_provinces;
    RegionColumnModel *m_cities;
    RegionColumnModel *m_districts;
};

class ViewContext;
// The region sheet (at most 760 wide) over an already loaded catalogue; none when cancelled.
QCoro::Task<std::optional<RegionSelection>> showRegionPicker(ViewContext context,
                                                             std::shared_ptr<const RegionCatalog> catalog,
                                                             std::optional<RegionSelection> initial);

// The sheet is three quarters of the window high, but at most 540.
double regionPickerHeight(double windowHeight);

} // namespace velmora
