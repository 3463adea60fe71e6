# The Debian package, made by scripts/package with CPack from an optimised, hardened build:
# tavro-viewer_<version>_amd64.deb holding what the install rules put under /usr. Its
# library dependencies come from dpkg-shlibdeps; what the programs load at run time
# without linking it (Qt's X11 platform plugin) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavro-viewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TAVRO <support@tavro.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for VRAN-3, VRAN-2X and KOTR4 vehicle camera recordings")
# CPack puts the summary on the first line, before this.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "TAVRO Viewer plays the SD-card recordings of the VRAN-3 and VRAN-2X forward
driver-assistance cameras and of the KOTR4 driver-monitoring camera: both
cameras and the sound in sync, the telemetry of every tenth of a second, the
route on a map, warnings and impacts on the seek bar, and an overview of the
drives and events of a whole card. It never writes to the card.
.
tavro-export writes the same evidence exports from the command line: clips
without re-encoding, snapshots, GPX tracks, CSV tables and the card index.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-nanum")
set(CPACK_STRIP_FILES ON)
include(CPack)
