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

// Loads one of the app's modules (velmora_media, velmora_call_engine) from beside the app
// library, beside the program, then the build's output folder, and returns what its exported
// function `entry` returns; null with `error` holding each place's failure. Never unloaded:
// what it made may live until the process ends.
const void *loadModule(const QString &name, const char *entry, QString *error);

// A player made by the module, or, when the module cannot be loaded, one whose every play
// fails with the reason.
std::unique_ptr<AudioPlayer> loadAudioPlayer(AudioPlayer *(*MediaModule::*make)());

// The build's output folder of the modules, the last place they are looked for
// (media_module_folder.cpp, the one object that holds a folder of the build).
QString mediaModuleBuildFolder();

} // namespace velmora
