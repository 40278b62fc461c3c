#pragma once

// The block list as rows (in the service's order) and the rows that pass the filter.

#include "core/json/json.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>
#include <set>
#include <vector>

namespace velmora {

class BlacklistModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the blocked contacts page")
public:
    enum Roles { PeerIdRole = Qt::UserRole + 1, NameRole, AvatarRole, TitleRole, DateRole, UnblockingRole };
    Q_ENUM(Roles)
    explicit BlacklistModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setEntries(std::vector<Json> entries);
    const std::vector<Json> &entries() const { return m_entries; }
    // The rows of this peer show their unblock running.
    void setUnblocking(qint64 peerId, bool on);
    bool unblocking(qint64 peerId) const { return m_unblocking.count(peerId) > 0; }

private:
    std::vector<Json> m_entries;
    std::set<qint64> m_unblocking;
};

class BlacklistFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the blocked contacts page")
public:
    explicit BlacklistFilterModel(QObject *parent = nullptr) : QSortFilterProxyModel(parent) {}
    // The search field's text; trimmed and lower-cased here.
    void setFilter(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_filter;
};

} // namespace velmora
