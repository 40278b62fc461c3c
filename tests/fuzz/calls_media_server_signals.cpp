// The group-call room's handling of the media server's messages: any sequence of frames (each
// two length bytes, then the frame) is read or dropped without a crash; the participants it
// reports afterwards are well formed.
#include "calls/media_server_room.h"
#include "fuzz_support.h"
#include "support/test_support.h"

#include <QLoggingCategory>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.calls.warning=false"));
    livekit::MediaServerOptions options;
    options.log = [](const QString &) {};
    std::unique_ptr<livekit::MediaServerRoom> room = livekit::MediaServerRoom::create(options);
    room->setListener([](livekit::RoomEvent) {});
    fuzz::Input input(data, size);
    for (int frames = 0; !input.empty() && frames < 64; ++frames) {
        const size_t length = size_t(input.byte()) << 8 | input.byte();
        room->handleServerMessage(input.bytes(length));
    }
    for (const livekit::RemoteParticipant &p : room->remoteParticipants()) {
        FUZZ_CHECK(!p.sid.isEmpty());
        for (const livekit::RemotePublication &publication : p.publications) {
            FUZZ_CHECK(publication.width >= 0 && publication.height >= 0);
            FUZZ_CHECK(!publication.track); // nothing was received: no connection exists
        }
    }
    // What the handlers started (answers to offers) fails on its own without a connection.
    QCoreApplication::processEvents();
    room->setListener({});
    test::runTask(room->dispose());
    return 0;
}
