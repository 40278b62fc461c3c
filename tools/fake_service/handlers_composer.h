#pragma once

// What the demo service needs for sending from the composer: the send path with its
// uploads, and scripted refusals a developer can trigger from the client.

namespace velmora::fake {

class FakeService;

// Installs the send side; a text starting with "#refuse " is refused by the service
// ("CHAT_SEND_REFUSED" with the rest of the text as its message).
void installComposerDemo(FakeService &service);

} // namespace velmora::fake
