#pragma once

// The least group-call media server for tests, on 127.0.0.1, speaking the server's signalling
// protocol (binary messages on "/rtc"): it admits a token issued for that call and user,
// answers each member's publisher offer and counts what arrives per track, and offers every
// member the scripted participants (test pictures for camera and screen, a test tone for the
// microphone). It forwards nothing between members; it only tells them of each other.
//
//   FakeMediaServer server([&](const QString &token) { return calls.mediaTokenOwner(token) ... });
//   server.scripted << ScriptedParticipant{"21", true, true, QSize(1280, 720), true, false, true};
//   server.listen();
//   calls.mediaUrl = server.url();
//   server.dropSockets();        // every member's socket is cut
//   server.refuseRejoin = true;  // a token seen before is turned away

#include "calls/webrtc_call_media.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWebSocketServer;
class QWebSocket;

namespace velmora::fake {

struct ScriptedParticipant {
    QString identity;
    bool camera = true;
    bool screen = false;
    QSize screenSize{1280, 720};
    bool microphone = true;
    bool micMuted = false;
    bool speaking = false;
};

class FakeMediaServer : public QObject {
    Q_OBJECT
public:
    // The identity a token admits, none for a token that was not issued.
    using TokenCheck = std::function<std::optional<QString>(const QString &token)>;

    explicit FakeMediaServer(TokenCheck check, QObject *parent = nullptr);
    ~FakeMediaServer() override;

    bool listen();
    QString url() const; // "ws://127.0.0.1:<port>"

    // What every member is offered; set before the members join.
    QList<ScriptedParticipant> scripted;

    struct PublishedTrack {
        QString identity;
        QString sid;
        QString cid;
        int source = 0; // the wire's TrackSource
        bool video = false;
        bool muted = false;
        std::shared_ptr<MediaTrack> received; // once it arrived on the publisher connection
    };
    QList<PublishedTrack> published() const;
    // Pictures or sound buffers that arrived for a track so far.
    quint64 arrivalsOf(const QString &sid) const;
    // (track sid, wire quality) of every UpdateTrackSettings, in order.
    QList<std::pair<QString, int>> trackSettings;
    int joins = 0;
    int refusals = 0;
    int pings = 0;
    QStringList members() const; // identities with an open socket

    // Faults
    void dropSockets();
    bool refuseRejoin = false;
    void sendLeave();
    // SpeakersChanged for a scripted participant.
    void setSpeaking(const QString &identity, bool speaking);

private:
    class Session;
    void onConnection();
    void broadcastParticipant(const Session &session, bool gone);
    void removeSession(Session *session);

    TokenCheck m_check;
    QWebSocketServer *m_server;
    std::vector<std::unique_ptr<Session>> m_sessions;
    QStringList m_seenTokens;
    int m_nextSession = 1;
};

} // namespace velmora::fake
