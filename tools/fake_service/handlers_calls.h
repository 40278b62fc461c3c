#pragma once

// The calls of the fake service: one-to-one calls over the realtime link ("voip_start",
// "voip_accept", "voip_signal", "voip_resume", "voip_end" and the pushes they cause), the ring time-out on
// the service's clock, and the two call lists.
//
//   FakeCalls &calls = FakeCalls::of(service);
//   calls.addRoom(8001, "7", "8");          // a one-to-one room of users 7 and 8
//   calls.acceptBeforeStartAnswer = true;   // the callee "answers" before the caller hears back
//   calls.refuseEnd << "TIMEOUT";           // the next "voip_end" is refused with that code
//
// Group calls: "conference_join", "conference_touch", "conference_leave" and the pushes they
// cause ("conference_invite" when a call starts, "conference_update" on joins and leaves,
// "conference_ended" when the last one leaves).
//
//   calls.addGroup(9001, {"7", "8", "9"});
//   calls.conferencesEnabled = true;
//   calls.mediaUrl = server.url();          // where "conference_join" sends the members
//   calls.refuseTouch = "40100";            // every touch is refused with that code

#include "core/json/json.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace velmora {
class ClockTimer;
}

namespace velmora::fake {

class FakeService;
class FakeRealtime;
struct RealtimeRequest;

class FakeCalls : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kRingSeconds = 45;

    static FakeCalls &of(FakeService &service);
    ~FakeCalls() override;

    struct Call {
        std::int64_t id = 0;
        std::int64_t room = 0;
        QString caller;
        QString callee;
        QString mode;
        QString state; // "ringing", "active", "ended"
        QString reason;
        std::int64_t createdAt = 0;
        std::optional<std::int64_t> acceptedAt;
        std::optional<std::int64_t> endedAt;
        int callerLink = 0; // the link each side placed or answered on: signals go there only
        int calleeLink = 0;
        QString callerKey;
        QString calleeKey;
    };

    struct Conference {
        std::int64_t id = 0;
        std::int64_t room = 0;
        QString caller;
        QString mode;
        QString state; // "active", "ended"
        std::int64_t createdAt = 0;
        QStringList participants;     // in the order they joined
        QMap<QString, QString> keys;  // resume key by participant
        QMap<QString, QString> tokens; // media token by participant
    };

    void addRoom(std::int64_t room, const QString &a, const QString &b);
    void addGroup(std::int64_t room, const QStringList &members);
    static Json conferenceJson(const Conference &conference);
    // The call and user a media token was issued for.
    std::optional<std::pair<std::int64_t, QString>> mediaTokenOwner(const QString &token) const;
    // Ends a group call as the service does on its own.
    bool endConference(std::int64_t id);
    // The call JSON of the protocol.
    static Json callJson(const Call &call);
    const Call *call(std::int64_t id) const;
    // Ends a call as the service does on its own; false when it is unknown or over.
    bool endCall(std::int64_t id, const QString &reason);

    // Controls
    bool acceptBeforeStartAnswer = false;
    QStringList refuseEnd; // codes the next "voip_end" requests are refused with, one each
    bool conferencesEnabled = false;
    QString mediaUrl = QStringLiteral("ws://127.0.0.1:1"); // the media server "conference_join" names
    bool joinWithoutMedia = false;                          // the join answer has no `media`
    bool joinWithoutCall = false;                           // the join answer has no `call`
    QString refuseTouch;                                    // a code every touch is refused with
    Json iceServers = Json::array();       // what "voip_start" and "voip_accept" hand out
    Json resumeIceServers = Json::array(); // what "voip_resume" hands out

    // Records
    std::map<std::int64_t, Call> calls;
    std::map<std::int64_t, QStringList> rooms;
    std::map<std::int64_t, QStringList> groups;
    std::map<std::int64_t, Conference> conferences;

private:
    explicit FakeCalls(FakeService &service);
    Json start(const RealtimeRequest &r);
    Json accept(const RealtimeRequest &r);
    Json signal(const RealtimeRequest &r);
    Json resume(const RealtimeRequest &r);
    Json end(const RealtimeRequest &r);
    Json join(const RealtimeRequest &r);
    Json touch(const RealtimeRequest &r);
    Json leave(const RealtimeRequest &r);
    Conference &joinedConferenceOf(const RealtimeRequest &r);
    Json participantsJson(const Conference &conference) const;
    void pushToGroup(const Conference &conference, const char *type, const QString &except = {});
    // The running call of the request's "call_id" that the caller takes part in (404, 403, 409).
    const Call &openCallOf(const RealtimeRequest &r) const;
    void pushToBoth(const Call &call, const char *type);
    std::int64_t nowSeconds() const;

    FakeService &m_service;
    FakeRealtime &m_realtime;
    std::int64_t m_nextId = 501;
    std::int64_t m_nextConference = 701;
    std::map<std::int64_t, std::unique_ptr<ClockTimer>> m_ringTimers;
};

void registerCallHandlers(FakeService &service);

} // namespace velmora::fake
