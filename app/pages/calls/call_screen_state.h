#pragma once

// The state of the call screen: what the full-window view of the running call shows in each
// phase (header, remote and local pictures, the participants' tiles, a shared screen embedded
// or filling the window, the controls) and what its buttons do.

#include "calls/call_state.h"
#include "core/state/screen_state.h"
#include "pages/calls/call_screen_rules.h"
#include "pages/calls/stream_view.h"
#include "ui/keyed_rows_model.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

struct Contact;
class ViewContext;

// One tile of a group call.
struct ConferenceTileRow {
    qint64 id = 0; // the list key: -1 for the user, else a hash of the identity
    QString identity;
    QString name;
    qint64 seed = 0;
    QString avatar;
    MediaStreamRef video;
    bool speaking = false;
    bool muted = false;
    bool mirror = false;
    qint64 key() const { return id; }
    bool operator==(const ConferenceTileRow &) const = default;
};

class ConferenceTilesModel : public KeyedRowsModel<ConferenceTileRow> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Roles { NameRole = Qt::UserRole + 1, SeedRole, AvatarRole, VideoRole, SpeakingRole, MutedRole, MirrorRole };
    using KeyedRowsModel::KeyedRowsModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<ConferenceTileRow> rows) { applyRows(std::move(rows)); }
};

class CallScreenState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool group READ group NOTIFY changed)
    Q_PROPERTY(bool video READ video NOTIFY changed)
    Q_PROPERTY(Main main READ main NOTIFY changed)
    Q_PROPERTY(bool remoteFull READ remoteFull NOTIFY changed)
    Q_PROPERTY(Local local READ local NOTIFY changed)
    Q_PROPERTY(velmora::MediaStreamRef remoteStream READ remoteStream NOTIFY changed)
    Q_PROPERTY(velmora::MediaStreamRef localStream READ localStream NOTIFY changed)
    Q_PROPERTY(velmora::MediaStreamRef sharedStream READ sharedStream NOTIFY changed)
    Q_PROPERTY(QString sharerName READ sharerName NOTIFY changed)
    Q_PROPERTY(QString sharedKey READ sharedKey NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(double avatarSeed READ avatarSeed NOTIFY changed)
    Q_PROPERTY(bool headerAvatar READ headerAvatar NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(double clockStartedAt READ clockStartedAt NOTIFY changed)
    Q_PROPERTY(QString memberCountText READ memberCountText NOTIFY changed)
    Q_PROPERTY(QList<velmora::CallControlValue> controls READ controls NOTIFY changed)
    // The toggles' row, and the buttons below it (Decline and Answer, or the end button).
    Q_PROPERTY(QList<velmora::CallControlValue> toggles READ toggles NOTIFY changed)
    Q_PROPERTY(QList<velmora::CallControlValue> finals READ finals NOTIFY changed)
    Q_PROPERTY(bool incoming READ incoming NOTIFY changed)
    Q_PROPERTY(bool full READ full NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *tiles READ tiles CONSTANT)
public:
    // What stands between the minimise button and the controls.
    enum Main { Header, Grid, GroupShared, GroupSharedFull, Shared, SharedFull };
    Q_ENUM(Main)
    // The own camera: not drawn, a small picture over the remote one, or a dimmed preview.
    enum Local { NoLocal, Picture, Preview };
    Q_ENUM(Local)

    explicit CallScreenState(QObject *parent = nullptr);
    explicit CallScreenState(ProviderContainer &container, QObject *parent = nullptr);
    ~CallScreenState() override;

    bool present() const { return m_state.call.has_value() && m_hasController; }
    bool live() const { return call_screen::isLive(m_state.phase); }
    bool group() const { return m_state.call && m_state.call->group; }
    bool video() const { return m_state.isVideo(); }
    Main main() const;
    bool remoteFull() const;
    Local local() const;
    MediaStreamRef remoteStream() const { return MediaStreamRef(m_state.remote); }
    MediaStreamRef localStream() const;
    MediaStreamRef sharedStream() const;
    QString sharerName() const;
    QString sharedKey() const;
    QString title() const;
    QString avatar() const;
    double avatarSeed() const;
    bool headerAvatar() const { return !(remoteFull() && m_state.phase == CallPhase::connected); }
    QString statusText() const;
    double clockStartedAt() const;
    QString memberCountText() const;
    QList<CallControlValue> controls() const;
    QList<CallControlValue> toggles() const;
    QList<CallControlValue> finals() const;
    // The grid's cells for n tiles in a box, and the height all rows take.
    Q_INVOKABLE QList<QRectF> gridCells(int tiles, double width, double height) const;
    Q_INVOKABLE double gridHeight(int tiles, double width, double height) const;
    bool incoming() const { return m_state.phase == CallPhase::incoming; }
    bool full() const { return m_full; }
    QAbstractItemModel *tiles() const { return m_tiles; }
    const CallState &callState() const { return m_state; }

    // The shared view asks to fill the window or to leave it.
    Q_INVOKABLE void setFull(bool value);
    // A control of `controls` was pressed.
    Q_INVOKABLE void press(int kind);
    // The share button: stops a running share, refuses while someone else shares, else asks the
    // view for a source (pickSource).
    Q_INVOKABLE void toggleScreenShare();
    // The source picker's answer; empty when it was cancelled.
    Q_INVOKABLE void sourcePicked(const QString &sourceId);

    // Tests drive the screen with a state of their own.
    void setCallState(const CallState &state);
    void setHasController(bool present)
    {
        m_hasController = present;
        rebuild();
    }

signals:
    void changed();
    void pickSource();

private:
    void start();
    void rebuild();
    void rebuildTiles();
    MediaStreamRef trackStream(const std::shared_ptr<MediaTrack> &track);
    QCoro::Task<> accept();
    QCoro::Task<> startShare(QString sourceId);

    CallState m_state;
    bool m_hasController = false;
    bool m_full = false;
    QString m_roomTitle;
    QString m_roomAvatar;
    std::optional<std::int64_t> m_roomPeer;
    std::int64_t m_userId = 0;
    QString m_userAvatar;
    QList<Contact> m_contacts;
    ConferenceTilesModel *m_tiles;
    // One stream per track, so a tile keeps its picture across rebuilds.
    QHash<const MediaTrack *, std::shared_ptr<MediaStream>> m_trackStreams;
};

} // namespace velmora
