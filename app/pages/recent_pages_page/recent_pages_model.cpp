/*
 * Serves the recent pages as a flat list and turns one set of rows into the next by single
 * removals, moves and insertions, so views can keep what they hold for rows that stay. rowsOf()
 * builds the rows and their keys; setRows() matches old and new rows by key alone, so keys must be
 * distinct within a list.
 */
#include "pages/recent_pages_page/recent_pages_model.h"

#include <QHash>
#include <QSet>

namespace velmora {

RecentPagesModel::RecentPagesModel(QObject *parent) : QAbstractListModel(parent) {}

int RecentPagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecentPagesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case UrlRole:
        return row.page.url.toString();
    case TitleRole:
        return row.view.title;
    case SubtitleRole:
        return row.view.subtitle;
    case MarkRole:
        return row.view.mark;
    case GlobeRole:
        return row.view.mark.isEmpty();
    case PinnedRole:
        return row.view.pinned;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentPagesModel::roleNames() const
{
    return {{UrlRole, "url"},           {TitleRole, "title"}, {SubtitleRole, "subtitle"},
            {MarkRole, "mark"},         {GlobeRole, "globe"}, {PinnedRole, "pinned"}};
}

QList<RecentPagesModel::Row> RecentPagesModel::rowsOf(const RecentPageList &pages, bool chinese,
                                                      const QString &localeTag, qint64 nowMs)
{
    QList<Row> rows;
    QHash<QString, int> seen;
    for (const RecentPage &page : pages) {
        const QString base = page.url.toString() + QLatin1Char('\n') + QString::number(page.at);
        // Numbers equal visits in list order: two entries of one address at time 500 end in
        // "500\n0" and "500\n1". Another visit time makes another key, and so another row.
        const int n = seen[base]++;
        rows.append(Row{base + QLatin1Char('\n') + QString::number(n), page,
                        recent_pages::rowView(page, chinese, localeTag, nowMs)});
    }
    return rows;
}

void RecentPagesModel::setRows(const QList<Row> &next)
{
    QSet<QString> kept;
    for (const Row &row : next)
        kept.insert(row.key);
    // From the back, so that a removal doesn't shift the rows still to be checked.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (kept.contains(m_rows.at(i).key))
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_rows.removeAt(i);
        endRemoveRows();
    }
    // Row by row: the same page is updated in place, one further down moves up, a new one
    // is inserted.
    for (qsizetype i = 0; i < next.size(); ++i) {
        const Row &row = next.at(i);
        if (i < m_rows.size() && m_rows.at(i).key == row.key) {
            // The key covers only address, visit and number, so a row with the same key may still
            // differ in its title or pin.
            if (!(m_rows.at(i) == row)) {
                m_rows[i] = row;
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        qsizetype from = -1;
        for (qsizetype j = i + 1; j < m_rows.size(); ++j) {
            if (m_rows.at(j).key == row.key) {
                from = j;
                break;
            }
        }
        if (from < 0) {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, row);
            endInsertRows();
            continue;
        }
        // `from` is greater than i here, which keeps the target outside the range beginMoveRows()
        // refuses, the moved row itself and the place just after it.
        beginMoveRows({}, int(from), int(from), {}, int(i));
        m_rows.move(from, i);
        endMoveRows();
        if (!(m_rows.at(i) == row)) {
            m_rows[i] = row;
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
}

} // namespace velmora
