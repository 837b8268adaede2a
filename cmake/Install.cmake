# Where `cmake --install` puts what the programs need beside bin/: the programs look for
# ../share/locale and ../share/doc/regsim relative to their own folder, so these paths are
# fixed below the prefix rather than configurable one by one.
set(REGSIM_FULL_DOC_DIR ${CMAKE_INSTALL_PREFIX}/${REGSIM_DOC_DIR})
set(REGSIM_FULL_LOCALE_DIR ${CMAKE_INSTALL_PREFIX}/share/locale)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(DIRECTORY examples/ DESTINATION ${REGSIM_DOC_DIR}/examples)

# Manual pages, compressed as Debian wants them (-n: no name or time stamp inside).
find_program(GZIP gzip REQUIRED)
set(MAN_PAGES)
foreach(page regsim regrelay regprobe regplant)
  configure_file(man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  set(packed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${GZIP} -9nf -k ${CMAKE_BINARY_DIR}/man/${page}.1
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1 VERBATIM)
  list(APPEND MAN_PAGES ${packed})
  install(FILES ${packed} DESTINATION share/man/man1)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${MAN_PAGES})

# The desktop: launchers, the project file types and icons only where there are windows.
if(REGSIM_GUI)
  install(FILES data/regsim.desktop data/regrelay.desktop DESTINATION share/applications)
  install(FILES data/regsim-mime.xml DESTINATION share/mime/packages RENAME regsim.xml)
  install(FILES data/icons/regsim.svg data/icons/regrelay.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(program regsim regrelay)
    configure_file(data/${program}.metainfo.xml ${CMAKE_BINARY_DIR}/metainfo/${program}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/metainfo/${program}.metainfo.xml DESTINATION share/metainfo)
  endforeach()
endif()

# Service units: an emulator or a dispatcher per project below /etc/regsim.
set(REGSIM_BIN_DIR ${CMAKE_INSTALL_PREFIX}/bin)
foreach(unit regsim@.service regrelay@.service)
  configure_file(data/systemd/${unit} ${CMAKE_BINARY_DIR}/systemd/${unit} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/systemd/${unit} DESTINATION lib/systemd/system)
endforeach()

# The pytest plugin and the module it is made of, for tests of masters against the programs;
# python/dist-info becomes its entry point only when installed (named so, pytest would load it
# from a source tree on PYTHONPATH as well as by -p).
install(DIRECTORY python/regsim_testing DESTINATION lib/python3/dist-packages
  PATTERN __pycache__ EXCLUDE)
configure_file(python/dist-info/METADATA.in
  ${CMAKE_BINARY_DIR}/python/regsim_testing-${PROJECT_VERSION}.dist-info/METADATA @ONLY)
configure_file(python/dist-info/entry_points.txt
  ${CMAKE_BINARY_DIR}/python/regsim_testing-${PROJECT_VERSION}.dist-info/entry_points.txt COPYONLY)
install(DIRECTORY ${CMAKE_BINARY_DIR}/python/regsim_testing-${PROJECT_VERSION}.dist-info
  DESTINATION lib/python3/dist-packages)
