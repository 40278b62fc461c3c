/*
 * Wires the call controller to the signed-in account's sync engine, link, media and journal, and
 * exposes its state to the screens. The media options feed both the device access and the peer
 * connections, so test mode switches them together. The controller is built from these, and the
 * two follow providers observe it for the current call and the conferences. When there is no
 * controller, they get no source to observe and stopping a share does nothing.
 */
#include "calls/call_providers.h"

#include "calls/call_controller.h"
#include "calls/media_server_room.h"
#include "calls/webrtc_call_media.h"
#include "calls/webrtc_peer.h"
#include "data/local/chat_database_providers.h"
#include "realtime/chat_sync.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "state/settings/settings_controller.h"

namespace velmora {

namespace {
bool &testMediaChosen()
{
    static bool chosen = false;
    return chosen;
}
} // namespace

MediaEngineOptions testCallMedia()
{
    MediaEngineOptions options;
    options.testSources = true;
    options.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    options.playSound = false;
    return options;
}

// The flag is read when callMediaOptionsProvider builds its value, so this must be called before
// then.
void useTestCallMedia()
{
    testMediaChosen() = true;
}

const Provider<MediaEngineOptions> callMediaOptionsProvider{
    "callMediaOptionsProvider",
    [](Ref &) { return testMediaChosen() ? testCallMedia() : MediaEngineOptions{}; }};

const Provider<std::shared_ptr<CallMedia>> callMediaProvider{
    "callMediaProvider", [](Ref &ref) -> std::shared_ptr<CallMedia> {
        return std::make_shared<WebRtcCallMedia>(ref.watch(callMediaOptionsProvider));
    }};

const Provider<std::shared_ptr<CallController>> callControllerProvider{
    "callControllerProvider", [](Ref &ref) -> std::shared_ptr<CallController> {
        std::shared_ptr<ChatSync> sync = ref.watch(chatSyncProvider);
        std::shared_ptr<RealtimeSocket> socket = ref.watch(realtimeSocketProvider);
        // Both are watched, so the provider runs again when either one appears or changes.
        if (!sync || !socket)
            return nullptr;
        const AppUser user = sync->user();
        // Read rather than watched: a change of the repository does not rebuild the controller.
        auto repository = ref.read(repositoryProvider);
        auto media = ref.watch(callMediaProvider);
        auto journal =
            std::make_shared<CallJournal>(ref.read(secureStoreProvider), accountFolderName(user.id));
        const MediaEngineOptions engine = ref.watch(callMediaOptionsProvider);
        CallController::Options options;
        options.peers = WebRtcPeer::factory(gstPeerConnections(engine));
        livekit::MediaServerOptions server;
        // Shares the media with the rooms; the pointer itself is moved into the controller further
        // down.
        server.media = media;
        server.connections = gstPeerConnections(engine);
        options.rooms = livekit::mediaServerRooms(std::move(server));
        auto controller = CallController::create(user, socket.get(), std::move(repository), std::move(media),
                                                 std::move(journal), sync->events(), std::move(options));
        // The link stays alive until the controller that uses it is gone.
        ref.onDispose([controller, socket] { (void)controller->dispose(); });
        // The settings are read once and then listened to, not watched, so a new quality reaches
        // the existing controller instead of replacing it and disposing of the old one.
        const AppSettings settings = ref.read(settingsProvider);
        controller->applyQualities(settings.shareQuality, settings.watchQuality);
        // A weak pointer keeps the settings listener from holding the controller alive.
        std::weak_ptr<CallController> weak = controller;
        ref.listen(settingsProvider, [weak](const AppSettings &next) {
            if (auto c = weak.lock())
                c->applyQualities(next.shareQuality, next.watchQuality);
        });
        return controller;
    }};

const NotifierProvider<Follow<CallState>> callStateProvider{
    "callStateProvider", Follow<CallState>::factory(
                             [](Ref &ref) -> std::optional<Observed<CallState>> {
                                 auto controller = ref.watch(callControllerProvider);
                                 if (!controller)
                                     return std::nullopt;
                                 // The controller is passed along with its state, tying the
                                 // observed value to its owner.
                                 return Observed<CallState>::of(controller, controller->state());
                             },
                             CallState{})};

const NotifierProvider<Follow<QMap<std::int64_t, CallInfo>>> conferencesProvider{
    "conferencesProvider",
    Follow<QMap<std::int64_t, CallInfo>>::factory(
        [](Ref &ref) -> std::optional<Observed<QMap<std::int64_t, CallInfo>>> {
            auto controller = ref.watch(callControllerProvider);
            if (!controller)
                return std::nullopt;
            return Observed<QMap<std::int64_t, CallInfo>>::of(controller, controller->conferences());
        },
        {})};

// Starts the stop without waiting for it to finish.
void stopSharing(ProviderContainer &container)
{
    if (auto controller = container.read(callControllerProvider))
        (void)controller->stopScreenShare();
}

} // namespace velmora
