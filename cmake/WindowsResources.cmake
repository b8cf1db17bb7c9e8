# SPDX-License-Identifier: MIT
# quorvel_windows_resources(TARGET DESCRIPTION [WINDOW]): gives a Windows program the icon, an
# application manifest (long-path aware, run as invoker) and a version resource, all from
# project(VERSION). WINDOW adds what a window program needs on top: the themed common controls
# (version 6) and per-monitor DPI awareness. Does nothing outside Windows.
set(QUORVEL_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows)
if(WIN32)
    enable_language(RC)
endif()

function(quorvel_windows_resources target description)
    if(NOT WIN32)
        return()
    endif()
    get_target_property(QUORVEL_RES_NAME ${target} OUTPUT_NAME)
    if(NOT QUORVEL_RES_NAME)
        set(QUORVEL_RES_NAME ${target})
    endif()
    set(QUORVEL_RES_DESCRIPTION "${description}")
    # Four numbers, as the version resource and the manifest want them: 1.1 is 1.1.0.0.
    set(numbers)
    foreach(part MAJOR MINOR PATCH TWEAK)
        if("${PROJECT_VERSION_${part}}" STREQUAL "")
            list(APPEND numbers 0)
        else()
            list(APPEND numbers ${PROJECT_VERSION_${part}})
        endif()
    endforeach()
    list(JOIN numbers "," QUORVEL_RES_VERSION_COMMAS)
    list(JOIN numbers "." QUORVEL_RES_VERSION4)

    set(QUORVEL_RES_WINDOW_SETTINGS "")
    set(QUORVEL_RES_WINDOW_DEPENDENCY "")
    if("WINDOW" IN_LIST ARGN)
        # Drawn sharp at any scale, per monitor; true/pm is that for systems before 1607.
        set(ws2005 "http://schemas.microsoft.com/SMI/2005/WindowsSettings")
        set(ws2016 "http://schemas.microsoft.com/SMI/2016/WindowsSettings")
        string(CONCAT QUORVEL_RES_WINDOW_SETTINGS
            "      <dpiAware xmlns=\"${ws2005}\">true/pm</dpiAware>\n"
            "      <dpiAwareness xmlns=\"${ws2016}\">PerMonitorV2, PerMonitor</dpiAwareness>\n")
        # The themed common controls.
        string(CONCAT QUORVEL_RES_WINDOW_DEPENDENCY
            "  <dependency>\n"
            "    <dependentAssembly>\n"
            "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\"\n"
            "                        version=\"6.0.0.0\" processorArchitecture=\"*\"\n"
            "                        publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\n"
            "    </dependentAssembly>\n"
            "  </dependency>\n")
    endif()

    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
    set(QUORVEL_RES_ICON ${QUORVEL_WINDOWS_DIR}/quorvel.ico)
    set(QUORVEL_RES_MANIFEST ${dir}/${QUORVEL_RES_NAME}.manifest)
    configure_file(${QUORVEL_WINDOWS_DIR}/quorvel.manifest.in ${QUORVEL_RES_MANIFEST} @ONLY)
    configure_file(${QUORVEL_WINDOWS_DIR}/quorvel.rc.in ${dir}/${QUORVEL_RES_NAME}.rc @ONLY)
    target_sources(${target} PRIVATE ${dir}/${QUORVEL_RES_NAME}.rc)
    # windres reads the icon and the manifest; a change to either rebuilds the resources.
    set_source_files_properties(${dir}/${QUORVEL_RES_NAME}.rc PROPERTIES
        OBJECT_DEPENDS "${QUORVEL_RES_ICON};${QUORVEL_RES_MANIFEST}")
endfunction()
