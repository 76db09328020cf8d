# Installation and the Debian package. `cmake --install` puts in place:
#   bin/kaldren                       the program (command line and entry)
#   lib/kaldren/kaldren-window.so     the window, loaded only when wanted
#   share/applications, share/metainfo, share/icons/hicolor, share/mime,
#   share/man/man1, share/bash-completion
# `cpack` (in the build folder) builds a .deb whose dependencies
# dpkg-shlibdeps reads from the binaries.
include_guard(GLOBAL)

set(KALDREN_APP_ID "org.example.kaldren" CACHE STRING
  "Desktop application id (reverse DNS): names the desktop entry and the AppStream metadata")
set(KALDREN_MAINTAINER "KALDREN developers <maintainers@kaldren.example.org>" CACHE STRING
  "Maintainer of the Debian package")
if(NOT DEFINED KALDREN_PROJECT_URL)
  set(KALDREN_PROJECT_URL "https://kaldren.example.org/source")
endif()
if(NOT DEFINED KALDREN_SITE_URL)
  set(KALDREN_SITE_URL "https://kaldren.example.org")
endif()

set(KALDREN_PKG_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/kaldren.desktop.in
  ${KALDREN_PKG_DIR}/${KALDREN_APP_ID}.desktop COPYONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/kaldren.metainfo.xml.in
  ${KALDREN_PKG_DIR}/${KALDREN_APP_ID}.metainfo.xml @ONLY)

# The manual page, compressed as Debian keeps them (no time stamp: the
# package is the same when built twice).
add_custom_command(OUTPUT ${KALDREN_PKG_DIR}/kaldren.1.gz
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/kaldren.1 > ${KALDREN_PKG_DIR}/kaldren.1.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/kaldren.1 VERBATIM)
add_custom_target(kaldren_manual ALL DEPENDS ${KALDREN_PKG_DIR}/kaldren.1.gz)

install(TARGETS kaldren RUNTIME DESTINATION bin)
install(FILES ${KALDREN_PKG_DIR}/kaldren.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/kaldren.bash-completion
  DESTINATION share/bash-completion/completions RENAME kaldren)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/kaldren-mime.xml
  DESTINATION share/mime/packages RENAME kaldren.xml)

if(KALDREN_BUILD_GUI)
  # The program looks for the window at ../lib/kaldren beside its own folder.
  install(TARGETS kaldren_window LIBRARY DESTINATION lib/kaldren)
  install(FILES ${KALDREN_PKG_DIR}/${KALDREN_APP_ID}.desktop DESTINATION share/applications)
  install(FILES ${KALDREN_PKG_DIR}/${KALDREN_APP_ID}.metainfo.xml DESTINATION share/metainfo)

  add_executable(kaldren_make_icons ${CMAKE_CURRENT_SOURCE_DIR}/packaging/make_icons.cpp)
  target_link_libraries(kaldren_make_icons PRIVATE kaldren_gui)
  set(KALDREN_ICON_SIZES 16 22 24 32 48 64 128 256)
  set(KALDREN_ICONS "")
  foreach(size ${KALDREN_ICON_SIZES})
    list(APPEND KALDREN_ICONS ${KALDREN_PKG_DIR}/icons/${size}x${size}/apps/kaldren.png)
  endforeach()
  add_custom_command(OUTPUT ${KALDREN_ICONS}
    COMMAND kaldren_make_icons ${KALDREN_PKG_DIR}/icons
    DEPENDS kaldren_make_icons VERBATIM)
  add_custom_target(kaldren_icons ALL DEPENDS ${KALDREN_ICONS})
  install(DIRECTORY ${KALDREN_PKG_DIR}/icons/ DESTINATION share/icons/hicolor)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kaldren)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file encryption bound to a USB drive")
set(CPACK_PACKAGE_DESCRIPTION
  "KALDREN encrypts files and whole folders with a password and binds every encrypted file to a USB drive: an identifier of the drive is mixed into the key, so a file opens only with the right password and the bound drive. It offers AES-256-GCM, ChaCha20-Poly1305 or a cascade of both, a duress password, per-file attempt limits with a growing cooldown, password-protected backups, an audit log, a window with a tray icon and a command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KALDREN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KALDREN_SITE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The icon cache, the MIME database and the desktop menu are refreshed by
# Debian's own triggers on these folders; the package needs no scripts.
include(CPack)
