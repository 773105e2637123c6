# Tests of the Windows build, under Wine (tools/test-windows.sh makes the prefixes and runs them). The prefix is
# made once by tools/make-wine-prefix.sh; each player case copies it, so that every case has a wineserver of
# its own, and the unit tests share a copy of their own.
set(ORUKADEMU_WINE_TEMPLATE "${CMAKE_BINARY_DIR}/wine-template" CACHE PATH
    "A Wine prefix made by wineboot -i, which the player cases copy (never the user's own ~/.wine)")
set(ORUKADEMU_WINE_UNITS "${CMAKE_BINARY_DIR}/wine-units" CACHE PATH
    "A copy of that prefix, which the unit tests share (they open no window)")
set(ORUKADEMU_CLOSE_HELPER "" CACHE FILEPATH
    "The Linux build's tests/send_close_request, which asks a window to close as a window manager would")
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${ORUKADEMU_WINE_UNITS} WINEDEBUG=-all wine)

set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
include(cmake/googletest.cmake)

function(add_wine_tests target)
  target_link_libraries(${target} PRIVATE gtest gtest_main)
  target_link_options(${target} PRIVATE -static)
  # Listing the tests starts Wine, whose first start in a fresh prefix takes seconds: more than the 5 s
  # discovery is given by default.
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES LABELS windows)
endfunction()

# The core's and the game's tests, as on Linux, built by MinGW on Windows' C++ library.
include(cmake/core_tests.cmake)
add_wine_tests(core_tests)
include(cmake/game_tests.cmake)
add_wine_tests(game_tests)

# The game full screen, for the player cases: the same game and platform, its ChangeWindowMode(true) turned
# into ChangeWindowMode(false) at the link (the C++ name of ChangeWindowMode(bool) is wrapped).
add_executable(orukademu_full_screen WIN32 tests/windows/full_screen_main.cpp)
target_link_libraries(orukademu_full_screen PRIVATE game platform program_resources)
target_link_options(orukademu_full_screen PRIVATE -mwindows -static -static-libgcc -static-libstdc++
                    -Wl,--wrap=_Z16ChangeWindowModeb)

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# A test named `prefix` + name for each name `script --list --windows` prints (one a line), running that case
# of the script against orukademu.exe under Wine as the player cases run it, with ARGN's further arguments;
# the script read again when it changes.
function(add_windows_script_tests script prefix timeout)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} --list --windows OUTPUT_VARIABLE names
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${script} --list --windows failed: ${result}")
  endif()
  if(NOT ORUKADEMU_CLOSE_HELPER)
    message(STATUS "No ORUKADEMU_CLOSE_HELPER given: the Windows tests of ${script} are left out")
    return()
  endif()
  string(STRIP "${names}" names)
  string(REPLACE "\n" ";" names "${names}")
  foreach(name IN LISTS names)
    add_test(NAME ${prefix}${name}
      COMMAND ${Python3_EXECUTABLE} ${script} --game $<TARGET_FILE:orukademu>
              --wine-template ${ORUKADEMU_WINE_TEMPLATE} --assets ${CMAKE_SOURCE_DIR}/assets
              --close-helper ${ORUKADEMU_CLOSE_HELPER} ${ARGN} ${name})
    set_tests_properties(${prefix}${name} PROPERTIES LABELS "windows;end_to_end" TIMEOUT ${timeout})
  endforeach()
endfunction()

# The player cases that apply to Windows, against orukademu.exe under Wine on Xvfb + openbox: each case copies
# the prefix, so each has a wineserver, a display and a sound server of its own, and they run side by side.
# The pointer cases move the pointer with the Linux build's XWarpPointer helper, beside the window-closing one.
get_filename_component(ORUKADEMU_LINUX_TESTS "${ORUKADEMU_CLOSE_HELPER}" DIRECTORY)
add_windows_script_tests(${CMAKE_SOURCE_DIR}/tests/end_to_end/player_test.py windows_player_ 150
                         --full-screen-game $<TARGET_FILE:orukademu_full_screen>
                         --warp-helper ${ORUKADEMU_LINUX_TESTS}/warp_pointer)

# The faults of tests/end_to_end/fault_test.py that apply to Windows: damaged and hostile assets, what stands
# where the log goes, a copy killed (its single-copy mutex let go), fifty starts in a row.
add_windows_script_tests(${CMAKE_SOURCE_DIR}/tests/end_to_end/fault_test.py windows_fault_ 300
                         --fixtures ${CMAKE_SOURCE_DIR}/tests/fixtures)

# The Windows parts without a window: code page 932, WIC pictures and Media Foundation sounds on the
# decoders' fixtures, the log.
add_executable(windows_parts_tests tests/windows/windows_parts_test.cpp tests/crafted_files.cpp)
target_include_directories(windows_parts_tests PRIVATE tests)
target_link_libraries(windows_parts_tests PRIVATE platform_parts)
target_compile_definitions(windows_parts_tests PRIVATE FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
                                                   FUZZ_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus")
target_compile_options(windows_parts_tests PRIVATE -finput-charset=UTF-8 -fexec-charset=UTF-8)
# Wine 8 renames onto a read-only file, which Windows refuses: the tests' MoveFileExW refuses as Windows does.
target_link_options(windows_parts_tests PRIVATE -Wl,--wrap=__imp_MoveFileExW)
add_wine_tests(windows_parts_tests)

# The WASAPI device idling while nothing sounds, against an endpoint of the test's own that CoCreateInstance,
# wrapped at the link, hands out for the endpoint enumerator.
add_executable(windows_sound_device_tests tests/windows/sound_device_test.cpp)
target_link_libraries(windows_sound_device_tests PRIVATE platform_parts)
target_link_options(windows_sound_device_tests PRIVATE -Wl,--wrap=__imp_CoCreateInstance)
add_wine_tests(windows_sound_device_tests)

# The present step full screen: the frame at its place and scale, black around it, as WM_PAINT paints it. It
# needs a window, so it runs whole on a desktop and in a prefix of its own.
add_executable(windows_present_tests tests/windows/full_screen_present_test.cpp)
target_link_libraries(windows_present_tests PRIVATE platform gtest gtest_main)
target_link_options(windows_present_tests PRIVATE -static)
add_test(NAME windows_present_full_screen
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/windows/run_on_desktop.py ${ORUKADEMU_WINE_TEMPLATE}
          $<TARGET_FILE:windows_present_tests>)
set_tests_properties(windows_present_full_screen PROPERTIES LABELS windows TIMEOUT 150)

# The window on a monitor of another DPI (WM_DPICHANGED): its size, the frame's scale and the pointer's; on a
# desktop and in a prefix of its own.
add_executable(windows_dpi_tests tests/windows/dpi_change_test.cpp)
target_link_libraries(windows_dpi_tests PRIVATE platform gtest gtest_main)
# Wine gives every monitor the system's DPI: the tests' GetDpiForWindow gives a window the DPI a test sets, as
# Windows gives a window on a monitor of that DPI.
target_link_options(windows_dpi_tests PRIVATE -static -Wl,--wrap=__imp_GetDpiForWindow)
add_test(NAME windows_dpi_change
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/windows/run_on_desktop.py ${ORUKADEMU_WINE_TEMPLATE}
          $<TARGET_FILE:windows_dpi_tests>)
set_tests_properties(windows_dpi_change PROPERTIES LABELS windows TIMEOUT 150)

# The pointer followed from the window's messages, the system's answers given by the test (wrapped at the link);
# on a desktop and in a prefix of its own.
add_executable(windows_mouse_tests tests/windows/mouse_messages_test.cpp)
target_link_libraries(windows_mouse_tests PRIVATE platform gtest gtest_main)
target_link_options(windows_mouse_tests PRIVATE -static -Wl,--wrap=__imp_GetCursorPos
                    -Wl,--wrap=__imp_GetAsyncKeyState -Wl,--wrap=__imp_TrackMouseEvent
                    -Wl,--wrap=__imp_GetTickCount64)
add_test(NAME windows_mouse_messages
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/windows/run_on_desktop.py ${ORUKADEMU_WINE_TEMPLATE}
          $<TARGET_FILE:windows_mouse_tests>)
set_tests_properties(windows_mouse_messages PROPERTIES LABELS windows TIMEOUT 150)

# The program needs no DLL but the system's own.
add_test(NAME windows_imports_only_system_dlls
  COMMAND ${CMAKE_SOURCE_DIR}/tools/check-windows-imports.sh $<TARGET_FILE:orukademu>)
set_tests_properties(windows_imports_only_system_dlls PROPERTIES LABELS windows)

# The program's resources: the icon at every size, the version information from the project's version, the
# manifest.
add_test(NAME windows_resources
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/windows/check_resources.py $<TARGET_FILE:orukademu>
          ${PROJECT_VERSION} ${ORUKADEMU_COPYRIGHT})
set_tests_properties(windows_resources PROPERTIES LABELS windows)
