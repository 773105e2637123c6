# The portable core's unit tests, the same on every system, built by its compiler and linked with the core
# alone: the mixer against a fake device, texts through the glyph cache with a counting decoder and
# rasteriser, frame pacing's arithmetic, the log's line format, the conversion to the window's format, the
# window's scale, what the loaders read from a file's bytes before decoding, the platform's start and end and
# PresentFrame's outline against fake steps. Included by each system's tests, which link GoogleTest and run
# them as that system runs its tests. A test of a new core file goes in this list, in order.
add_executable(core_tests
  ${PROJECT_SOURCE_DIR}/tests/core/asset_limits_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/frame_conversion_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/frame_pacing_arithmetic_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/frame_presenting_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/glyphs_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/log_line_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/mixer_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/platform_start_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/recorded_log.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/sound_loading_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/window_scale_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/crafted_files.cpp
  # The start and end and PresentFrame against fake steps: built here, as each system builds them with its own.
  ${PROJECT_SOURCE_DIR}/platform/core/frame_presenting.cpp
  ${PROJECT_SOURCE_DIR}/platform/core/platform_start.cpp)
target_include_directories(core_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(core_tests PRIVATE platform_core)
