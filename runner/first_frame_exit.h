#pragma once

class QQuickWindow;

namespace velmora::runner {

// For the start-up benchmark: at the window's first frame, prints "first-frame <ns>" with
// the monotonic clock (comparable across processes) on standard output, then quits.
void exitAfterFirstFrame(QQuickWindow *window);

} // namespace velmora::runner
