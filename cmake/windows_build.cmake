# The Windows program: the game and the portable core on platform/windows/, a GUI program (-mwindows) entered
# through WinMain, with libgcc, libstdc++ and winpthread linked in statically so that it needs no DLL but the
# system's own. Included by the top CMakeLists.txt when cross-building with the MinGW-w64 toolchain file.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# The Windows parts that need no window: log file, Shift-JIS, files, pictures, font, sound, and the core's
# LoadImage and LoadSound, which call them.
add_library(platform_parts STATIC
  platform/core/asset_loads.cpp
  platform/windows/log_file.cpp
  platform/windows/shift_jis_cp932.cpp
  platform/windows/wide_text.cpp
  platform/windows/asset_file.cpp
  platform/windows/frame_timer.cpp
  platform/windows/wic_pictures.cpp
  platform/windows/gdi_font.cpp
  platform/windows/mf_sounds.cpp
  platform/windows/wasapi_device.cpp)
# Media Foundation itself is loaded at run time; mfuuid only holds its GUIDs.
target_link_libraries(platform_parts PRIVATE platform_core_services
  PUBLIC platform_core windowscodecs ole32 gdi32 winmm shlwapi mfuuid uuid)

# The core's start and end and its PresentFrame are built with the steps they call (MakeSystemSteps, the
# present steps).
add_library(platform STATIC
  platform/core/frame_presenting.cpp
  platform/core/platform_start.cpp
  platform/windows/windows_steps.cpp
  platform/windows/win32_window.cpp
  platform/windows/gdi_present.cpp
  platform/windows/single_copy_mutex.cpp
  platform/windows/mouse_win32.cpp)
target_link_libraries(platform PUBLIC platform_parts dwmapi user32 gdi32 ole32)

include(cmake/game.cmake)

# The program's resources (data/windows/): the icon, the version information and the manifest, compiled by
# windres. The version is the project's; the copyright line is the Debian package's copyright file's.
enable_language(RC)
file(STRINGS ${CMAKE_SOURCE_DIR}/data/debian/copyright copyright_line REGEX "^Copyright: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: " "" copyright_holder "${copyright_line}")
set(ORUKADEMU_COPYRIGHT "Copyright ${copyright_holder}. All rights reserved.")
set(ORUKADEMU_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(ORUKADEMU_ICON ${CMAKE_SOURCE_DIR}/data/icons/orukademu.ico)
set(ORUKADEMU_MANIFEST ${CMAKE_BINARY_DIR}/resources/orukademu.manifest)
configure_file(data/windows/orukademu.manifest.in ${ORUKADEMU_MANIFEST} @ONLY)
configure_file(data/windows/orukademu.rc.in ${CMAKE_BINARY_DIR}/resources/orukademu.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/resources/orukademu.rc PROPERTIES
                            OBJECT_DEPENDS "${ORUKADEMU_ICON};${ORUKADEMU_MANIFEST}")
add_library(program_resources OBJECT ${CMAKE_BINARY_DIR}/resources/orukademu.rc)

add_executable(orukademu WIN32 entry/win_main.cpp)
target_link_libraries(orukademu PRIVATE game platform program_resources)
target_link_options(orukademu PRIVATE -mwindows -static -static-libgcc -static-libstdc++)

# The Win32 floors the Windows benchmarks measure the game against (tools/run-windows-benchmarks.sh): a console
# program, so that its lines reach the standard output under Wine.
add_executable(floor_win32 bench/floor_win32.cpp)
target_link_libraries(floor_win32 PRIVATE user32 gdi32 ole32)
target_link_options(floor_win32 PRIVATE -static -static-libgcc -static-libstdc++)

# The tests that apply on Windows, cross-built with GoogleTest from Debian's sources and run under Wine (the
# emulator cmake/windows_tests.cmake sets). Each unit test runs in a process of its own, like on Linux.
include(CTest)
if(BUILD_TESTING)
  include(cmake/windows_tests.cmake)
endif()
