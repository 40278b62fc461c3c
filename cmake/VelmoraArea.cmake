# Shared build rules. Every folder of app/ is one static library whose sources are
# all *.cpp/*.h below it, so adding a file needs no CMake edit.

function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(VELMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# velmora_area(NAME <area> [DEPS ...] [PCH ...])
# Makes the static library velmora_<area> from app/<area>/**.{cpp,h}.
function(velmora_area)
  cmake_parse_arguments(A "" "NAME" "DEPS;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(target velmora_${A_NAME})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/app")
  target_link_libraries(${target} PUBLIC ${A_DEPS})
  if(A_PCH)
    target_precompile_headers(${target} PRIVATE ${A_PCH})
  endif()
  velmora_warnings(${target})
endfunction()

# velmora_test(<file.cpp> LIBS ...): one QtTest executable registered with CTest.
function(velmora_test file)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  get_filename_component(name "${file}" NAME_WE)
  add_executable(${name} "${file}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} velmora_test_support Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  velmora_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  # Each test has its own data and config folders, never the user's.
  set(home "${CMAKE_BINARY_DIR}/test-home/${name}")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai;LC_ALL=C.UTF-8;XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache"
    TIMEOUT 300)
endfunction()
