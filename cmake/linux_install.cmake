# Installed like a Linux game (included by cmake/linux_build.cmake): bin/orukademu is a launcher that starts
# the game in the user's own folder, where it finds the pictures and music installed under share/orukademu and
# writes its log.
include(GNUInstallDirs)
set(ORUKADEMU_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/orukademu" CACHE STRING
    "Where the pictures and music go, under the prefix (share/games/orukademu in the Debian package)")
install(TARGETS orukademu RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orukademu)
file(RELATIVE_PATH RELATIVE_GAME_DATADIR /${CMAKE_INSTALL_BINDIR} /${ORUKADEMU_INSTALL_DATADIR})
file(RELATIVE_PATH RELATIVE_LIBEXECDIR /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBEXECDIR})
configure_file(data/orukademu-launcher.sh ${CMAKE_CURRENT_BINARY_DIR}/launcher/orukademu @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/launcher/orukademu DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY assets/画像 assets/音楽 DESTINATION ${ORUKADEMU_INSTALL_DATADIR})
# The desktop entry names the launcher by its full path under the prefix given at install time.
install(CODE "
  set(ORUKADEMU_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orukademu\")
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/data/orukademu.desktop.in
                 ${CMAKE_CURRENT_BINARY_DIR}/orukademu.desktop @ONLY)")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orukademu.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 128 256)
  install(FILES data/icons/orukademu-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME orukademu.png)
endforeach()

# The Debian package (tools/package-deb.sh): its man page and documents compressed as Debian has them, and
# CPack's DEB generator. Elsewhere the man page goes in as it is.
# The man page carries the project's version.
configure_file(data/orukademu.6.in ${CMAKE_CURRENT_BINARY_DIR}/orukademu.6 @ONLY)
option(ORUKADEMU_DEBIAN_PACKAGE "Install the way the Debian package has it, and set up CPack's DEB generator" OFF)
if(ORUKADEMU_DEBIAN_PACKAGE)
  include(data/debian/package.cmake)
else()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orukademu.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()
