# The Debian package, built by CPack's DEB generator from the install (tools/package-deb.sh configures it
# with the prefix /usr, the launcher under games/ and the data under share/games/orukademu).
# Debian keeps man pages, the changelog and the copyright file under these names, compressed the way it does.
set(debian_build ${CMAKE_CURRENT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${debian_build})
foreach(pair "orukademu.6|${CMAKE_CURRENT_BINARY_DIR}/orukademu.6"
             "changelog|${CMAKE_CURRENT_SOURCE_DIR}/data/debian/changelog")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  add_custom_command(OUTPUT ${debian_build}/${name}.gz
    COMMAND gzip -9nc ${source} > ${debian_build}/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND debian_compressed ${debian_build}/${name}.gz)
endforeach()
add_custom_target(debian_documents ALL DEPENDS ${debian_compressed})
install(FILES ${debian_build}/orukademu.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${debian_build}/changelog.gz data/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orukademu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orukademu developers <orukademu@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "title sequence of a small game in development")
# The long description; CPack puts the summary above it and indents each line by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orukademu (in Japanese オルカデム) is a small game still in
development; this is its title sequence. A picture of a sea at dusk rises
into a fixed 600 x 400 window while the opening music plays, a blinking
prompt waits for a click, and a menu leads to the game-over screen or plays
the opening again.")
# The libraries the game links, found by dpkg-shlibdeps, the Japanese Gothic font it draws its texts in, and
# libdecor's plugin that draws the title bar SDL asks libdecor for where a Wayland compositor draws none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, libdecor-0-plugin-1-cairo")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
