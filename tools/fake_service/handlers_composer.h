#pragma once

#include <cstdint>

// What the demo service needs for sending from the composer: the send path with its
// uploads, and scripted refusals a developer can trigger from the client.

namespace velmora::fake {

class FakeService;

// Installs the send side; a text starting with "#refuse " is refused by the service
// ("CHAT_SEND_REFUSED" with the rest of the text as its message). Message ids start above
// every id an earlier run can have issued: the client keeps its store between runs, and a
// new message under an id it already holds would be taken for that one and dropped.
void installComposerDemo(FakeService &service, std::int64_t nowSeconds);

} // namespace velmora::fake
