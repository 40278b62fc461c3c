#pragma once

// The calls of the fake service: one-to-one calls over the realtime link ("voip_start",
// "voip_accept", "voip_signal", "voip_resume", "voip_end" and the pushes they cause), the ring time-out on
// the service's clock, and the two call lists.
//
//   FakeCalls &calls = FakeCalls::of(service);
//   calls.addRoom(8001, "7", "8");          // a one-to-one room of users 7 and 8
//   calls.acceptBeforeStartAnswer = true;   // the callee "answers" before the caller hears back
//   calls.refuseEnd << "TIMEOUT";           // the next "voip_end" is refused with that code

#include "core/json/json.h"

#include <QList>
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

    void addRoom(std::int64_t room, const QString &a, const QString &b);
    // The call JSON of the protocol.
    static Json callJson(const Call &call);
    const Call *call(std::int64_t id) const;
    // Ends a call as the service does on its own; false when it is unknown or over.
    bool endCall(std::int64_t id, const QString &reason);

    // Controls
    bool acceptBeforeStartAnswer = false;
    QStringList refuseEnd; // codes the next "voip_end" requests are refused with, one each
    bool conferencesEnabled = false;
    Json iceServers = Json::array();       // what "voip_start" and "voip_accept" hand out
    Json resumeIceServers = Json::array(); // what "voip_resume" hands out

    // Records
    std::map<std::int64_t, Call> calls;
    std::map<std::int64_t, QStringList> rooms;

private:
    explicit FakeCalls(FakeService &service);
    Json start(const RealtimeRequest &r);
    Json accept(const RealtimeRequest &r);
    Json signal(const RealtimeRequest &r);
    Json resume(const RealtimeRequest &r);
    Json end(const RealtimeRequest &r);
    // The running call of the request's "call_id" that the caller takes part in (404, 403, 409).
    const Call &openCallOf(const RealtimeRequest &r) const;
    void pushToBoth(const Call &call, const char *type);
    std::int64_t nowSeconds() const;

    FakeService &m_service;
    FakeRealtime &m_realtime;
    std::int64_t m_nextId = 501;
    std::map<std::int64_t, std::unique_ptr<ClockTimer>> m_ringTimers;
};

void registerCallHandlers(FakeService &service);

} // namespace velmora::fake
