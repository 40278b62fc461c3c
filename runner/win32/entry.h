#pragma once

#include "engine/engine.h"

#include <string>
#include <vector>

namespace velmora::runner::win32 {

// The main window's place and size in logical units, and its title.
inline constexpr int kMainWindowX = 10;
inline constexpr int kMainWindowY = 10;
inline constexpr int kMainWindowWidth = 1280;
inline constexpr int kMainWindowHeight = 720;
inline constexpr const wchar_t *kMainWindowTitle = L"\u6816\u6728\u90bb\u91cc"; // 栖木邻里

// The engine project of `folder` beside the executable (its assets folder, "icudtl.dat" and
// "app.so"), entered at the default entry point with `arguments`.
EngineProject BuildEngineProject(const std::wstring &folder, std::vector<std::string> arguments);

// Opens a console for diagnostics and points the standard streams at it.
void OpenDebugConsole();

// The whole run of velmora.exe: the process's exit code.
int RunVelmora();

} // namespace velmora::runner::win32
