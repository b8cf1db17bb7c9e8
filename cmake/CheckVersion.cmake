# SPDX-License-Identifier: MIT
# Fails when debian/changelog's newest entry is not project()'s version, so the package can
# never carry a version other than the one the programs print.
#   cmake -DVERSION=1.1 -DCHANGELOG=debian/changelog -P cmake/CheckVersion.cmake
file(STRINGS ${CHANGELOG} firstLine LIMIT_COUNT 1)
if(NOT firstLine MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
    message(FATAL_ERROR "${CHANGELOG}: the first line names no version: ${firstLine}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${CHANGELOG} is at ${CMAKE_MATCH_1} but project() is at ${VERSION}: "
                        "add a changelog entry (dch -v ${VERSION})")
endif()
message(STATUS "debian/changelog and project() agree on ${VERSION}")
