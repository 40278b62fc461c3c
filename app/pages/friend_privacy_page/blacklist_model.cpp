/*
 * Holds the blocked contacts as raw JSON rows and narrows them by a search text. BlacklistModel
 * reads fields from the JSON whenever a role is asked for, and keeps the running unblocks in a
 * separate set of peer ids. BlacklistFilterModel sits on top and tests each source row against its
 * normalized filter.
 */
#include "pages/friend_privacy_page/blacklist_model.h"

#include "pages/friend_privacy_page/friend_privacy_rules.h"

namespace velmora {

int BlacklistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant BlacklistModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const Json &e = m_entries[std::size_t(index.row())];
    switch (role) {
    case PeerIdRole:
        // Handed to QML as a double, the number type of JavaScript, which is exact for whole
        // numbers up to 2^53. The page state casts it back to qint64.
        return double(jsonInt(jsonField(e, "peer_id")));
    case NameRole:
        return jsonText(jsonField(e, "name"));
    case AvatarRole:
        return jsonText(jsonField(e, "avatar"));
    case TitleRole:
    case Qt::DisplayRole:
        return friend_privacy::blockTitle(e);
    case DateRole:
        return friend_privacy::blockDate(e);
    case UnblockingRole:
        return unblocking(jsonInt(jsonField(e, "peer_id")));
    default:
        return {};
    }
}

QHash<int, QByteArray> BlacklistModel::roleNames() const
{
    return {{PeerIdRole, "peerId"}, {NameRole, "name"}, {AvatarRole, "avatar"},
            {TitleRole, "title"},   {DateRole, "date"}, {UnblockingRole, "unblocking"}};
}

void BlacklistModel::setEntries(std::vector<Json> entries)
{
    // The list is replaced as a whole only when it was read again.
    beginResetModel();
    // The set of running unblocks is left alone, so a person still being unblocked keeps that mark
    // after a reload.
    m_entries = std::move(entries);
    endResetModel();
}

void BlacklistModel::setUnblocking(qint64 peerId, bool on)
{
    // insert and erase tell whether the set changed; repeating the same state ends here without a
    // signal to the views.
    if (on ? !m_unblocking.insert(peerId).second : m_unblocking.erase(peerId) == 0)
        return;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (jsonInt(jsonField(m_entries[i], "peer_id")) == peerId)
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {UnblockingRole});
}

void BlacklistFilterModel::setFilter(const QString &text)
{
    const QString filter = friend_privacy::normalizedFilter(text);
    if (filter == m_filter)
        return;
    m_filter = filter;
    invalidateFilter();
}

bool BlacklistFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const auto *model = qobject_cast<const BlacklistModel *>(sourceModel());
    if (!model || sourceRow >= int(model->entries().size()))
        return false;
    // An empty filter accepts every row without looking at its fields.
    return m_filter.isEmpty() || friend_privacy::blockMatches(model->entries()[std::size_t(sourceRow)], m_filter);
}

} // namespace velmora
