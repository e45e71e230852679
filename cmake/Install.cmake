# What `cmake --install` puts where (GNUInstallDirs), and the Debian package made from it with
# `cpack -G DEB`. Nothing else of the build tree is installed.

set(VELBROOK_MAINTAINER "Velbrook developers <developers@velbrook.com>")
set(VELBROOK_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/velbrook")

install(TARGETS velbrook RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A private module: loaded with dlopen, never run, so not executable.
install(TARGETS velbrook_webview LIBRARY DESTINATION ${VELBROOK_WEBVIEW_INSTALL_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(FILES data/${VELBROOK_APPLICATION_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${VELBROOK_APPLICATION_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY assets/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The desktop's search: the session bus starts the program for GNOME Shell's search provider
# and for KRunner (the service file names the installed program by its full path).
configure_file(data/${VELBROOK_APPLICATION_ID}.service.in ${CMAKE_BINARY_DIR}/data/${VELBROOK_APPLICATION_ID}.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${VELBROOK_APPLICATION_ID}.service DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
install(FILES data/${VELBROOK_APPLICATION_ID}.search-provider.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/search-providers)
install(FILES data/${VELBROOK_APPLICATION_ID}.krunner.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/krunner/dbusplugins
  RENAME ${VELBROOK_APPLICATION_ID}.desktop)

# The manual page and the package's change log, compressed as Debian wants them (no time stamp
# in the gzip header, so that builds repeat).
configure_file(data/velbrook.1.in ${CMAKE_BINARY_DIR}/data/velbrook.1 @ONLY)
configure_file(data/changelog.in ${CMAKE_BINARY_DIR}/data/changelog @ONLY)
foreach(doc velbrook.1 changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/data/${doc}.gz
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/data/${doc} > ${CMAKE_BINARY_DIR}/data/${doc}.gz
    DEPENDS ${CMAKE_BINARY_DIR}/data/${doc}
    VERBATIM)
endforeach()
add_custom_target(velbrook_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/data/velbrook.1.gz ${CMAKE_BINARY_DIR}/data/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/data/velbrook.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/data/changelog.gz data/copyright DESTINATION ${VELBROOK_DOCDIR})

# ---------------------------------------------------------------- the Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velbrook)
set(CPACK_PACKAGE_VENDOR "Velbrook")
set(CPACK_PACKAGE_CONTACT "${VELBROOK_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "look up the reputation of a Taobao Wangwang account")
# CPack indents each line by one space for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small desktop window with a name box and a query button: Enter opens the
lookup page for the name in an embedded web view, and the window becomes a
browser window of its own. Chinese input through the desktop's input method,
one window per session, a name given on the command line is looked up at once.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELBROOK_SITE_ADDRESS}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies come from what the executable and the web module link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts the window's description names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, fonts-wqy-zenhei, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
include(CPack)
