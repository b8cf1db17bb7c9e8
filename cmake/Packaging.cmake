# SPDX-License-Identifier: MIT
# Installation into the usual places (GNUInstallDirs). The Debian package is built from these
# rules by debian/ (dpkg-buildpackage); there is no other way to make it.
include(GNUInstallDirs)

set(QUORVEL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(QUORVEL_APP_ID org.quorvel.quorvel)

if(NOT WIN32)
    # The man pages take the version and the release date from project(); they go in gzipped,
    # as Debian keeps them, and -n leaves no time stamp in them, so builds are reproducible.
    find_program(QUORVEL_GZIP gzip REQUIRED)
    set(manPages)
    foreach(page quorvel.1 quorvel-report.1)
        configure_file(${QUORVEL_PACKAGING_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page}
                       @ONLY)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
            COMMAND ${QUORVEL_GZIP} -9cn ${CMAKE_BINARY_DIR}/man/${page}
                    > ${CMAKE_BINARY_DIR}/man/${page}.gz
            DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
            VERBATIM)
        list(APPEND manPages ${CMAKE_BINARY_DIR}/man/${page}.gz)
    endforeach()
    add_custom_target(quorvel_man ALL DEPENDS ${manPages})
    install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${QUORVEL_PACKAGING_DIR}/completion/quorvel-report
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
    # The README with the pictures and the pages it links to, beside it as in the source, so
    # that its links hold where it is installed; and the example the man page names.
    set(docDir ${CMAKE_INSTALL_DATADIR}/doc/quorvel)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${docDir})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/inputs.md ${PROJECT_SOURCE_DIR}/docs/windows.md
                  ${PROJECT_SOURCE_DIR}/docs/building.md ${PROJECT_SOURCE_DIR}/docs/performance.md
                  ${PROJECT_SOURCE_DIR}/docs/architecture.md ${PROJECT_SOURCE_DIR}/docs/screenshot.png
                  ${PROJECT_SOURCE_DIR}/docs/map.png
                  ${PROJECT_SOURCE_DIR}/docs/screenshot-windows.png
            DESTINATION ${docDir}/docs)
    install(FILES ${PROJECT_SOURCE_DIR}/examples/split-regions.sh DESTINATION ${docDir}/examples)
endif()

# The window program, its desktop entry, its AppStream metainfo and its icons. The entry and
# the metainfo are named by the application's reverse-DNS id.
if(TARGET quorvel)
    install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET quorvel AND NOT WIN32)
    install(FILES ${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file(${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.metainfo.xml.in
                   ${CMAKE_BINARY_DIR}/${QUORVEL_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/${QUORVEL_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${QUORVEL_PACKAGING_DIR}/icons/quorvel.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size 16 22 24 32 48 64 128 256)
        install(FILES ${QUORVEL_PACKAGING_DIR}/icons/hicolor/quorvel-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME quorvel.png)
    endforeach()
endif()
