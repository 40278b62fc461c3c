#pragma once

// Qt Multimedia and the audio and codec libraries it pulls in are kept out of start-up: its
// players and recorder live in a module (velmora_media) loaded on first use.

#include <QString>
#include <memory>

namespace velmora {

class AudioPlayer;
class AudioRecorder;
class VideoPlayback;
class CodeCamera;

// The module's entry points; each makes a new object the caller owns.
struct MediaModule {
    AudioPlayer *(*mediaPlayer)();
    AudioPlayer *(*soundEffectPlayer)();
    AudioRecorder *(*audioRecorder)();
    VideoPlayback *(*videoPlayback)();
    CodeCamera *(*codeCamera)();
};

// The name of the function the module exports, returning its MediaModule.
inline constexpr char kMediaModuleEntry[] = "velmoraMediaModule";

// The loaded module, or null with `error` saying why (loaded once, kept for the process).
const MediaModule *mediaModule(QString *error = nullptr);

// A player made by the module, or, when the module cannot be loaded, one whose every play
// fails with the reason.
std::unique_ptr<AudioPlayer> loadAudioPlayer(AudioPlayer *(*MediaModule::*make)());

// The build's output folder of the module, the last place it is looked for
// (media_module_folder.cpp, the one object that holds a folder of the build).
QString mediaModuleBuildFolder();

} // namespace velmora
