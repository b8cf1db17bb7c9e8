# Installation into the usual places (GNUInstallDirs) and the Debian package (CPack).
include(GNUInstallDirs)

set(QUORVEL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)

if(NOT WIN32)
    # Man pages go in gzipped, as Debian keeps them; -n keeps the package reproducible.
    find_program(QUORVEL_GZIP gzip REQUIRED)
    set(manPages)
    foreach(page quorvel.1 quorvel-report.1)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
            COMMAND ${QUORVEL_GZIP} -9cn ${QUORVEL_PACKAGING_DIR}/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
            DEPENDS ${QUORVEL_PACKAGING_DIR}/man/${page}
            VERBATIM)
        list(APPEND manPages ${CMAKE_BINARY_DIR}/man/${page}.gz)
    endforeach()
    add_custom_target(quorvel_man ALL DEPENDS ${manPages})
    install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${QUORVEL_PACKAGING_DIR}/completion/quorvel-report
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# The window program, its desktop entry and its icons.
if(TARGET quorvel)
    install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET quorvel AND NOT WIN32)
    install(FILES ${QUORVEL_PACKAGING_DIR}/quorvel.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${QUORVEL_PACKAGING_DIR}/icons/quorvel.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size 16 22 24 32 48 64 128 256)
        install(FILES ${QUORVEL_PACKAGING_DIR}/icons/hicolor/quorvel-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME quorvel.png)
    endforeach()
endif()

set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_CONTACT "Quorvel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Compare two or more files byte by byte")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvel compares two or more files offset against offset and lists every offset at which\n"
    "they differ: quorvel in a Qt window, quorvel-report for scripts, with a plain-text report.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps turns the programs' libraries into Depends on runtime packages (libqt6widgets6
# and so on, never the -dev ones).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# The window was laid out for a narrow sans; without it Qt falls back to a wider one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
include(CPack)
