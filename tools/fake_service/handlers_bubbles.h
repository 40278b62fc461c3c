#pragma once

// What the message bubbles ask of the service beyond attachment links (the 410 of an expired
// link and a dropped connection are FakeAttachments::expireLinks and faults().dropAnswers):
// a tiny video file.

#include <QByteArray>
#include <QObject>
#include <map>

#include "core/json/json.h"

namespace velmora::fake {

class FakeService;

// A valid, track-less MP4 (ftyp, moov with a movie header of the given length, empty mdat).
QByteArray tinyMp4(int seconds = 3);

void registerBubbleHandlers(FakeService &service);

} // namespace velmora::fake
