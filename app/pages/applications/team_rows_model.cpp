/*
 * Gives QML the values of each team row by role and the names its delegates read them by.
 */
#include "pages/applications/team_rows_model.h"

namespace velmora {

QVariant TeamRowsModel::data(const QModelIndex &index, int role) const
{
    // An index past the end of the rows gives an empty value instead of reading outside the
    // vector.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const TeamRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case RowKeyRole:
        // QML numbers are doubles, so a key stays exact up to 2^53.
        return double(row.rowKey);
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case AvatarRole:
        return row.avatar;
    case ChipRole:
        return row.chip;
    case ActiveRole:
        return row.active;
    case ActionsRole:
        return row.actions;
    default:
        return {};
    }
}

QHash<int, QByteArray> TeamRowsModel::roleNames() const
{
    // A role needs an entry here as well as a case in data(), or delegates cannot reach it by
    // name.
    return {{RowKeyRole, "rowKey"}, {TitleRole, "title"},   {SubtitleRole, "subtitle"}, {AvatarRole, "avatar"},
            {ChipRole, "chip"},     {ActiveRole, "active"}, {ActionsRole, "actions"}};
}

} // namespace velmora
