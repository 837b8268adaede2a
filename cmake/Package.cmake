# The Debian packages, built by `cpack` (see scripts/package.sh): regsim_<version>_<arch>.deb
# with the four programs and their windows, or, built with -DREGSIM_GUI=OFF, regsim-nox
# with the same programs without windows and without Qt. The two hold the same files, so
# they conflict, as Debian's -nox packages do. Their dependencies come from the shared
# libraries the programs link.
if(REGSIM_GUI)
  set(REGSIM_PACKAGE_NAME regsim)
  set(REGSIM_OTHER_PACKAGE regsim-nox)
  set(REGSIM_PACKAGE_SUMMARY "Modbus slave emulator and unit dispatcher")
  set(REGSIM_PACKAGE_FLAVOUR "This package holds the programs with their windows (Qt 6); regsim-nox holds
them without windows, for servers and containers.")
else()
  set(REGSIM_PACKAGE_NAME regsim-nox)
  set(REGSIM_OTHER_PACKAGE regsim)
  set(REGSIM_PACKAGE_SUMMARY "Modbus slave emulator and unit dispatcher (no windows)")
  set(REGSIM_PACKAGE_FLAVOUR "This package holds the programs without windows and without Qt, for servers
and containers: they run with --headless only. regsim holds them with their
windows.")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${REGSIM_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_NAME ${REGSIM_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_CONFLICTS ${REGSIM_OTHER_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_REPLACES ${REGSIM_OTHER_PACKAGE})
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${REGSIM_PACKAGE_SUMMARY})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "regsim stands in for one Modbus slave controller, so that a Modbus
master such as a SCADA system can be developed and tested without the real
device: it serves a table of holding registers and a table of bits over
Modbus TCP, bridges a serial Modbus RTU line to the same memory and runs a
Lua script against it.
.
regrelay starts one regsim per unit and routes every Modbus TCP request on
its front port to the emulator of the request's unit.
.
${REGSIM_PACKAGE_FLAVOUR}")

# What Debian wants in every package's documentation folder (named after the package):
# the copyright and, for a package without a Debian revision, the changelog as
# changelog.gz. The manual and the examples stay in share/doc/regsim, where the programs
# look for them.
string(TIMESTAMP REGSIM_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(data/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
set(packedChangelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${packedChangelog}
  COMMAND ${GZIP} -9nf -k ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${packedChangelog})
install(FILES data/debian/copyright ${packedChangelog} DESTINATION share/doc/${REGSIM_PACKAGE_NAME})

include(CPack)
