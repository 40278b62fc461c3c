/*
 * Installs the default set of request handlers on a fake service by calling one register function
 * per feature in a fixed order. The functions are declared here instead of in headers, so a new
 * feature needs both a declaration and a call, and a missing definition only shows up when
 * linking. The order matters where one feature builds on what another has already registered.
 */
#include "fake_service.h"

namespace velmora::fake {

void registerEchoHandlers(FakeService &service);
void registerRepositoryHandlers(FakeService &service);
void registerSessionHandlers(FakeService &service);
void registerMineHandlers(FakeService &service);
void registerAttachmentHandlers(FakeService &service);
void registerRealtimeHandlers(FakeService &service);
void registerEncryptionHandlers(FakeService &service);
void registerAuthHandlers(FakeService &service);
void registerConversationHandlers(FakeService &service);
void registerBubbleHandlers(FakeService &service);
void registerChatListHandlers(FakeService &service);
void registerCallHandlers(FakeService &service);
void registerReleaseHandlers(FakeService &service);
void registerErrandHandlers(FakeService &service);
void registerSecurityHandlers(FakeService &service);
void registerQrLoginHandlers(FakeService &service);
void registerPeopleHandlers(FakeService &service);
void registerContactHandlers(FakeService &service);
void registerCommunityHandlers(FakeService &service);
// Kept apart from registerCommunityHandlers because it has to run later, once the application
// handlers are in place.
void registerCommunityManageFields(FakeService &service);
void registerApplicationHandlers(FakeService &service);
void registerApplicationTeamHandlers(FakeService &service);
void registerCertificationHandlers(FakeService &service);
void registerProfileHandlers(FakeService &service);
void registerPacketHandlers(FakeService &service);
void registerShopHandlers(FakeService &service);

// One line per feature: handlers_<feature>.cpp defines register<Feature>Handlers.
void registerDefaultHandlers(FakeService &service)
{
    registerEchoHandlers(service);
    registerRepositoryHandlers(service);
    registerSessionHandlers(service);
    registerMineHandlers(service);
    registerAttachmentHandlers(service);
    registerRealtimeHandlers(service);
    registerEncryptionHandlers(service);
    registerAuthHandlers(service);
    registerConversationHandlers(service);
    registerBubbleHandlers(service);
    registerChatListHandlers(service);
    registerCallHandlers(service);
    registerReleaseHandlers(service);
    registerErrandHandlers(service);
    registerSecurityHandlers(service);
    registerQrLoginHandlers(service);
    registerPeopleHandlers(service);
    registerContactHandlers(service);
    registerCommunityHandlers(service);
    registerApplicationHandlers(service);
    // Looks up the current handler of the "manage" operation while registering and wraps it, so a
    // handler for that operation installed after this call would be missed by the lookup.
    registerApplicationTeamHandlers(service);
    registerCertificationHandlers(service);
    // After the applications: their management record gains the community keys.
    registerCommunityManageFields(service);
    registerProfileHandlers(service);
    registerPacketHandlers(service);
    registerShopHandlers(service);
}

} // namespace velmora::fake
