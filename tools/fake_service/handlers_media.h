#pragma once

#include <QByteArray>
#include <cstdint>

// Pictures and a video in the demo neighbour's room, served as attachments, so that the
// gallery and the preview window can be opened from the running client.

namespace velmora::fake {

class FakeService;

// A PNG of width x height RGB pixels: a diagonal gradient tinted by `tone` (0..2).
QByteArray demoPng(int width, int height, int tone);

// Three pictures and a short video from the neighbour, newest last, with their files. Call
// after installComposerDemo: the ids come from the send counter.
void queueMediaDemo(FakeService &service, std::int64_t nowSeconds);

} // namespace velmora::fake
