#pragma once

// A list model of rows with stable keys whose changes reach views as removals, inserts, moves
// and data changes, never as a reset: one row moving costs one move, whatever the list's length.
// Row needs key() (unique in a list) and operator==.

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <iterator>
#include <vector>

namespace velmora {

template <typename Row> class KeyedRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    const std::vector<Row> &rows() const { return m_rows; }

protected:
    void applyRows(std::vector<Row> next)
    {
        if (this->m_rows.empty()) {
            if (next.empty())
                return;
            this->beginInsertRows({}, 0, int(next.size()) - 1);
            this->m_rows = std::move(next);
            this->endInsertRows();
            return;
        }
        // The new rows' keys up front: the rows themselves are moved out as they land.
        std::vector<qint64> keys(next.size());
        for (size_t j = 0; j < next.size(); ++j)
            keys[j] = next[j].key();
        // The rows here by key, looked up once per new row; when a list first fills there are
        // only a few of them.
        QHash<qint64, int> here;
        here.reserve(qsizetype(this->m_rows.size()));
        for (size_t i = 0; i < this->m_rows.size(); ++i)
            here.insert(this->m_rows[i].key(), int(i));
        std::vector<char> kept(this->m_rows.size(), 0); // a row here that is still wanted
        std::vector<char> present(next.size(), 0);      // a new row that is here already
        for (size_t j = 0; j < next.size(); ++j) {
            const auto it = here.constFind(keys[j]);
            if (it != here.cend()) {
                kept[size_t(*it)] = 1;
                present[j] = 1;
            }
        }
        // Rows that are gone, from the end so the earlier positions hold.
        for (int i = int(this->m_rows.size()) - 1; i >= 0;) {
            if (kept[size_t(i)]) {
                --i;
                continue;
            }
            int from = i;
            while (from > 0 && !kept[size_t(from - 1)])
                --from;
            this->beginRemoveRows({}, from, i);
            this->m_rows.erase(this->m_rows.begin() + from, this->m_rows.begin() + i + 1);
            this->endRemoveRows();
            i = from - 1;
        }
        // Every row left is wanted; the new ones are those not here yet.
        std::vector<int> oldBefore(next.size() + 1, 0);
        for (size_t j = 0; j < next.size(); ++j)
            oldBefore[j + 1] = oldBefore[j] + (present[j] ? 1 : 0);
        // Where a row is wanted, made only when a row has to move down.
        QHash<qint64, int> wanted;
        bool wantedMade = false;
        const auto wantedAt = [&](qint64 key) {
            if (!wantedMade) {
                wanted.reserve(qsizetype(keys.size()));
                for (size_t j = 0; j < keys.size(); ++j)
                    wanted.insert(keys[j], int(j));
                wantedMade = true;
            }
            return wanted.value(key);
        };
        const auto update = [this, &next](size_t i) {
            if (!(this->m_rows[i] == next[i])) {
                this->m_rows[i] = std::move(next[i]);
                Q_EMIT this->dataChanged(this->index(int(i)), this->index(int(i)));
            }
        };
        // Then position by position: rows before i are final. The row wanted at i is already
        // there, or the row there moved further down, or the wanted one moves up, or it is new.
        for (size_t i = 0; i < next.size(); ++i) {
            const qint64 key = keys[i];
            if (i < this->m_rows.size() && this->m_rows[i].key() == key) {
                update(i);
                continue;
            }
            if (!present[i]) {
                size_t end = i + 1;
                while (end < next.size() && !present[end])
                    ++end;
                this->beginInsertRows({}, int(i), int(end) - 1);
                this->m_rows.insert(this->m_rows.begin() + qsizetype(i), std::make_move_iterator(next.begin() + qsizetype(i)),
                                    std::make_move_iterator(next.begin() + qsizetype(end)));
                this->endInsertRows();
                i = end - 1;
                continue;
            }
            if (i + 1 < this->m_rows.size() && this->m_rows[i + 1].key() == key) {
                // One row out of place (an unpin, a rename): it goes down past the old rows that
                // come before it.
                const int target = wantedAt(this->m_rows[i].key());
                const int before = oldBefore[size_t(target)] - oldBefore[i];
                const int dest = std::min(int(i) + before, int(this->m_rows.size()) - 1);
                if (dest > int(i)) {
                    this->beginMoveRows({}, int(i), int(i), {}, dest + 1);
                    Row moved = std::move(this->m_rows[i]);
                    this->m_rows.erase(this->m_rows.begin() + qsizetype(i));
                    this->m_rows.insert(this->m_rows.begin() + dest, std::move(moved));
                    this->endMoveRows();
                    update(i);
                    continue;
                }
            }
            size_t found = i + 1;
            while (found < this->m_rows.size() && this->m_rows[found].key() != key)
                ++found;
            this->beginMoveRows({}, int(found), int(found), {}, int(i));
            Row moved = std::move(this->m_rows[found]);
            this->m_rows.erase(this->m_rows.begin() + qsizetype(found));
            this->m_rows.insert(this->m_rows.begin() + qsizetype(i), std::move(moved));
            this->endMoveRows();
            update(i);
        }
    }

    std::vector<Row> m_rows;
};

} // namespace velmora
