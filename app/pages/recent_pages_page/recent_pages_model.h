#pragma once

// The rows of the recent pages page, kept row by row: a page that comes, goes, moves or
// changes touches only its own row.

#include "pages/recent_pages_page/recent_pages_rules.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class RecentPagesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recent pages page's state")
public:
    enum Roles { UrlRole = Qt::UserRole + 1, TitleRole, SubtitleRole, MarkRole, GlobeRole, PinnedRole };
    Q_ENUM(Roles)

    struct Row {
        QString key; // the address, the visit and which of the equal ones
        RecentPage page;
        recent_pages::RowView view;
        bool operator==(const Row &) const = default;
    };

    explicit RecentPagesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }
    // The rows of a list in order, each keyed apart from its equals.
    static QList<Row> rowsOf(const RecentPageList &pages, bool chinese, const QString &localeTag, qint64 nowMs);

private:
    QList<Row> m_rows;
};

} // namespace velmora
