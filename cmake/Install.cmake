# What a user runs, installed as one movable tree:
#   bin/qrx_host                       the command-line host and script runner
#   lib/nsimageqrx/                    the plugin, the companion, the host and platform libraries,
#                                      and the rendering helper the platform starts
#   share/nsimageqrx/examples/         the example scripts and their images
#   share/man/man1/qrx_host.1          the runner's manual
# The programs find their libraries through a run path relative to
# themselves, so the tree works wherever it is put. `cpack -G DEB` packs the
# same tree with its library dependencies declared.
set(QRX_INSTALL_LIBDIR lib/nsimageqrx)

set_target_properties(qrx_host qrx_results_page PROPERTIES INSTALL_RPATH "$ORIGIN/../${QRX_INSTALL_LIBDIR}")
set_target_properties(host platform platform_newer nsimageqrx_plugin qrx_companion
  PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS qrx_host qrx_results_page RUNTIME DESTINATION bin)
install(TARGETS host platform platform_newer nsimageqrx_plugin qrx_companion
  LIBRARY DESTINATION ${QRX_INSTALL_LIBDIR})
install(TARGETS qrx_decode RUNTIME DESTINATION ${QRX_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION share/nsimageqrx/examples)
install(FILES ${PROJECT_SOURCE_DIR}/docs/qrx_host.1 DESTINATION share/man/man1)

set(CPACK_PACKAGE_NAME nsimageqrx)
set(CPACK_PACKAGE_VENDOR "NSImageQRX")
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Image classes for a BASIC-like host runtime, with a command-line host")
set(CPACK_PACKAGE_CONTACT "NSImageQRX developers <nsimageqrx@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# dpkg-shlibdeps declares the Debian libraries the binaries link; the
# project's own libraries sit in the private folder beside them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# libheif, libcurl, libgd and poppler's GLib interface with Cairo are
# opened on first use, not linked, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libheif1, libcurl4, libgd3, libpoppler-glib8, libcairo2")
# EPS pages are drawn by Ghostscript, which is run, not linked.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ghostscript)
include(CPack)
