# Tests of the Windows build, under Wine. The Wine prefix they run in is made once by
# tools/make-wine-prefix.sh; each player case copies it, so that every case has a wineserver of its own.
set(ORUKADEMU_WINE_TEMPLATE "${CMAKE_BINARY_DIR}/wine-template" CACHE PATH
    "A Wine prefix made by wineboot -i, which the tests use or copy (never the user's own ~/.wine)")
set(ORUKADEMU_CLOSE_HELPER "" CACHE FILEPATH
    "The Linux build's tests/send_close_request, which asks a window to close as a window manager would")
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${ORUKADEMU_WINE_TEMPLATE} WINEDEBUG=-all wine)

set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

function(add_wine_tests target)
  target_link_libraries(${target} PRIVATE gtest gtest_main)
  target_link_options(${target} PRIVATE -static)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS windows)
endfunction()

# The platform's portable core, built by MinGW: the same tests as on Linux.
add_executable(core_tests
  tests/core/mixer_test.cpp
  tests/core/frame_pacing_arithmetic_test.cpp
  tests/core/log_line_test.cpp
  tests/core/frame_conversion_test.cpp)
target_link_libraries(core_tests PRIVATE platform_core)
add_wine_tests(core_tests)

# The game against the recording platform, on Windows' C++ library.
add_executable(game_tests
  tests/recording_platform.cpp
  tests/scene_frames.cpp
  tests/title_screen_test.cpp
  tests/run_game_test.cpp)
target_link_libraries(game_tests PRIVATE game)
target_compile_options(game_tests PRIVATE -finput-charset=UTF-8 -fexec-charset=CP932)
add_wine_tests(game_tests)
