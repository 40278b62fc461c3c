# The tree of preset "win": the runner's core, the Win32 runner and the tests under
# tests/win, without Qt or the app (there is no Qt for mingw-w64 here).
include("${CMAKE_CURRENT_LIST_DIR}/VelmoraWarnings.cmake")
# As in the Linux tree: line tables are all the debug information kept (wine's backtraces still
# name file and line).
foreach(lang C CXX)
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
         "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
endforeach()
enable_language(RC)
add_subdirectory(runner/core)
add_subdirectory(runner/win32)
if(VELMORA_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/win)
endif()
