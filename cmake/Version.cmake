# SPDX-License-Identifier: MIT
# The one version: project(VERSION) reaches the programs through a generated header (target
# quorvel_version), and the man pages and the AppStream metainfo through configure_file.
# QUORVEL_RELEASE_DATE is the day that version was released, in ISO form.
set(QUORVEL_VERSION_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${QUORVEL_VERSION_DIR}/version.h @ONLY)
add_library(quorvel_version INTERFACE)
target_include_directories(quorvel_version INTERFACE ${QUORVEL_VERSION_DIR})

if(BUILD_TESTING AND EXISTS ${CMAKE_SOURCE_DIR}/debian/changelog)
    add_test(NAME version_matches_changelog
             COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION}
                     -DCHANGELOG=${CMAKE_SOURCE_DIR}/debian/changelog
                     -P ${CMAKE_CURRENT_LIST_DIR}/CheckVersion.cmake)
endif()
