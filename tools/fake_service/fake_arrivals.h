#pragma once

#include <cstdint>

namespace velmora::fake {

class FakeService;

// A neighbour writes to the demo account every `intervalSeconds`: a new text message in the
// neighbour's room, delivered like any other, so alerts, badge and tray can be watched; every
// third time a service notice comes with it.
void startDemoArrivals(FakeService &service, int intervalSeconds);

} // namespace velmora::fake
