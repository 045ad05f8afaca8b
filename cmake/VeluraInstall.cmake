# cmake --install: both programs, the desktop entry, the icon and the MIME types of the model
# files they open, under the prefix in the folders where desktops look for them.
include(GNUInstallDirs)

install(TARGETS velura velura-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The Qt GUI module goes beside the programs, where they look for it.
install(TARGETS velura_qtgui LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${PROJECT_SOURCE_DIR}/desktop/velura.desktop.in ${PROJECT_BINARY_DIR}/desktop/velura.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/desktop/velura.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/velura.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/velura-models.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# The MIME cache is rebuilt where the files land, when the tool is there and nothing stages
# the install elsewhere (a package build runs it on the target system instead).
install(CODE [[
  find_program(_velura_update_mime update-mime-database)
  if(_velura_update_mime AND "$ENV{DESTDIR}" STREQUAL "")
    execute_process(COMMAND ${_velura_update_mime} "${CMAKE_INSTALL_PREFIX}/share/mime"
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
]])
