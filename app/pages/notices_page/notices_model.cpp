/*
 * Turns a fresh list of notice cards into the smallest row signals a view needs, so delegates of
 * unchanged notices stay alive. The notice id is the identity of a row: setCards first removes
 * rows whose id is gone, then walks the new list from the top, and last trims surplus rows. When
 * it ends, `m_cards` equals the new list in content and order.
 */
#include "pages/notices_page/notices_model.h"

#include <QSet>

namespace velmora {

NoticesModel::NoticesModel(QObject *parent) : QAbstractListModel(parent) {}

int NoticesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant NoticesModel::data(const QModelIndex &index, int role) const
{
    // Rejects stale or foreign indexes before `at()`, which requires a row in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const notices::NoticeCardView &card = m_cards.at(index.row());
    switch (role) {
    case NoticeIdRole:
        return QVariant::fromValue(qint64(card.id));
    case TimeRole:
        return card.time;
    case TitleRole:
        return card.title;
    case ContentRole:
        return card.content;
    case UnreadRole:
        return card.unread;
    case OpenableRole:
        return card.openable;
    default:
        return {};
    }
}

QHash<int, QByteArray> NoticesModel::roleNames() const
{
    return {{NoticeIdRole, "noticeId"}, {TimeRole, "time"},     {TitleRole, "title"},
            {ContentRole, "content"},   {UnreadRole, "unread"}, {OpenableRole, "openable"}};
}

// For example, ids [5, 4, 3] becoming [6, 5, 3] remove the row of 4, insert 6 at row 0, and leave
// 5 and 3 alone unless their content differs.
void NoticesModel::setCards(const QList<notices::NoticeCardView> &next)
{
    QSet<std::int64_t> kept;
    for (const notices::NoticeCardView &card : next)
        kept.insert(card.id);
    // Rows whose notice is gone, from the bottom up.
    for (qsizetype row = m_cards.size() - 1; row >= 0; --row) {
        if (kept.contains(m_cards.at(row).id))
            continue;
        // The begin and end calls must enclose the change to the list. Going from the bottom keeps
        // the row numbers still to be visited valid.
        beginRemoveRows({}, int(row), int(row));
        m_cards.removeAt(row);
        endRemoveRows();
    }
    // Then row by row: the same notice is updated in place, one further down moves up, a new
    // one is inserted.
    for (qsizetype row = 0; row < next.size(); ++row) {
        const notices::NoticeCardView &card = next.at(row);
        if (row < m_cards.size() && m_cards.at(row).id == card.id) {
            if (!(m_cards.at(row) == card)) {
                m_cards[row] = card;
                Q_EMIT dataChanged(index(int(row)), index(int(row)));
            }
            continue;
        }
        // Rows above `row` already match the new list, and `row` itself holds another id, so the
        // search starts one below.
        qsizetype from = -1;
        for (qsizetype i = row + 1; i < m_cards.size(); ++i) {
            if (m_cards.at(i).id == card.id) {
                from = i;
                break;
            }
        }
        if (from < 0) {
            beginInsertRows({}, int(row), int(row));
            m_cards.insert(row, card);
            endInsertRows();
            continue;
        }
        // `from` is always greater than `row`, so the destination is also the final index; a
        // downward move would need one more in beginMoveRows.
        beginMoveRows({}, int(from), int(from), {}, int(row));
        m_cards.move(from, row);
        endMoveRows();
        if (!(m_cards.at(row) == card)) {
            m_cards[row] = card;
            Q_EMIT dataChanged(index(int(row)), index(int(row)));
        }
    }
    // What a repeated id left behind.
    if (m_cards.size() > next.size()) {
        beginRemoveRows({}, int(next.size()), int(m_cards.size() - 1));
        m_cards.resize(next.size());
        endRemoveRows();
    }
}

} // namespace velmora
