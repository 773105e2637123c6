# The game's own code, the same on every system, with its texts and paths in Shift-JIS as the game has them.
# Included by each system's build once its platform library is defined; a new file of the game goes in this
# list, in order.
set(GAME_SOURCES
  game/run_game.cpp
  game/title_screen.cpp)

# Adds to `target` sources whose literals are Shift-JIS text, named from the top of the source tree: GCC
# writes the literals of UTF-8 sources in CP932 itself; clang has no -fexec-charset=CP932, so there a copy is
# compiled whose literals hold their CP932 bytes as escapes (cmake/cp932_source.py). GCC's option is the
# target's, for all its sources.
function(add_shift_jis_sources target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
    target_sources(${target} PRIVATE ${ARGN})
    target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=CP932)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(source IN LISTS ARGN)
    set(copy ${PROJECT_BINARY_DIR}/cp932/${source})
    add_custom_command(OUTPUT ${copy}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/cp932_source.py ${PROJECT_SOURCE_DIR}/${source}
              ${copy}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/cp932_source.py
      COMMENT "Writing ${source}'s literals in CP932")
    target_sources(${target} PRIVATE ${copy})
  endforeach()
endfunction()

add_library(game STATIC)
add_shift_jis_sources(game ${GAME_SOURCES})
target_include_directories(game PUBLIC ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/platform)
