# The Linux program: the game and the portable core on platform/linux/, on SDL2, X11 and XInput2, with the
# Wayland compositor looked at before SDL starts; its installation and the Debian package, its tests, the fuzz
# targets and the benchmarks. Included by the top CMakeLists.txt when building for Linux.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_SCANNER OR NOT WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-scanner or the Wayland protocols are missing (Debian's libwayland-dev, wayland-protocols)")
endif()
# The protocols' generated tables are C.
enable_language(C)
# A Wayland protocol's client code, made by wayland-scanner from its XML: NAME-client-protocol.h and
# NAME-protocol.c in the build tree, and NAME-server-protocol.h for the tests' own compositor.
function(add_wayland_protocol variable xml name)
  set(header ${CMAKE_BINARY_DIR}/wayland/${name}-client-protocol.h)
  set(server_header ${CMAKE_BINARY_DIR}/wayland/${name}-server-protocol.h)
  set(code ${CMAKE_BINARY_DIR}/wayland/${name}-protocol.c)
  add_custom_command(OUTPUT ${header} ${server_header} ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/wayland
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} server-header ${xml} ${server_header}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml} VERBATIM)
  set(${variable} ${header} ${server_header} ${code} PARENT_SCOPE)
endfunction()
add_wayland_protocol(XDG_SHELL_CODE ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml xdg-shell)
# A fractional scale is drawn at the output's own pixels, shown through a viewport, where the compositor offers both.
add_wayland_protocol(VIEWPORTER_CODE ${WAYLAND_PROTOCOLS_DIR}/stable/viewporter/viewporter.xml viewporter)
add_wayland_protocol(FRACTIONAL_SCALE_CODE
  ${WAYLAND_PROTOCOLS_DIR}/staging/fractional-scale/fractional-scale-v1.xml fractional-scale-v1)
find_package(JPEG REQUIRED)
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)

# The Linux parts that need no window: log file, Shift-JIS, files, frame timer, pictures, font, sound. A new
# file of them goes in this list, in order. What programs outside the platform may call of them is in
# platform/linux/tools_seam.h.
add_library(platform_parts STATIC
  platform/linux/asset_file.cpp
  platform/linux/audio_device.cpp
  platform/linux/font.cpp
  platform/linux/frame_timer.cpp
  platform/linux/jpeg_pictures.cpp
  platform/linux/log_file.cpp
  platform/linux/mp3_sounds.cpp
  platform/linux/shift_jis_iconv.cpp)
target_link_libraries(platform_parts PRIVATE platform_core_services PUBLIC platform_core
  JPEG::JPEG PkgConfig::SDL2 PkgConfig::MPG123 PkgConfig::FONTCONFIG PkgConfig::FREETYPE Threads::Threads)

# The libFuzzer targets are built alone, on the parts.
if(ORUKADEMU_FUZZ)
  add_subdirectory(fuzz)
  return()
endif()

# The whole platform on Linux: the parts plus its start and end, the window, presenting frames, events, the
# single-copy lock and the mouse, on SDL, X11 and XInput2; the Wayland compositor looked at before SDL starts.
# A new file of it goes in this list, in order, above the generated ones. The core's start and end and its
# PresentFrame are built with the steps they call (MakeSystemSteps, the present steps).
add_library(platform STATIC
  platform/core/frame_presenting.cpp
  platform/core/platform_start.cpp
  platform/linux/desktop_scale.cpp
  platform/linux/display_lost.cpp
  platform/linux/events.cpp
  platform/linux/libdecor_plugins.cpp
  platform/linux/linux_steps.cpp
  platform/linux/mouse_x11.cpp
  platform/linux/present.cpp
  platform/linux/sdl_window.cpp
  platform/linux/single_copy_lock.cpp
  platform/linux/standard_streams.cpp
  platform/linux/wayland_frames.cpp
  platform/linux/wayland_pointer.cpp
  platform/linux/wayland_session.cpp
  platform/linux/window_icon.cpp
  platform/linux/x11_errors.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/window_icons.cpp
  ${XDG_SHELL_CODE}
  ${VIEWPORTER_CODE}
  ${FRACTIONAL_SCALE_CODE})
target_include_directories(platform PRIVATE ${CMAKE_BINARY_DIR}/wayland)
# The window's icon, built into the program from data/icons/.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/window_icons.cpp
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/window_icons.cpp
          -DNAMES=kWindowIcon48,kWindowIcon32
          -DFILES=${CMAKE_CURRENT_SOURCE_DIR}/data/icons/orukademu-48.bmp,${CMAKE_CURRENT_SOURCE_DIR}/data/icons/orukademu-32.bmp
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_files.cmake
  DEPENDS cmake/embed_files.cmake data/icons/orukademu-48.bmp data/icons/orukademu-32.bmp VERBATIM)
if(NOT X11_Xi_FOUND)
  message(FATAL_ERROR "The XInput2 library is missing (Debian's libxi-dev)")
endif()
target_link_libraries(platform PUBLIC platform_parts PRIVATE X11::X11 X11::Xi X11::xcb PkgConfig::WAYLAND_CLIENT
  ${CMAKE_DL_LIBS})

# The web build's text data and reference sound, made by the Linux parts (cmake/web_host_tools.cmake).
include(cmake/web_host_tools.cmake)

include(cmake/game.cmake)
add_executable(orukademu game/main.cpp)
target_link_libraries(orukademu PRIVATE game platform)

# Installed like a Linux game, and the Debian package.
include(cmake/linux_install.cmake)

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests)
endif()

# Benchmarks (tools/run-benchmarks.sh), only where Google Benchmark is installed; nothing else needs them.
# Not in a sanitized build: its figures would mean nothing, and the benchmarks count allocations by
# defining malloc themselves, which the sanitizers' own allocator must do.
find_package(benchmark QUIET)
if(benchmark_FOUND AND NOT ORUKADEMU_SANITIZE)
  add_subdirectory(bench)
endif()
