#pragma once

// The module's players and recorder, made by its entry table.

namespace velmora {

class AudioPlayer;
class AudioRecorder;
class VideoPlayback;
class CodeCamera;

// QMediaPlayer with its own audio output.
AudioPlayer *newMediaPlayer();
// A QSoundEffect for short sounds that take no audio focus.
AudioPlayer *newSoundEffectPlayer();
// The Qt Multimedia recorder, with levels from a parallel audio source.
AudioRecorder *newQtAudioRecorder();
// QMediaPlayer into a video sink, with its own audio output.
VideoPlayback *newVideoPlayback();
// QCamera into a video sink, for reading QR codes.
CodeCamera *newCodeCamera();

} // namespace velmora
