#pragma once

// The running call of the signed-in account, as far as the app's state reads it: the
// call's view state, the group conferences, the sharing qualities and the end of an own
// screen share. Peers, conferences on the media server and the journal's leases come
// with the call features.

#include "core/json/json.h"
#include "core/state/stream.h"
#include "core/state/value_holder.h"
#include "data/app_user.h"
#include "state/settings/app_settings.h"

#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

class RealtimeSocket;
class Repository;
class SecureStore;

enum class CallPhase { idle, outgoing, incoming, connecting, live, ended };

// A call or conference as the service names it.
struct CallInfo {
    QString id;
    std::int64_t roomId = 0;
    bool video = false;
    bool operator==(const CallInfo &) const = default;
};

// The immutable view state of a call; the default is the idle state.
struct CallState {
    CallPhase phase = CallPhase::idle;
    std::optional<CallInfo> call;
    bool microphoneOn = true;
    bool cameraOn = false;
    bool speakerOn = false;
    std::optional<std::int64_t> startedAt;
    bool hasRemoteMedia = false;
    bool hasLocalMedia = false;
    QList<std::int64_t> members;
    QList<std::int64_t> peers;
    std::optional<CallInfo> conference;
    bool cameraUnavailable = false;
    bool sharing = false;
    bool remoteScreen = false;
    bool operator==(const CallState &) const = default;
};

// The media back end of calls.
class CallMedia {
public:
    virtual ~CallMedia() = default;
};

// Peer connections.
class WebRtcCallMedia final : public CallMedia {};

// The account's record of calls, kept in the secure store under the account's key.
class CallJournal {
public:
    CallJournal(std::shared_ptr<SecureStore> store, QString accountKey)
        : m_store(std::move(store)), m_accountKey(std::move(accountKey))
    {
    }
    const QString &accountKey() const { return m_accountKey; }

private:
    std::shared_ptr<SecureStore> m_store;
    QString m_accountKey;
};

class CallController {
public:
    CallController(Stream<Json> events, std::shared_ptr<CallJournal> journal, std::shared_ptr<CallMedia> media,
                   std::shared_ptr<Repository> repository, RealtimeSocket *link, AppUser user);
    ~CallController();
    CallController(const CallController &) = delete;
    CallController &operator=(const CallController &) = delete;

    const ValueHolder<CallState> &state() const { return m_state; }
    // Running group conferences by room.
    const ValueHolder<QMap<std::int64_t, CallInfo>> &conferences() const { return m_conferences; }
    const AppUser &user() const { return m_user; }
    const CallJournal &journal() const { return *m_journal; }

    void applyQualities(ShareQuality share, WatchQuality watch);
    ShareQuality shareQuality() const { return m_share; }
    WatchQuality watchQuality() const { return m_watch; }
    void stopScreenShare();
    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    Stream<Json> m_events;
    std::shared_ptr<CallJournal> m_journal;
    std::shared_ptr<CallMedia> m_media;
    std::shared_ptr<Repository> m_repository;
    RealtimeSocket *m_link;
    AppUser m_user;
    ValueHolder<CallState> m_state;
    ValueHolder<QMap<std::int64_t, CallInfo>> m_conferences;
    ShareQuality m_share = ShareQuality::Auto;
    WatchQuality m_watch = WatchQuality::Auto;
    bool m_disposed = false;
};

} // namespace velmora
