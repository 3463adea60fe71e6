# Installed layout under the prefix P:
#   P/bin/tavro-viewer
#   P/bin/tavro-export                                  the evidence exporter (command line)
#   P/share/tavro-viewer/html/…                        map pages with Leaflet (resources/html)
#   P/share/applications/tavro-viewer.desktop          menu entry, opens .mp4 and .avi files (%F)
#   P/share/icons/hicolor/<N>x<N>/apps/tavro-viewer.png  the program icon, N = 16 … 512
#   P/share/icons/hicolor/scalable/apps/tavro-viewer.svg
#   P/share/metainfo/com.tavro.viewer.metainfo.xml     what software centres show
#   P/share/man/man1/tavro-viewer.1.gz, tavro-export.1.gz
#   P/share/doc/tavro-viewer/copyright, changelog.gz
# Artwork and strings are embedded in the executable. Config.ini and log.txt live in the
# working directory the viewer is started in, never under the prefix.
include(GNUInstallDirs)

# The release the manual pages, the desktop metadata and the package changelog name.
set(TAVRO_RELEASE_DATE 2026-12-13)
execute_process(COMMAND date -u -R -d "${TAVRO_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE TAVRO_RELEASE_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)

set(doc_dir ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/com.tavro.viewer.metainfo.xml.in
  ${doc_dir}/com.tavro.viewer.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${doc_dir}/changelog @ONLY)
# The manual pages as installed (tests/install lints them).
set(TAVRO_MAN_PAGES ${doc_dir}/tavro-viewer.1 ${doc_dir}/tavro-export.1)
foreach(page ${TAVRO_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  configure_file(${PROJECT_SOURCE_DIR}/doc/${name} ${page} @ONLY)
endforeach()

# Manual pages and the changelog are installed compressed, without a time stamp in the
# gzip header, so the same sources give the same package.
set(compressed)
foreach(file ${TAVRO_MAN_PAGES} ${doc_dir}/changelog)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND gzip -9nkf ${file}
    DEPENDS ${file}
    VERBATIM)
  list(APPEND compressed ${file}.gz)
endforeach()
add_custom_target(tavro_docs ALL DEPENDS ${compressed})

if(TARGET tavro-viewer)
  install(TARGETS tavro-viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/tavro-viewer.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The icon theme's files are drawn with the rest of the artwork when tavro_resources builds.
  install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/artwork/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  install(FILES ${doc_dir}/com.tavro.viewer.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${doc_dir}/tavro-viewer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET tavro-export)
  install(TARGETS tavro-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${doc_dir}/tavro-export.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${doc_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(cmake/Package.cmake)
