#pragma once

// The one picker of target chats for everything sent on to other chats: the user's rooms
// from the directory joined with their friends, searched by title, remark and name, ticked
// in order up to nine. It sends nothing itself.

#include "core/state/screen_state.h"
#include "data/chat_models.h"
#include "ui/async_view.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ViewContext;
struct RoomDirectory;
struct ContactsState;

struct ForwardCandidate {
    Room room;
    std::optional<Contact> friendContact;
    QString title;      // as shown
    QString searchText; // title, room title and friend name, lower-cased, "\n"-separated
};

// The rooms one may forward to, in the directory's order: positive ids, not blocked, and not
// the room of a blocked friend; each with its friend (the later one wins on a shared room).
std::vector<ForwardCandidate> forwardCandidates(const QList<Room> &rooms, const QList<Contact> &friends, bool zh);
// Trimmed and lower-cased; an empty query matches everything.
bool forwardCandidateMatches(const ForwardCandidate &candidate, const QString &normalizedQuery);
QString normalizedForwardQuery(const QString &query);

class ForwardSheetState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showForwardSheet")
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(velmora::Failure failure READ failure NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(int chosenCount READ chosenCount NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
    Q_PROPERTY(bool closing READ closing NOTIFY changed)
public:
    static constexpr int kMaxRooms = 9;
    enum class Phase { Loading, Failed, Empty, Ready };
    Q_ENUM(Phase)

    // `userId`: the signed-in user the sheet was opened for; another one closes it.
    ForwardSheetState(ProviderContainer &container, std::optional<qint64> userId, QObject *parent = nullptr);
    ~ForwardSheetState() override;

    QAbstractItemModel *rows() const;
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    Phase phase() const;
    Failure failure() const { return Failure(m_error); }
    QString emptyTitle() const;
    QString emptyMessage() const;
    int chosenCount() const { return int(m_chosen.size()); }
    QString sendLabel() const;
    bool closing() const { return m_closeRequested; }
    // In tick order.
    const std::vector<qint64> &chosen() const { return m_chosen; }
    int visibleCount() const;
    qint64 visibleRoomAt(int row) const;

    // Ticks or unticks; a tenth room is refused with a toast.
    Q_INVOKABLE void toggle(double roomId);
    Q_INVOKABLE void retry();

signals:
    void queryChanged();
    void changed();
    // The user signed out or changed: the sheet closes without a result.
    void closeRequested();

private:
    class Rows;
    class Search;
    void setDirectory(const AsyncValue<RoomDirectory> &directory);
    void setFriends(const AsyncValue<ContactsState> &contacts);
    void rebuild();
    bool zh() const;

    std::optional<qint64> m_userId;
    bool m_userChanged = false;
    bool m_closing = false;
    bool m_closeRequested = false;
    bool m_hasDirectory = false;
    std::exception_ptr m_error;
    QList<Room> m_rooms;
    QList<Contact> m_friends;
    std::vector<qint64> m_chosen;
    QString m_query;
    Rows *m_rows = nullptr;
    Search *m_search = nullptr;
};

// Opens the sheet for the signed-in user; the ticked room ids in tick order, or none when it
// was dismissed or closed itself.
QCoro::Task<std::optional<std::vector<qint64>>> showForwardSheet(ViewContext context, ProviderContainer &container);

} // namespace velmora
