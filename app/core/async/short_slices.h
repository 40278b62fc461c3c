#pragma once

namespace velmora {

// For threads that work in the background beside the UI thread (the store's worker, the
// thread pool's decoders): asks the scheduler for its shortest slice, so that a thread that
// wakes (the UI thread after a frame, a caller awaiting the store) runs first instead of
// waiting out a background thread's long turn, while the background thread keeps its share.
// Linux' fair scheduler honours it since 6.12; older kernels and other systems ignore it.
// Applies to the calling thread; the first call on a thread does the work, later ones return.
void askForShortSlices();

} // namespace velmora
