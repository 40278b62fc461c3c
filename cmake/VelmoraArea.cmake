# Shared build rules. Every folder of app/ is one static library whose sources are
# all *.cpp/*.h below it, so adding a file needs no CMake edit.

# Every QML module is written to qml/<its URI as folders> of the build tree (Velmora.Kit in
# qml/Velmora/Kit), where the engine and qmllint resolve it by its URI.
set(QT_QML_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/qml")

include("${CMAKE_CURRENT_LIST_DIR}/VelmoraWarnings.cmake")

# Qt's build tools run through cmake/qt-tool, which puts qmlcachegen's output in an order that
# does not depend on the build folder: compiled QML then hits the compiler cache in a fresh
# clone as well.
if(NOT CMAKE_HOST_WIN32)
  set(QT_TOOL_COMMAND_WRAPPER_PATH /bin/sh "${CMAKE_CURRENT_LIST_DIR}/qt-tool")
  # rcc does not run through that wrapper. Its default format stores each file's modification
  # time, which differs between two checkouts (and, for the files the build writes, between
  # two builds); format 1 stores none, and Qt then dates the resources by the program.
  get_target_property(_velmora_rcc Qt6::rcc LOCATION)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/qt-tools/rcc" @ONLY
       CONTENT "#!/bin/sh\nexec \"@_velmora_rcc@\" --format-version 1 \"$@\"\n")
  file(CHMOD "${CMAKE_BINARY_DIR}/qt-tools/rcc" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  get_target_property(_velmora_configs Qt6::rcc IMPORTED_CONFIGURATIONS)
  foreach(config IN LISTS _velmora_configs)
    set_property(TARGET Qt6::rcc PROPERTY IMPORTED_LOCATION_${config} "${CMAKE_BINARY_DIR}/qt-tools/rcc")
  endforeach()
  set_property(TARGET Qt6::rcc PROPERTY IMPORTED_LOCATION "${CMAKE_BINARY_DIR}/qt-tools/rcc")
endif()

# Precompiled headers. Two shared sets, each compiled once and reused by every target of
# its kind: "core" (QtCore, QCoro, nlohmann JSON, the standard library) and "quick" (that plus
# Qt GUI, QML and Qt Quick). Only headers used across the tree belong here: each one added is
# parsed once, but every change to one rebuilds everything, and every unit using a set loads
# all of it (about 200 MB for "core"): on a loaded machine loading costs a unit as much as the
# set saves it, so only areas use them, and unity areas gain most (one load per batch).
set(VELMORA_PCH_core
  <algorithm> <chrono> <functional> <map> <memory> <optional> <stdexcept> <string> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QLoggingCategory> <QObject> <QPointer> <QRegularExpression> <QString> <QStringList> <QThread>
  <QTimer> <QUrl> <QVariant>
  <qcoro/qcorotask.h> <nlohmann/json.hpp>)
set(VELMORA_PCH_quick ${VELMORA_PCH_core}
  <QColor> <QGuiApplication> <QImage> <QJSEngine> <QPainter> <QQmlEngine> <QQuickItem>
  <QQuickWindow> <QtQml/qqmlregistration.h>)
set(VELMORA_PCH_core_LIBS Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
set(VELMORA_PCH_quick_LIBS ${VELMORA_PCH_core_LIBS} Qt6::Gui Qt6::Qml Qt6::Quick)
# "test": "quick" plus Qt Test, for the test executables (units of several test files each).
set(VELMORA_PCH_test ${VELMORA_PCH_quick}
  <set> <QAbstractItemModelTester> <QBuffer> <QElapsedTimer> <QQmlComponent> <QSGRendererInterface>
  <QSignalSpy> <QTemporaryDir> <QTest>)
set(VELMORA_PCH_test_LIBS ${VELMORA_PCH_quick_LIBS} Qt6::Network velmora_qttest)

# GCC accepts a precompiled header made with other -D flags as long as the header does not
# mention them, so one copy serves libraries, tests and tools alike (a mismatch is reported by
# -Winvalid-pch, an error, warnings being errors). Other compilers get a copy per target.
set(VELMORA_SHARED_PCH OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VELMORA_SHARED_PCH ON)
  foreach(set core quick test)
    set(stub "${CMAKE_BINARY_DIR}/pch/velmora_pch_${set}.cpp")
    if(NOT EXISTS "${stub}")
      file(WRITE "${stub}" "// Holds the shared precompiled header \"${set}\".\n")
    endif()
    add_library(velmora_pch_${set} OBJECT "${stub}")
    target_link_libraries(velmora_pch_${set} PRIVATE ${VELMORA_PCH_${set}_LIBS})
    target_precompile_headers(velmora_pch_${set} PRIVATE ${VELMORA_PCH_${set}})
    set_target_properties(velmora_pch_${set} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endforeach()
endif()

# Qt's units of compiled QML files include little of a set, and there are many of them:
# loading the set costs each more than it saves (about 50 s against a few here).
function(_velmora_qmlcache_without_pch target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/")
  if(sources)
    set_source_files_properties(${sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Qt compiles each QML file of a module to a unit of its own. qmlcachegen writes byte code
# only: its C++ for bindings made the units a tenth of the whole build and a third of the app
# library's code, with its relocations loaded at every start, while the feed scrolls no
# slower on byte code (community_feed_bench). Such a unit then is a Qt header and an array,
# so most of its time goes to parsing that header: the units of a module are compiled in
# batches of VELMORA_QML_BATCH (their names live in a namespace per file). Called once, for
# the whole tree, when every module has its sources.
set(VELMORA_QML_BATCH 32)
function(_velmora_batch_qml_units dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/.+_(qml|js|mjs)\\.cpp$")
    get_target_property(unity ${target} UNITY_BUILD)
    if(unity)
      if(NOT sources)
        continue()
      endif()
      # A unity area with QML files: its own sources keep their batches of eight, named as
      # the batches of a unity area without QML, beside the batches of QML units.
      get_target_property(own ${target} SOURCES)
      list(FILTER own INCLUDE REGEX "\\.(cpp|cc|cxx)$")
      set(at 0)
      foreach(source IN LISTS own)
        string(FIND "${source}" "${CMAKE_BINARY_DIR}/" generated)
        if(generated EQUAL 0)
          continue()
        endif()
        math(EXPR batch "${at} / 8")
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${batch})
        math(EXPR at "${at} + 1")
      endforeach()
      set_source_files_properties(${sources} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION OFF)
    endif()
    set(at 0)
    foreach(source IN LISTS sources)
      math(EXPR batch "${at} / ${VELMORA_QML_BATCH}")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                  PROPERTIES UNITY_GROUP qml_${batch})
      math(EXPR at "${at} + 1")
    endforeach()
    if(sources)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
      set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
    endif()
  endforeach()
  get_property(folders DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    _velmora_batch_qml_units("${folder}")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _velmora_batch_qml_units "${CMAKE_SOURCE_DIR}")

# velmora_use_pch(<target> core|quick|test): compiles <target> with that shared header set.
function(velmora_use_pch target set)
  if(NOT DEFINED VELMORA_PCH_${set})
    message(FATAL_ERROR "velmora_use_pch(${target}): no header set \"${set}\" (core, quick or test)")
  endif()
  target_link_libraries(${target} PRIVATE ${VELMORA_PCH_${set}_LIBS})
  if(VELMORA_SHARED_PCH)
    target_precompile_headers(${target} REUSE_FROM velmora_pch_${set})
  else()
    target_precompile_headers(${target} PRIVATE ${VELMORA_PCH_${set}})
  endif()
  # The QML module, if any, is declared after this call: look at its sources at the end of
  # the folder.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _velmora_qmlcache_without_pch [[${target}]])")
endfunction()

# For targets whose .cpp files are compiled by including them (unity batches, test groups).
# GCC warns when a type with linkage (a coroutine frame) holds an anonymous-namespace type
# outside the main file, against a header compiled into several units; these files are
# compiled once each.
function(_velmora_sources_included target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Unity batches hold only the area's own files: generated code keeps its local names and
# includes to itself.
function(_velmora_generated_outside_unity target)
  get_target_property(sources ${target} SOURCES)
  set(generated "")
  foreach(source IN LISTS sources)
    string(FIND "${source}" "${CMAKE_CURRENT_BINARY_DIR}/" at)
    if(at EQUAL 0)
      list(APPEND generated "${source}")
    endif()
  endforeach()
  if(generated)
    set_source_files_properties(${generated} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# velmora_area(NAME <area> [DEPS ...] [PCH core|quick] [UNITY])
# Makes the static library velmora_<area> from app/<area>/**.{cpp,h}, compiled with the
# shared header set PCH names, if any. UNITY compiles its sources
# a few at a time as one unit: the area's file-local names (anonymous namespaces, static
# functions) must then differ between its files, which lint_unity_names checks.
function(velmora_area)
  cmake_parse_arguments(A "UNITY" "NAME;PCH" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(target velmora_${A_NAME})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/app")
  target_link_libraries(${target} PUBLIC ${A_DEPS})
  if(A_PCH)
    velmora_use_pch(${target} ${A_PCH})
  endif()
  if(A_UNITY)
    velmora_unity(${target})
  endif()
  velmora_warnings(${target})
endfunction()

# velmora_unity(<target>): compiles the target's own sources (those of the calling folder)
# eight at a time as one unit; their file-local names must differ (lint_unity_names).
function(velmora_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # Qt's generated units (type registrations, compiled QML) are declared after this call.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _velmora_generated_outside_unity [[${target}]])")
  _velmora_sources_included(${target})
  set_property(GLOBAL APPEND PROPERTY VELMORA_UNITY_DIRS "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# The CTest side of a test: its name, how to start it, its own data and config folders.
function(_velmora_add_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  # Each test has its own data and config folders, never the user's.
  set(home "${CMAKE_BINARY_DIR}/test-home/${name}")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai;LC_ALL=C.UTF-8;XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache"
    TIMEOUT 300)
  # A fresh clone has no timings of its own: the longest tests start first only when told.
  foreach(entry IN LISTS VELMORA_TEST_COSTS)
    if(entry MATCHES "^${name}=([0-9]+)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# Qt6::Test puts the absolute source and build folders of each test on its compile command
# (for QFINDTESTDATA, which the tests do not use: they find their files by
# support/test_paths.h), and an absolute folder on the command line keeps a fresh clone from
# hitting the compiler cache. velmora_qttest is Qt6::Test without those two definitions, and
# velmora_quicktest Qt6::QuickTest without them.
add_library(velmora_qttest INTERFACE)
target_link_libraries(velmora_qttest INTERFACE $<LINK_ONLY:Qt6::Test>)
target_include_directories(velmora_qttest SYSTEM INTERFACE
                           $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(velmora_qttest INTERFACE QT_TESTLIB_LIB)
add_library(velmora_quicktest INTERFACE)
target_link_libraries(velmora_quicktest INTERFACE $<LINK_ONLY:Qt6::QuickTest> velmora_qttest Qt6::Quick)
target_include_directories(velmora_quicktest SYSTEM INTERFACE
                           $<TARGET_PROPERTY:Qt6::QuickTest,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(velmora_quicktest INTERFACE QT_QUICKTEST_LIB)

# The Qt modules <target> compiles against: those it links, followed through the linked
# libraries' interfaces (link-only entries bring no definitions).
function(_velmora_qt_modules target out)
  set(seen "")
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(modules "")
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "^Qt6?::(.+)$")
      list(APPEND modules ${CMAKE_MATCH_1})
    endif()
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS libs)
      if(lib AND NOT lib MATCHES "\\$<")
        list(APPEND queue ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} ${modules} PARENT_SCOPE)
endfunction()

# Test units share the "test" header set when they are compiled with the Qt modules it was
# made with: Qt Test's headers differ with Qt Widgets (QT_WIDGETS_LIB) and without Qt GUI or
# Qt Network, and GCC refuses the set then.
function(_velmora_test_pch target)
  _velmora_qt_modules(${target} modules)
  if("Gui" IN_LIST modules AND "Network" IN_LIST modules AND NOT "Widgets" IN_LIST modules)
    velmora_use_pch(${target} test)
  endif()
endfunction()

function(_velmora_test_target target)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  target_link_libraries(${target} PRIVATE ${T_LIBS} velmora_test_support velmora_qttest)
  velmora_warnings(${target})
  # Only GCC shares one set between targets; a copy per test executable would cost more than
  # it saves. Decided when the folder is done, as callers may link more after this call.
  if(VELMORA_SHARED_PCH)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _velmora_test_pch [[${target}]])")
  endif()
endfunction()

# velmora_test(<file.cpp> LIBS ...): one QtTest executable of its own, registered with CTest
# under the file's name. For a test that needs its own main(), starts its own executable
# again, or is changed after this call (definitions, dependencies by its target name).
function(velmora_test file)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  get_filename_component(name "${file}" NAME_WE)
  add_executable(${name} "${file}")
  _velmora_test_target(${name} LIBS ${T_LIBS})
  _velmora_add_test(${name} ${name})
endfunction()

function(_velmora_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

# Test files compiled as one unit share the parse of the headers they have in common, most of
# their cost: a unit of four files costs little more than one file alone. cmake/test_batches.py
# keeps files defining the same file-local name in different units, so a new test needs no
# care. Configuring fixes how many units a group has; the build rewrites which file goes
# where whenever a test changes, as an edit may add a name another file of its unit defines.
set(VELMORA_TEST_BATCH_SIZE 4 CACHE STRING "Test files compiled as one unit")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${CMAKE_CURRENT_LIST_DIR}/test_batches.py" "${PROJECT_SOURCE_DIR}/tests/lint/unity_names.py")

# velmora_test_group(<group> FILES <tst_*.cpp>... LIBS ...): the QtTest programs of one folder
# in one executable, tests_<group>, to save a link per test. Every file stays the CTest test of
# its own name (tst_x runs "tests_<group> tst_x"), with the same cases, application name and
# environment as an executable of its own. A file with its own main() or that starts its own
# executable again gets one of its own (velmora_test).
function(velmora_test_group group)
  cmake_parse_arguments(T "" "" "FILES;LIBS" ${ARGN})
  set(target tests_${group})
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources")
  set(grouped "")
  set(declarations "")
  set(entries "")
  foreach(file IN LISTS T_FILES)
    get_filename_component(name "${file}" NAME_WE)
    get_filename_component(file "${file}" ABSOLUTE)
    file(READ "${file}" text)
    if(text MATCHES "int main\\(" OR text MATCHES "applicationFilePath\\(" OR NOT text MATCHES "QTEST_[A-Z_]*MAIN\\(")
      velmora_test("${file}" LIBS ${T_LIBS})
      continue()
    endif()
    list(APPEND grouped "${file}")
    string(APPEND declarations "int velmoraGroupedTest_${name}(int, char **);\n")
    string(APPEND entries "        {\"${name}\", &velmoraGroupedTest_${name}},\n")
    _velmora_add_test(${name} ${target} ${name})
  endforeach()
  if(NOT grouped)
    return()
  endif()
  set(script "${PROJECT_SOURCE_DIR}/cmake/test_batches.py")
  execute_process(COMMAND "${Python3_EXECUTABLE}" "${script}" count ${VELMORA_TEST_BATCH_SIZE} ${grouped}
                  OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${target}: cmake/test_batches.py failed")
  endif()
  set(units "")
  math(EXPR last "${count} - 1")
  foreach(at RANGE ${last})
    list(APPEND units "${dir}/batch_${at}.cpp")
  endforeach()
  set(write "${Python3_EXECUTABLE}" "${script}" write "${dir}" ${count} ${VELMORA_TEST_BATCH_SIZE}
      "${PROJECT_SOURCE_DIR}/tests" ${grouped})
  execute_process(COMMAND ${write} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${target}: cmake/test_batches.py failed")
  endif()
  add_custom_command(OUTPUT ${units} COMMAND ${write} DEPENDS "${script}" "${PROJECT_SOURCE_DIR}/tests/lint/unity_names.py" ${grouped}
                     COMMENT "Test units of ${target}" VERBATIM)
  set_source_files_properties(${units} PROPERTIES SKIP_AUTOGEN ON)
  _velmora_write_if_changed("${dir}/main.cpp"
    "// Generated: the tests of ${target}, chosen by name.\n#include \"support/grouped_test.h\"\n\n${declarations}\nint main(int argc, char **argv)\n{\n    static const velmora::test::GroupedTest tests[] = {\n${entries}    };\n    return velmora::test::runGroupedTest(argc, argv, tests, sizeof tests / sizeof *tests);\n}\n")
  # The test files themselves are compiled through their units; listed here so that moc
  # sees them.
  set_source_files_properties(${grouped} PROPERTIES HEADER_FILE_ONLY ON)
  add_executable(${target} "${dir}/main.cpp" ${units} ${grouped})
  _velmora_test_target(${target} LIBS ${T_LIBS})
  _velmora_sources_included(${target})
endfunction()
