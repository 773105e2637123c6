# Tests of the web build: the core's and the scene's unit tests and the web parts' own, built by emcc and run
# under node; the player cases against the packaged page in headless Chromium and Firefox (tools/test-web.sh
# packs it; each case serves it). Node runs emcc's output only without its own fetch, which emscripten 3.1.6
# mistakes for a browser's.
find_program(ORUKADEMU_NODE NAMES nodejs node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORUKADEMU_NODE} --no-experimental-fetch)
set(ORUKADEMU_WEB_PACKAGE "" CACHE FILEPATH "out/orukademu-web.zip, for the player cases")
set(ORUKADEMU_CHROMIUM "" CACHE FILEPATH "Chromium for the player cases (else found on PATH)")

set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
include(cmake/googletest.cmake)

function(add_node_tests target)
  target_link_libraries(${target} PRIVATE gtest gtest_main)
  target_link_options(${target} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sASYNCIFY=1 -sEXIT_RUNTIME=1)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS web)
endfunction()

# The core's and the game's tests, as on Linux.
include(cmake/core_tests.cmake)
add_node_tests(core_tests)
include(cmake/game_tests.cmake)
add_node_tests(game_tests)

# The web parts that need no browser: the Shift-JIS table against the Linux build's conversion of every
# two-byte string, the glyph sheet against the Linux build's DrawText of every character.
add_executable(web_parts_tests tests/web/web_parts_test.cpp ${WEB_TEXT_DATA}/shift_jis_reference.bin
               ${WEB_TEXT_DATA}/glyph_reference.bin)
target_link_libraries(web_parts_tests PRIVATE platform_parts)
target_compile_definitions(web_parts_tests PRIVATE WEB_TEXT_DATA="${WEB_TEXT_DATA}")
add_node_tests(web_parts_tests)

# The opening music as the Linux build decodes and mixes it, which the player cases compare the page's with.
set(WEB_REFERENCE_SOUND ${CMAKE_BINARY_DIR}/reference/opening.raw)
if(ORUKADEMU_WEB_REFERENCE_SOUND_TOOL)
  add_custom_command(OUTPUT ${WEB_REFERENCE_SOUND}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/reference
    COMMAND ${ORUKADEMU_WEB_REFERENCE_SOUND_TOOL} ${CMAKE_SOURCE_DIR}/assets/音楽/orukademuOP.mp3 ${WEB_REFERENCE_SOUND}
    DEPENDS ${ORUKADEMU_WEB_REFERENCE_SOUND_TOOL} ${CMAKE_SOURCE_DIR}/assets/音楽/orukademuOP.mp3
    COMMENT "Writing the opening music as the Linux build mixes it")
  add_custom_target(web_reference_sound_file ALL DEPENDS ${WEB_REFERENCE_SOUND})
endif()

# The player cases against the packed page (tools/test-web.sh packs it first), each with a server and a
# browser of its own, so that they run side by side; each keeps two cores for itself, as the page must hold
# 60 frames a second. Debian's python3, which has python3-selenium.
if(NOT ORUKADEMU_WEB_PACKAGE)
  set(ORUKADEMU_WEB_PACKAGE ${CMAKE_SOURCE_DIR}/out/orukademu-web.zip)
endif()
find_program(ORUKADEMU_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(web_player_script ${CMAKE_SOURCE_DIR}/tests/end_to_end/web_player_test.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${web_player_script})
execute_process(COMMAND ${ORUKADEMU_DEBIAN_PYTHON} ${web_player_script} --list OUTPUT_VARIABLE web_cases
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${web_player_script} --list failed: ${result}")
endif()
string(STRIP "${web_cases}" web_cases)
string(REPLACE "\n" ";" web_cases "${web_cases}")
set(chromium_argument)
if(ORUKADEMU_CHROMIUM)
  set(chromium_argument --chromium ${ORUKADEMU_CHROMIUM})
endif()
set(web_player_arguments --package ${ORUKADEMU_WEB_PACKAGE} --fixtures ${CMAKE_SOURCE_DIR}/tests/fixtures
    --reference-sound ${WEB_REFERENCE_SOUND} --version ${PROJECT_VERSION})
foreach(name IN LISTS web_cases)
  add_test(NAME web_player_${name}
    COMMAND ${ORUKADEMU_DEBIAN_PYTHON} ${web_player_script} ${web_player_arguments} ${chromium_argument} ${name})
  set_tests_properties(web_player_${name} PROPERTIES LABELS "web;end_to_end" TIMEOUT 180 PROCESSORS 2)
endforeach()

# The shared cases again in Debian's headless Firefox ESR, driven by puppeteer-core over WebDriver BiDi: first
# npm ci of the version package-lock.json pins, into this tree (install-driver.sh).
set(firefox_driver ${CMAKE_SOURCE_DIR}/tests/end_to_end/firefox_driver)
set(firefox_modules ${CMAKE_BINARY_DIR}/firefox-driver)
find_program(ORUKADEMU_NPM npm REQUIRED)
add_test(NAME web_firefox_driver_install
  COMMAND ${firefox_driver}/install-driver.sh ${firefox_modules} ${ORUKADEMU_NPM})
set_tests_properties(web_firefox_driver_install PROPERTIES LABELS web TIMEOUT 300 FIXTURES_SETUP firefox_driver)
execute_process(COMMAND ${ORUKADEMU_DEBIAN_PYTHON} ${web_player_script} --browser firefox --list
                OUTPUT_VARIABLE firefox_cases RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${web_player_script} --browser firefox --list failed: ${result}")
endif()
string(STRIP "${firefox_cases}" firefox_cases)
string(REPLACE "\n" ";" firefox_cases "${firefox_cases}")
foreach(name IN LISTS firefox_cases)
  add_test(NAME web_firefox_${name}
    COMMAND ${ORUKADEMU_DEBIAN_PYTHON} ${web_player_script} ${web_player_arguments} --browser firefox
            --firefox-modules ${firefox_modules}/node_modules ${name})
  set_tests_properties(web_firefox_${name} PROPERTIES LABELS "web;end_to_end" TIMEOUT 180 PROCESSORS 2
                       FIXTURES_REQUIRED firefox_driver)
endforeach()
