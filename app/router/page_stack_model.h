#pragma once

// One navigator's page stack as QML shows it: a row per page, bottom first. Navigation
// replaces the rows that changed and keeps the rest, so pages below stay alive.

#include "router/route_table.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <vector>

class QQuickItem;

namespace velmora {

struct PageEntry {
    QString key;      // the same key keeps the same page on screen
    QString location; // what the router reports while this page is on top
    bool animated = true;
    PageContent content;

    // The same page on screen: its properties may still change in place.
    bool samePage(const PageEntry &other) const { return key == other.key && content.page == other.content.page; }
};

class PageStackModel : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT
    QML_UNCREATABLE("page stacks belong to the router")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { KeyRole = Qt::UserRole + 1, LocationRole, PageRole, AnimatedRole };
    Q_ENUM(Roles)

    explicit PageStackModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    const std::vector<PageEntry> &entries() const { return m_entries; }
    // Keeps the rows up to the first whose key or page differs, then removes and inserts; a
    // kept row whose properties changed reports `pageChanged`; `synced` follows.
    void setEntries(std::vector<PageEntry> entries);

    Q_INVOKABLE QString keyAt(int row) const;
    Q_INVOKABLE bool animatedAt(int row) const;
    // Makes the row's page in the parent's QML context with the properties it declares; null
    // (with the reason logged) when the page cannot be made.
    Q_INVOKABLE QQuickItem *createPage(int row, QQuickItem *parent) const;
    // Deletes a page made by createPage once it has left the screen.
    Q_INVOKABLE void releasePage(QQuickItem *page) const;
    // Sets the row's current properties on its page (made by createPage) where they differ.
    Q_INVOKABLE void updatePage(int row, QQuickItem *page) const;

Q_SIGNALS:
    void countChanged();
    // The row's page stays on screen with other properties (before `synced`).
    void pageChanged(int row);
    // After every change of the rows, once.
    void synced();

private:
    std::vector<PageEntry> m_entries;
};

} // namespace velmora
