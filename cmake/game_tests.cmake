# The game against the recording platform, the same on every system: every call it makes is recorded, the
# mouse is scripted. Included by each system's tests, which link GoogleTest and run each test in a process of
# its own, because the scene's state lives for the whole process. A new test of the game goes in this list, in
# order.
add_executable(game_tests)
add_shift_jis_sources(game_tests
  tests/recording_platform.cpp
  tests/run_game_test.cpp
  tests/scene_frames.cpp
  tests/title_screen_test.cpp)
target_include_directories(game_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(game_tests PRIVATE game)
