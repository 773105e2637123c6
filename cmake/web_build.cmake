# The page: the game and the portable core on platform/web/, built by Debian's emscripten into orukademu.js and
# orukademu.wasm, with index.html, page.js, page.css and the glyph sheet beside them in page/. Included by the
# top CMakeLists.txt when configured through emcmake (tools/build-web.sh, which builds the Linux tools below
# first). No emscripten port is used: they download.
set(ORUKADEMU_WEB_TEXT_TOOL "" CACHE FILEPATH
    "The Linux build's web_text_data, which writes the Shift-JIS table and the glyph sheet")
set(ORUKADEMU_WEB_REFERENCE_SOUND_TOOL "" CACHE FILEPATH
    "The Linux build's web_reference_sound, which writes the opening music as the Linux build mixes it (tests)")
if(NOT ORUKADEMU_WEB_TEXT_TOOL)
  message(FATAL_ERROR "Give -DORUKADEMU_WEB_TEXT_TOOL=<Linux build>/web_text_data (tools/build-web.sh does)")
endif()

# The loaders catch std::bad_alloc.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The Linux build's Shift-JIS table and glyph sheet, and the references the tests compare with.
set(WEB_TEXT_DATA ${CMAKE_BINARY_DIR}/text-data)
add_custom_command(
  OUTPUT ${WEB_TEXT_DATA}/shift_jis_table.inc ${WEB_TEXT_DATA}/glyphs.bin ${WEB_TEXT_DATA}/shift_jis_reference.bin
         ${WEB_TEXT_DATA}/glyph_reference.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_TEXT_DATA}
  COMMAND ${ORUKADEMU_WEB_TEXT_TOOL} ${WEB_TEXT_DATA}
  DEPENDS ${ORUKADEMU_WEB_TEXT_TOOL}
  COMMENT "Writing the Shift-JIS table and the glyph sheet with the Linux build's conversion and font")

# The parts that need no page: the log and the status line (to the page when there is one), Shift-JIS, the
# glyph sheet.
add_library(platform_parts STATIC
  platform/web/log_page.cpp
  platform/web/page.cpp
  platform/web/shift_jis_table.cpp
  platform/web/glyph_sheet.cpp
  ${WEB_TEXT_DATA}/shift_jis_table.inc)
target_include_directories(platform_parts PRIVATE ${WEB_TEXT_DATA})
target_link_libraries(platform_parts PRIVATE platform_core_services PUBLIC platform_core)

# The core's start and end and its PresentFrame are built with the steps they call (MakeSystemSteps, the
# present steps).
add_library(platform STATIC
  platform/core/frame_presenting.cpp
  platform/core/platform_start.cpp
  platform/web/web_steps.cpp
  platform/web/single_copy_lock.cpp
  platform/web/canvas_present.cpp
  platform/web/frame_timer.cpp
  platform/web/page_events.cpp
  platform/web/mouse_pointer.cpp
  platform/web/asset_fetch.cpp
  platform/web/browser_pictures.cpp
  platform/web/browser_sounds.cpp
  platform/web/audio_output.cpp)
target_link_libraries(platform PUBLIC platform_parts)

include(cmake/game.cmake)

# The program: its loop sleeps through ASYNCIFY at every frame and load; page.js calls main at the press.
set(WEB_PAGE ${CMAKE_BINARY_DIR}/page)
add_executable(orukademu entry/web_main.cpp)
target_link_libraries(orukademu PRIVATE game platform)
set_target_properties(orukademu PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WEB_PAGE})
target_link_options(orukademu PRIVATE -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=16384 "-sASYNCIFY_IMPORTS=['WaitForTime']" -sENVIRONMENT=web
  -sEXIT_RUNTIME=0 -sFILESYSTEM=0 -sDYNAMIC_EXECUTION=0 -sINVOKE_RUN=0
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']" "-sEXPORTED_RUNTIME_METHODS=['callMain']")
# The page's own files beside the program, copied again whenever they change; the page's version is the
# project's.
configure_file(platform/web/index.html ${WEB_PAGE}/index.html @ONLY)
set(page_files)
foreach(file IN ITEMS platform/web/page.js platform/web/page.css ${WEB_TEXT_DATA}/glyphs.bin)
  get_filename_component(name ${file} NAME)
  get_filename_component(source ${file} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  add_custom_command(OUTPUT ${WEB_PAGE}/${name} COMMAND ${CMAKE_COMMAND} -E copy ${source} ${WEB_PAGE}/${name}
                     DEPENDS ${source})
  list(APPEND page_files ${WEB_PAGE}/${name})
endforeach()
add_custom_target(web_page ALL DEPENDS ${page_files})

include(CTest)
if(BUILD_TESTING)
  include(cmake/web_tests.cmake)
endif()
