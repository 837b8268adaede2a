# The Debian package, built by `cpack` (see scripts/package.sh): regsim_<version>_<arch>.deb
# with both programs. Its dependencies come from the shared libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME regsim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Regsim developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Regsim maintainers <regsim@example.org>"
  CACHE STRING "Maintainer of the Debian package: Name <address>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "A Debian package wants -DCMAKE_INSTALL_PREFIX=/usr (this build: ${CMAKE_INSTALL_PREFIX})")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Modbus slave emulator and unit dispatcher")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "regsim stands in for one Modbus slave controller, so that a Modbus
master such as a SCADA system can be developed and tested without the real
device: it serves a table of holding registers and a table of bits over
Modbus TCP, bridges a serial Modbus RTU line to the same memory and runs a
Lua script against it.
.
regrelay starts one regsim per unit and routes every Modbus TCP request on
its front port to the emulator of the request's unit.
.
Both programs also run without windows (--headless) for test benches.")

# What Debian wants in every package's documentation folder: the copyright and, for a
# package without a Debian revision, the changelog as changelog.gz.
string(TIMESTAMP REGSIM_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(data/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
set(packedChangelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${packedChangelog}
  COMMAND ${GZIP} -9nf -k ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${packedChangelog})
install(FILES data/debian/copyright ${packedChangelog} DESTINATION ${REGSIM_DOC_DIR})

include(CPack)
