# SPDX-License-Identifier: MIT
# Included at the end of project() by the mingw toolchain: builds GoogleTest from the sources of
# Debian's googletest package, in its own binary folder, and makes find_package(GTest) take it.
set(QUORVEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
if(EXISTS ${QUORVEL_GTEST_SOURCE}/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    include(FetchContent)
    FetchContent_Declare(GTest SOURCE_DIR ${QUORVEL_GTEST_SOURCE} OVERRIDE_FIND_PACKAGE)
    FetchContent_MakeAvailable(GTest)
endif()
