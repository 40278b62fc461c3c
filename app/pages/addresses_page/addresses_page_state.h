#pragma once

// The address book: the list (managing, or picking one for the caller) and the editor of one
// address. The list is the store's copy that `addressesProvider` serves.

#include "data/address.h"
#include "data/regions.h"
#include "ui/async_view.h"
#include "ui/page_state.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

struct AddressRowValue {
    Q_GADGET
    QML_VALUE_TYPE(addressRowValue)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString line MEMBER line)
    Q_PROPERTY(QString tag MEMBER tag)
    Q_PROPERTY(bool isDefault MEMBER isDefault)
public:
    QString name;
    QString phone;
    QString line;
    QString tag;
    bool isDefault = false;
    bool operator==(const AddressRowValue &) const = default;
};

class AddressesPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pick READ pick WRITE setPick NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QList<velmora::AddressRowValue> rows READ rows NOTIFY changed)
public:
    explicit AddressesPageState(QObject *parent = nullptr);
    explicit AddressesPageState(ProviderContainer &container, QObject *parent = nullptr);

    bool pick() const { return m_pick; }
    void setPick(bool pick);
    AsyncFace face() const { return m_face; }
    QList<AddressRowValue> rows() const;
    const std::vector<Address> &addresses() const { return m_list; }

    Q_INVOKABLE void add() { (void)addTask(); }
    // A row: picked in picking mode, else edited.
    Q_INVOKABLE void tap(int index) { (void)tapTask(index); }
    Q_INVOKABLE void edit(int index) { (void)editTask(index); }
    Q_INVOKABLE void retry();

    QCoro::Task<> addTask();
    QCoro::Task<> tapTask(int index);
    QCoro::Task<> editTask(int index);

signals:
    void changed();
    // Picking mode: the page closes with this address (an Address).
    void picked(const QVariant &address);

private:
    void start();

    bool m_pick = false;
    AsyncFace m_face;
    std::vector<Address> m_list;
};

class AddressEditPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    // An Address to edit; unset for a new one.
    Q_PROPERTY(QVariant address READ addressValue WRITE setAddress NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY changed)
    Q_PROPERTY(QString street READ street WRITE setStreet NOTIFY changed)
    Q_PROPERTY(QString tag READ tag NOTIFY changed)
    Q_PROPERTY(bool isDefault READ isDefault WRITE setDefault NOTIFY changed)
    Q_PROPERTY(QStringList pills READ pills NOTIFY changed)
    Q_PROPERTY(QString regionLine READ regionLine NOTIFY changed)
    Q_PROPERTY(bool regionLoading READ regionLoading NOTIFY changed)
    Q_PROPERTY(bool regionFailed READ regionFailed NOTIFY changed)
public:
    explicit AddressEditPageState(QObject *parent = nullptr);
    explicit AddressEditPageState(ProviderContainer &container, QObject *parent = nullptr);

    QVariant addressValue() const { return m_editing ? QVariant::fromValue(*m_editing) : QVariant(); }
    void setAddress(const QVariant &value);
    void setAddress(const Address &address);
    bool editing() const { return m_editing.has_value(); }
    QString name() const { return m_name; }
    void setName(const QString &v) { set(m_name, v); }
    QString phone() const { return m_phone; }
    // Only digits, "+", blanks and hyphens are taken, at most 20 of them.
    void setPhone(const QString &v);
    QString street() const { return m_street; }
    void setStreet(const QString &v) { set(m_street, v); }
    QString tag() const { return m_tag; }
    bool isDefault() const { return m_default; }
    void setDefault(bool on);
    QStringList pills() const;
    // The region picked here, else the edited address's codes in the catalogue (none when
    // they no longer name a region).
    std::optional<RegionSelection> region() const;
    QString regionLine() const;
    bool regionLoading() const { return !m_catalog && !m_catalogError; }
    bool regionFailed() const { return m_catalogError; }

    Q_INVOKABLE void tapPill(const QString &pill);
    Q_INVOKABLE void pickRegion() { (void)pickRegionTask(); }
    Q_INVOKABLE void reloadRegions();
    Q_INVOKABLE void save() { (void)saveTask(); }
    Q_INVOKABLE void remove() { (void)removeTask(); }

    QCoro::Task<> pickRegionTask();
    QCoro::Task<> saveTask();
    QCoro::Task<> removeTask();

signals:
    void changed();
    // The page closes with the saved address (an Address) / with nothing after a delete.
    void saved(const QVariant &address);
    void deleted();

private:
    void start();
    void set(QString &field, const QString &value);

    std::optional<Address> m_editing;
    QString m_name, m_phone, m_street, m_tag;
    bool m_default = false;
    std::optional<RegionSelection> m_picked;
    std::shared_ptr<const RegionCatalog> m_catalog;
    bool m_catalogError = false;
};

} // namespace velmora
