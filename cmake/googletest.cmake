# GoogleTest built from Debian's sources by the cross compiler, for the Windows and web tests, which cannot link
# the Linux build's: without GoogleMock, with threads unless gtest_disable_pthreads is set ON before.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
