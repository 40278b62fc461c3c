/*
 * Plays the server end of a websocket signalling protocol whose messages are protobuf requests and
 * responses. Each admitted socket gets a Session, which answers the member's own offers on a
 * publisher connection and, when participants are scripted, offers their tracks on a subscriber
 * connection. onConnection is the hub: it checks the token, creates the session, routes incoming
 * messages to it, and sends the join response ahead of any update or offer. Negotiation runs in
 * detached coroutines that can outlast their session, so they hold their own reference to the
 * connection and check a lifetime token before they touch the session again after a wait.
 */
#include "fake_media_server.h"

#include "core/async/shared_result.h"
#include "core/json/json.h"
#include "media_server_signal.pb.h"

#include <QDateTime>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <array>
#include <deque>

namespace velmora::fake {

namespace pb = velmora::media_signal;

namespace {

// Both ping values are only announced in the join response; no timer here acts on them.
constexpr int kPingInterval = 5;
constexpr int kPingTimeout = 15;

// Callers pass the list position plus one, so the first scripted participant is PA_s1. The extra
// "s" keeps these ids apart from those of connected members, which are PA_ and a number.
QString scriptedSid(int index)
{
    return QStringLiteral("PA_s%1").arg(index);
}

// The server's stream id of a track: "<participant sid>|<track sid>", on every section in order.
QString withMsids(const QString &sdp, const QList<std::pair<QString, QString>> &msids)
{
    // Entry i of msids belongs to media section i, so the caller must list the ids in the order in
    // which it added the tracks. With msids[1] = (PA_s1, PA_s1_mic), the second section gets
    // "a=msid:PA_s1|PA_s1_mic PA_s1_mic".
    QStringList out;
    // Starts below zero because the lines ahead of the first "m=" describe the whole session; the
    // first "m=" makes it 0.
    int section = -1;
    for (const QString &raw : sdp.split(QStringLiteral("\r\n"))) {
        // The ids the local engine wrote are dropped in both forms, or a section would carry two
        // conflicting stream ids.
        if (raw.startsWith(QLatin1String("a=msid:")) ||
            (raw.startsWith(QLatin1String("a=ssrc:")) && raw.contains(QLatin1String(" msid:"))))
            continue;
        out << raw;
        if (raw.startsWith(QLatin1String("m=")))
            ++section;
        // The new id goes right behind the section's "a=mid:" line. Sections beyond the end of
        // msids keep none.
        if (raw.startsWith(QLatin1String("a=mid:")) && section >= 0 && section < msids.size())
            out << QStringLiteral("a=msid:%1|%2 %2").arg(msids[section].first, msids[section].second);
    }
    return out.join(QStringLiteral("\r\n"));
}

// Width and height are set only for video with a valid size. The default QSize is invalid (-1 by
// -1), and casting that to unsigned would announce a huge picture.
pb::TrackInfo trackInfo(const QString &sid, bool video, pb::TrackSource source, bool muted, QSize size = {})
{
    pb::TrackInfo t;
    t.set_sid(sid.toStdString());
    t.set_type(video ? pb::VIDEO : pb::AUDIO);
    t.set_source(source);
    t.set_muted(muted);
    if (video && size.isValid()) {
        t.set_width(quint32(size.width()));
        t.set_height(quint32(size.height()));
    }
    return t;
}

} // namespace

// The server's side of one member: its socket, its peer connections and the tracks it has
// announced. m_sessions owns it, and destroying it ends the socket.
class FakeMediaServer::Session {
public:
    Session(FakeMediaServer &server, QWebSocket *socket, QString identity, QString sid)
        : server(server), socket(socket), identity(std::move(identity)), sid(std::move(sid))
    {
        // Both of the member's connections come from this one factory, which uses generated media,
        // plays no sound and is given loopback as its only local ICE address.
        MediaEngineOptions engine;
        engine.testSources = true;
        engine.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
        engine.playSound = false;
        connections = gstPeerConnections(engine);
    }
    ~Session()
    {
        *alive = false;
        // Callbacks are cleared first because they capture this session. Closing is asynchronous
        // and may finish after the session is gone, so it runs in a detached coroutine.
        for (const auto &c : {publisher, subscriber})
            if (c) {
                c->setCallbacks({});
                (void)[](std::shared_ptr<PeerConnectionBackend> connection) -> QCoro::Task<> {
                    // The connection is a by-value parameter of a lambda without captures, so the
                    // coroutine frame itself keeps it alive until dispose is done.
                    co_await connection->close();
                    co_await connection->dispose();
                }(c);
            }
        for (const auto &m : media)
            (void)m->dispose();
        if (socket) {
            // Signals are cut before abort, which would otherwise report the disconnect to
            // removeSession while this session is being destroyed. Deletion is deferred because
            // this can run inside a slot called by the same socket.
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        }
    }

    FakeMediaServer &server;
    // Created by the websocket server and handed to this session, whose destructor aborts it and
    // schedules its deletion.
    QWebSocket *socket;
    QString identity;
    QString sid;
    PeerConnectionFactory connections;
    std::shared_ptr<PeerConnectionBackend> publisher;
    std::shared_ptr<PeerConnectionBackend> subscriber;
    // Holds the generated camera and microphone sources for as long as the session offers them;
    // the destructor disposes them.
    std::vector<std::shared_ptr<LocalMedia>> media;
    std::vector<std::shared_ptr<MediaStream>> screens;
    // In the order the member announced them, which the publisher's onTrack relies on to pair
    // arriving media with an entry.
    QList<PublishedTrack> tracks;
    // Links two places: offerScripted waits on it, and the handler for the client's answer message
    // resolves it.
    SharedResult<QString> subscriberAnswer;
    // Lifetime token. Callbacks and coroutines keep a weak_ptr to it and stop once that has
    // expired with the session.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    int nextTrack = 1;

    void send(const pb::SignalResponse &message)
    {
        // A message for a socket that is closing or closed is dropped, so callers can send without
        // checking the state first.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        const std::string bytes = message.SerializeAsString();
        socket->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
    }

    // Describes this member to others from the tracks announced so far; it counts as a publisher
    // from its first track on. Picture sizes are not kept in PublishedTrack, so they are absent
    // here.
    pb::ParticipantInfo info(bool gone = false) const
    {
        pb::ParticipantInfo p;
        p.set_sid(sid.toStdString());
        p.set_identity(identity.toStdString());
        p.set_state(gone ? pb::ParticipantInfo::DISCONNECTED : pb::ParticipantInfo::ACTIVE);
        p.set_is_publisher(!tracks.isEmpty());
        for (const PublishedTrack &t : tracks)
            *p.add_tracks() = trackInfo(t.sid, t.video, pb::TrackSource(t.source), t.muted);
        return p;
    }

    std::shared_ptr<PeerConnectionBackend> makeConnection(pb::SignalTarget target)
    {
        auto connection = connections(Json{{"iceServers", Json::array()}, {"sdpSemantics", "unified-plan"}});
        PeerConnectionBackend::Callbacks callbacks;
        std::weak_ptr<bool> live = alive;
        // Candidates go out as they are found, as JSON text. The target tells the client which of
        // its two connections a candidate belongs to.
        callbacks.onIceCandidate = [this, live, target](Json candidate) {
            if (live.expired())
                return;
            pb::SignalResponse message;
            message.mutable_trickle()->set_candidateinit(compactJson(candidate));
            message.mutable_trickle()->set_target(target);
            send(message);
        };
        if (target == pb::PUBLISHER) {
            callbacks.onTrack = [this, live](std::shared_ptr<RtpTransceiver>, std::shared_ptr<MediaTrack> track,
                                             std::vector<std::shared_ptr<MediaStream>>) {
                if (live.expired())
                    return;
                // The published tracks arrive in the order they were announced, per kind.
                const bool video = track->kind() == QLatin1String("video");
                // If camera, microphone and screen were announced in that order, the first video
                // track to arrive fills the camera entry, the audio track the microphone, and the
                // second video track the screen. A track with no open entry of its kind is
                // ignored.
                for (PublishedTrack &t : tracks)
                    if (t.video == video && !t.received) {
                        // The track is moved from, so the loop has to end here.
                        t.received = std::move(track);
                        return;
                    }
            };
        }
        connection->setCallbacks(std::move(callbacks));
        return connection;
    }

    // Applies the member's offer and replies with an answer. Until the lifetime check only local
    // variables are used, because the session may be destroyed during any of the waits.
    QCoro::Task<> answerPublisher(QString sdp)
    {
        std::weak_ptr<bool> live = alive;
        // Created with the first offer and reused for later ones, so adding a track renegotiates
        // the existing connection instead of starting another.
        if (!publisher)
            publisher = makeConnection(pb::PUBLISHER);
        std::shared_ptr<PeerConnectionBackend> connection = publisher;
        SessionDescription offer{QStringLiteral("offer"), sdp};
        co_await connection->setRemoteDescription(std::move(offer));
        const SessionDescription answer = co_await connection->createAnswer();
        co_await connection->setLocalDescription(answer);
        if (live.expired())
            co_return;
        pb::SignalResponse message;
        message.mutable_answer()->set_type("answer");
        message.mutable_answer()->set_sdp(answer.sdp.toStdString());
        send(message);
    }

    // Offers the scripted participants' tracks on the subscriber connection.
    QCoro::Task<> offerScripted()
    {
        std::weak_ptr<bool> live = alive;
        // Copied because the public list may be edited, or the server destroyed, while the
        // coroutine is suspended.
        const QList<ScriptedParticipant> scripted = server.scripted;
        // Without scripted participants no subscriber connection is made, and subscriber stays
        // null.
        if (scripted.isEmpty())
            co_return;
        subscriber = makeConnection(pb::SUBSCRIBER);
        std::shared_ptr<PeerConnectionBackend> connection = subscriber;
        // One entry per offered track, appended in step with addTrack, since withMsids pairs ids
        // and media sections by position.
        QList<std::pair<QString, QString>> msids;
        for (int i = 0; i < scripted.size(); ++i) {
            const ScriptedParticipant &p = scripted[i];
            const QString participant = scriptedSid(i + 1);
            if (p.camera || p.microphone) {
                MediaEngineOptions engine;
                engine.testSources = true;
                // Alternates by position so that neighbours can be told apart: the first
                // participant is red, the second blue, the third red again.
                engine.videoPattern = i % 2 ? QStringLiteral("blue") : QStringLiteral("red");
                engine.width = 320;
                engine.height = 240;
                WebRtcCallMedia devices(engine);
                std::shared_ptr<LocalMedia> local = co_await devices.open(p.camera);
                if (live.expired())
                    co_return;
                // Touches the session, so it has to come after the lifetime check that follows the
                // wait.
                media.push_back(local);
                for (const std::shared_ptr<MediaTrack> &track : local->stream()->tracks()) {
                    // An audio track can be present even for a participant without a microphone.
                    // It is skipped because the join response announces no "_mic" track for that
                    // participant.
                    const bool video = track->kind() == QLatin1String("video");
                    if (!video && !p.microphone)
                        continue;
                    connection->addTrack(track, local->stream());
                    // The suffixes "_cam", "_mic" and "_scr" must match the sids that onConnection
                    // puts in the join response, or the client could not tie the media to an
                    // announced track.
                    msids << std::make_pair(participant, participant + (video ? QStringLiteral("_cam") : QStringLiteral("_mic")));
                }
            }
            if (p.screen) {
                MediaEngineOptions engine;
                engine.testSources = true;
                engine.width = p.screenSize.width();
                engine.height = p.screenSize.height();
                WebRtcCallMedia devices(engine);
                std::shared_ptr<MediaStream> screen = co_await devices.captureScreen(15, QStringLiteral("screen:0"));
                if (live.expired())
                    co_return;
                screens.push_back(screen);
                for (const std::shared_ptr<MediaTrack> &track : screen->tracks())
                    connection->addTrack(track, screen);
                // One id is added for the whole screen stream, which counts on that stream
                // carrying a single track.
                msids << std::make_pair(participant, participant + QStringLiteral("_scr"));
            }
        }
        const SessionDescription offer = co_await connection->createOffer(false);
        co_await connection->setLocalDescription(offer);
        if (live.expired())
            co_return;
        // Renewed before the offer is sent, so that the answer to this offer resolves a fresh
        // result.
        subscriberAnswer = SharedResult<QString>();
        const SharedResult<QString> answered = subscriberAnswer;
        pb::SignalResponse message;
        message.mutable_offer()->set_type("offer");
        // Only the text sent to the client carries the rewritten ids; the local description was
        // set from the engine's own SDP.
        message.mutable_offer()->set_sdp(withMsids(offer.sdp, msids).toStdString());
        send(message);
        const QString answer = co_await answered;
        // The answer belongs to the connection that made the offer, so it is dropped if the
        // session has ended or holds another subscriber by now.
        if (live.expired() || subscriber != connection)
            co_return;
        SessionDescription remote{QStringLiteral("answer"), answer};
        co_await connection->setRemoteDescription(std::move(remote));
    }
};

// Only prepares the server. No connection is accepted until listen() has succeeded.
FakeMediaServer::FakeMediaServer(TokenCheck check, QObject *parent)
    : QObject(parent), m_check(std::move(check)),
      m_server(new QWebSocketServer(QStringLiteral("fake media server"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeMediaServer::onConnection);
}

FakeMediaServer::~FakeMediaServer()
{
    // Done here, while the sockets still exist: they are children of m_server, which QObject
    // deletes only after this body. The session destructor still uses its socket.
    m_sessions.clear();
}

bool FakeMediaServer::listen()
{
    // Port 0 lets the system pick a free port, so several servers can run side by side. url() is
    // therefore meaningful only after this has succeeded.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString FakeMediaServer::url() const
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_server->serverPort());
}

QList<FakeMediaServer::PublishedTrack> FakeMediaServer::published() const
{
    // Returns copies, grouped by session in join order. The received pointer in a copy still
    // refers to the same live track.
    QList<PublishedTrack> out;
    for (const auto &s : m_sessions)
        out << s->tracks;
    return out;
}

quint64 FakeMediaServer::arrivalsOf(const QString &sid) const
{
    // An unknown sid, and a track that was announced but has not arrived yet, both give 0.
    for (const auto &s : m_sessions)
        for (const PublishedTrack &t : s->tracks)
            if (t.sid == sid && t.received)
                return receivedMedia(*t.received).count;
    return 0;
}

QStringList FakeMediaServer::members() const
{
    QStringList out;
    for (const auto &s : m_sessions)
        out << s->identity;
    return out;
}

void FakeMediaServer::dropSockets()
{
    // Collected first: a socket's end removes its session from the list.
    QList<QPointer<QWebSocket>> sockets;
    for (const auto &s : m_sessions)
        sockets << s->socket;
    // QPointer turns null if a socket is deleted while an earlier one is being aborted.
    for (const QPointer<QWebSocket> &socket : sockets)
        if (socket)
            socket->abort();
}

// Only sends the request. Sessions stay in the list until their sockets close.
void FakeMediaServer::sendLeave()
{
    pb::SignalResponse message;
    message.mutable_leave()->set_action(pb::LeaveRequest::DISCONNECT);
    for (const auto &s : m_sessions)
        s->send(message);
}

void FakeMediaServer::setSpeaking(const QString &identity, bool speaking)
{
    pb::SignalResponse message;
    for (int i = 0; i < scripted.size(); ++i) {
        if (scripted[i].identity != identity)
            continue;
        // Stored as well as sent, so that onConnection can announce it again when another member
        // joins.
        scripted[i].speaking = speaking;
        pb::SpeakerInfo *speaker = message.mutable_speakers_changed()->add_speakers();
        speaker->set_sid(scriptedSid(i + 1).toStdString());
        speaker->set_active(speaking);
        speaker->set_level(speaking ? 0.8f : 0.0f);
    }
    for (const auto &s : m_sessions)
        s->send(message);
}

void FakeMediaServer::broadcastParticipant(const Session &session, bool gone)
{
    pb::SignalResponse message;
    *message.mutable_update()->add_participants() = session.info(gone);
    // The member concerned is left out: it learns its own state from the join and track_published
    // responses.
    for (const auto &s : m_sessions)
        if (s.get() != &session)
            s->send(message);
}

void FakeMediaServer::removeSession(Session *session)
{
    auto it = std::find_if(m_sessions.begin(), m_sessions.end(), [session](const auto &s) { return s.get() == session; });
    if (it == m_sessions.end())
        return;
    // Taken out of the list first, so the broadcast goes to the remaining members, yet kept alive
    // because info() is still needed. It is destroyed on return.
    std::unique_ptr<Session> gone = std::move(*it);
    m_sessions.erase(it);
    broadcastParticipant(*gone, true);
}

void FakeMediaServer::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        const QUrl address = socket->requestUrl();
        const QString token = QUrlQuery(address).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
        // Any path other than "/rtc", and a server without a check function, give no identity and
        // so a refusal.
        const std::optional<QString> identity =
            address.path() == QLatin1String("/rtc") && m_check ? m_check(token) : std::nullopt;
        if (!identity || (refuseRejoin && m_seenTokens.contains(token))) {
            ++refusals;
            // 4001 lies in the range that the websocket protocol leaves to applications (4000 to
            // 4999).
            socket->close(QWebSocketProtocol::CloseCode(4001), QStringLiteral("unauthorized"));
            socket->deleteLater();
            continue;
        }
        // Recorded even while refuseRejoin is off, so switching it on later also turns away tokens
        // used before that.
        m_seenTokens << token;
        ++joins;
        auto owned = std::make_unique<Session>(*this, socket, *identity, QStringLiteral("PA_%1").arg(m_nextSession++));
        // The handlers below may capture this pointer: the vector holds unique_ptrs, so growth
        // does not move the session, and its destructor disconnects the socket's signals.
        Session *session = owned.get();
        m_sessions.push_back(std::move(owned));

        connect(socket, &QWebSocket::disconnected, this, [this, session] { removeSession(session); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, session](const QByteArray &bytes) {
            pb::SignalRequest request;
            // Messages above 1 MiB (1048576 bytes) and those that do not parse are ignored without
            // a reply.
            if (bytes.size() > (1 << 20) || !request.ParseFromArray(bytes.constData(), int(bytes.size())))
                return;
            switch (request.message_case()) {
            case pb::SignalRequest::kOffer:
                (void)session->answerPublisher(QString::fromStdString(request.offer().sdp()));
                break;
            case pb::SignalRequest::kAnswer:
                session->subscriberAnswer.resolve(QString::fromStdString(request.answer().sdp()));
                break;
            case pb::SignalRequest::kTrickle: {
                // Malformed JSON becomes an empty object, which has no candidate string and is
                // therefore ignored below.
                const Json init = [&] {
                    try {
                        return parseJson(QByteArray::fromStdString(request.trickle().candidateinit()));
                    } catch (...) {
                        return Json::object();
                    }
                }();
                // Null if the candidate comes before the connection has been made; it is then
                // dropped, not queued.
                std::shared_ptr<PeerConnectionBackend> connection =
                    request.trickle().target() == pb::PUBLISHER ? session->publisher : session->subscriber;
                const Json &mline = jsonField(init, "sdpMLineIndex");
                if (connection && jsonField(init, "candidate").is_string())
                    (void)connection->addIceCandidate(jsonText(jsonField(init, "candidate")), std::nullopt,
                                                      mline.is_number_integer() ? std::optional<int>(int(jsonInt(mline)))
                                                                                : std::nullopt);
                break;
            }
            case pb::SignalRequest::kAddTrack: {
                const pb::AddTrackRequest &add = request.add_track();
                PublishedTrack track;
                track.identity = session->identity;
                track.cid = QString::fromStdString(add.cid());
                // The session number is cut out of the participant sid: the first track of PA_3
                // becomes TR_3_1, the next TR_3_2. That keeps track sids distinct across sessions.
                track.sid = QStringLiteral("TR_%1_%2").arg(session->sid.mid(3)).arg(session->nextTrack++);
                track.source = add.source();
                track.video = add.type() == pb::VIDEO;
                track.muted = add.muted();
                // Must come before the broadcast, as info() builds the participant's track list
                // from here.
                session->tracks << track;
                pb::SignalResponse published;
                // The client chose the cid; echoing it lets the client match its local track with
                // the sid assigned here.
                published.mutable_track_published()->set_cid(add.cid());
                *published.mutable_track_published()->mutable_track() =
                    trackInfo(track.sid, track.video, add.source(), track.muted, QSize(int(add.width()), int(add.height())));
                session->send(published);
                broadcastParticipant(*session, false);
                break;
            }
            case pb::SignalRequest::kMute:
                // Only the sender's own tracks can change, and an unknown sid changes nothing. The
                // update goes to the others in either case.
                for (PublishedTrack &t : session->tracks)
                    if (t.sid == QString::fromStdString(request.mute().sid()))
                        t.muted = request.mute().muted();
                broadcastParticipant(*session, false);
                break;
            case pb::SignalRequest::kTrackSetting:
                // A request naming several tracks becomes one entry per track, all with the same
                // quality. Entries from all members share this one list.
                for (const std::string &sid : request.track_setting().track_sids())
                    trackSettings << std::make_pair(QString::fromStdString(sid), int(request.track_setting().quality()));
                break;
            case pb::SignalRequest::kLeave:
                // The session is not removed here; the socket's disconnected signal does that
                // through removeSession.
                if (session->socket)
                    session->socket->close();
                break;
            case pb::SignalRequest::kPing: {
                // Counts this ping form only. The value is echoed unchanged, while the other form,
                // below, is answered with its timestamp and the server's clock.
                ++pings;
                pb::SignalResponse pong;
                pong.set_pong(request.ping());
                session->send(pong);
                break;
            }
            case pb::SignalRequest::kPingReq: {
                pb::SignalResponse pong;
                pong.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
                pong.mutable_pong_resp()->set_timestamp(QDateTime::currentMSecsSinceEpoch());
                session->send(pong);
                break;
            }
            default:
                break;
            }
        });

        pb::SignalResponse join;
        pb::JoinResponse *response = join.mutable_join();
        response->mutable_room()->set_sid("RM_fake");
        response->mutable_room()->set_name("fake");
        *response->mutable_participant() = session->info();
        // Sids are built from the list position exactly as offerScripted does it, so scripted must
        // not be reordered between the two.
        for (int i = 0; i < scripted.size(); ++i) {
            const ScriptedParticipant &p = scripted[i];
            pb::ParticipantInfo *other = response->add_other_participants();
            const QString sid = scriptedSid(i + 1);
            other->set_sid(sid.toStdString());
            other->set_identity(p.identity.toStdString());
            other->set_state(pb::ParticipantInfo::ACTIVE);
            other->set_is_publisher(true);
            if (p.camera)
                *other->add_tracks() = trackInfo(sid + QStringLiteral("_cam"), true, pb::CAMERA, false, QSize(320, 240));
            if (p.microphone)
                *other->add_tracks() = trackInfo(sid + QStringLiteral("_mic"), false, pb::MICROPHONE, p.micMuted);
            if (p.screen)
                *other->add_tracks() = trackInfo(sid + QStringLiteral("_scr"), true, pb::SCREEN_SHARE, false, p.screenSize);
        }
        // The new session is already in the list and was described above as the participant
        // itself, so it is skipped.
        for (const auto &s : m_sessions)
            if (s.get() != session)
                *response->add_other_participants() = s->info();
        response->set_ping_interval(kPingInterval);
        response->set_ping_timeout(kPingTimeout);
        session->send(join);
        broadcastParticipant(*session, false);
        // Goes to all members, not just the new one; for those already present it repeats a known
        // state.
        for (int i = 0; i < scripted.size(); ++i)
            if (scripted[i].speaking)
                setSpeaking(scripted[i].identity, true);
        (void)session->offerScripted();
    }
}

} // namespace velmora::fake
