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
# Example test plans of the production station, to copy and adapt.
file(GLOB example_plans ${PROJECT_SOURCE_DIR}/plans/*.toml)
install(FILES ${example_plans} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorel/examples/plans)

# The copyright, the changelog and a manual page for each program, the last two compressed as Debian
# keeps them (gzip -9n: no name or time inside, so two builds give the same files).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorel)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME quorel)
set(quorel_documents ${PROJECT_BINARY_DIR}/packaging)
function(quorel_compressed source name)
    add_custom_command(OUTPUT ${quorel_documents}/${name}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${source} ${quorel_documents}/${name}
                       COMMAND gzip -9nf ${quorel_documents}/${name}
                       DEPENDS ${source} VERBATIM)
endfunction()
quorel_compressed(${CMAKE_CURRENT_LIST_DIR}/changelog changelog.Debian)
set(quorel_compressed_files ${quorel_documents}/changelog.Debian.gz)
install(FILES ${quorel_documents}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorel)
# Each program's manual page: quorel-cli's is made from its --help by help2man (a sanitized or
# cross-compiled program is not run for it), the others are written by hand.
set(quorel_pages)
foreach(program quorel k415-sim)
    if(TARGET ${program})
        list(APPEND quorel_pages ${program} ${CMAKE_CURRENT_LIST_DIR}/man/${program}.1)
    endif()
endforeach()
find_program(HELP2MAN help2man)
if(TARGET quorel-cli AND HELP2MAN AND NOT (QUOREL_SANITIZE OR QUOREL_FUZZ OR CMAKE_CROSSCOMPILING))
    add_custom_command(OUTPUT ${quorel_documents}/man/quorel-cli.1
                       COMMAND ${HELP2MAN} --no-info --section=1 --source=Dravik
                               "--name=command-line diagnostics of BiSS C encoders on a K415-7C interface"
                               --output=${quorel_documents}/man/quorel-cli.1 $<TARGET_FILE:quorel-cli>
                       DEPENDS quorel-cli VERBATIM)
    file(MAKE_DIRECTORY ${quorel_documents}/man)
    list(APPEND quorel_pages quorel-cli ${quorel_documents}/man/quorel-cli.1)
elseif(TARGET quorel-cli)
    message(STATUS "quorel-cli gets no manual page in this build: it needs help2man and a program it can run")
endif()
while(quorel_pages)
    list(POP_FRONT quorel_pages program page)
    quorel_compressed(${page} ${program}.1)
    list(APPEND quorel_compressed_files ${quorel_documents}/${program}.1.gz)
    install(FILES ${quorel_documents}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endwhile()
add_custom_target(quorel_documents ALL DEPENDS ${quorel_compressed_files})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorel)
set(CPACK_PACKAGE_VENDOR "Dravik")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package's own revision: its changelog (packaging/changelog) starts with VERSION-RELEASE.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "diagnostics and set-up tool for BiSS C encoders on a K415-7C interface")
# Lines of the long description stay under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quorel finds a K415-7C USB interface, identifies the BiSS C encoder behind\n"
    "it, reads its data sheet, shows position and status live, reads and writes\n"
    "its configuration, user memory and error map, runs self-calibration,\n"
    "records to CSV and runs diagnostics.\n"
    "The package holds the window (quorel), the command-line front end\n"
    "(quorel-cli, where built) and k415-sim, a simulator of the interface and\n"
    "its encoders on a pseudo-terminal.")
set(CPACK_PACKAGE_CONTACT "Dravik <quorel@dravik.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs load come from the built binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The faces the window is drawn with (ui/WindowFonts.cpp loads them from their files).
if(TARGET quorel)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
