# Installation (cmake --install BUILD --prefix DIR) and the Debian package (cpack -G DEB).
# Included at the end of the top-level CMakeLists.txt, when every program target exists.
include(GNUInstallDirs)

foreach(program quorel quorel-cli k415-sim)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
if(TARGET quorel)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/quorel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/quorel.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorel)
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorel RENAME README.simulator.md)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorel)
set(CPACK_PACKAGE_VENDOR "Quorel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "diagnostics and set-up tool for BiSS C encoders on a K415-7C interface")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quorel finds a K415-7C USB interface, identifies the BiSS C encoder behind it, reads its data sheet, "
    "shows position and status live, reads and writes its configuration, user memory and error map, runs "
    "self-calibration, records to CSV and runs diagnostics. The package holds the window (quorel), the "
    "command-line front end (quorel-cli, where built) and k415-sim, a simulator of the interface and its "
    "encoders on a pseudo-terminal.")
set(CPACK_PACKAGE_CONTACT "Quorel maintainers <quorel@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs load come from the built binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
