// The call controller's handling of the call frames the service pushes, by a controller whose
// link is down, and the readers behind it: the call JSON, the ICE servers, the group members
// and the journal's lease record. Whatever arrives, the shown state stays coherent and ending
// the call leaves it idle.
#include "calls/call_controller.h"
#include "calls/call_journal.h"
#include "calls/fake_call_media.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/repository.h"
#include "fuzz_support.h"
#include "realtime/realtime_socket.h"
#include "support/test_support.h"

#include <stdexcept>

using namespace velmora;

namespace {

RealtimeSocket &offlineLink()
{
    // Never started: every request fails at once with "OFFLINE", nothing leaves the process.
    static RealtimeSocket *link =
        new RealtimeSocket([]() -> QCoro::Task<SocketTicket> { throw std::runtime_error("offline"); },
                           []() -> QCoro::Task<> { co_return; });
    return *link;
}

void checkReaders(const Json &json)
{
    const CallInfo call = CallInfo::fromJson(json);
    FUZZ_CHECK(call.mode == QLatin1String("video") || call.mode == QLatin1String("audio"));
    FUZZ_CHECK(CallInfo::fromJson(call.toJson()) == call || call.group);
    FUZZ_CHECK(CallInfo::fromJson(json, true).group);
    for (const Json &server : readIceServers(jsonField(json, "ice_servers")))
        FUZZ_CHECK(server.is_object());
    (void)readConferenceMembers(jsonField(json, "participants"));
    if (const std::optional<CallLease> lease = CallJournal::decode(compactJsonText(json))) {
        FUZZ_CHECK(lease->room > 0 && lease->id >= 0);
        FUZZ_CHECK(CallJournal::decode(compactJsonText(lease->toJson())) == lease);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    (void)CallJournal::decode(QString::fromUtf8(bytes));
    const Json input = parseJson(bytes);
    if (input.is_discarded())
        return 0;
    std::vector<Json> frames;
    if (input.is_array())
        frames.assign(input.begin(), input.end());
    else
        frames.push_back(input);

    FakeClock clock;
    auto media = std::make_shared<test::FakeCallMedia>();
    test::FakePeers peers;
    CallController::Options options;
    options.clock = &clock;
    options.peers = peers.factory();
    options.log = [](const QString &) {};
    StreamController<Json> inbox;
    auto store = std::make_shared<MemorySecureStore>();
    auto calls = CallController::create(AppUser{7, QStringLiteral("me"), {}, {}}, &offlineLink(), nullptr,
                                        media, std::make_shared<CallJournal>(store, QStringLiteral("fuzz")),
                                        inbox.stream(), std::move(options));
    test::runTask(calls->ready());
    for (const Json &frame : frames) {
        checkReaders(frame);
        checkReaders(jsonField(frame, "call"));
        inbox.add(frame);
        const CallState &state = calls->state().value();
        FUZZ_CHECK((state.phase == CallPhase::idle) == !state.call.has_value());
        if (state.phase == CallPhase::incoming)
            FUZZ_CHECK(state.call->callerId != 7);
    }
    test::runTask(calls->end());
    FUZZ_CHECK(calls->state().value().phase == CallPhase::idle);
    test::runTask(calls->dispose());
    return 0;
}
