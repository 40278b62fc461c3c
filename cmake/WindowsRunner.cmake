# The tree of preset "win": the runner's core, the Win32 runner and the tests under
# tests/win, without Qt or the app (there is no Qt for mingw-w64 here).
include("${CMAKE_CURRENT_LIST_DIR}/VelmoraWarnings.cmake")
enable_language(RC)
add_subdirectory(runner/core)
add_subdirectory(runner/win32)
if(VELMORA_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/win)
endif()
