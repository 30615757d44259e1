# The Windows version resource and application manifest of a program (packaging/windows/):
# product name, version and description in Explorer's file properties; per-monitor DPI
# awareness, long paths and the supported Windows versions in the manifest. Compiled by the
# toolchain's resource compiler (windres with MinGW-w64).
#   vt_windows_resources(<target> DESCRIPTION <text>)
function(vt_windows_resources target)
    if(NOT WIN32)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
    set(VT_RC_NAME ${target})
    set(VT_RC_FILE_NAME ${target}.exe)
    set(VT_RC_DESCRIPTION "${arg_DESCRIPTION}")
    set(_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
    foreach(_part IN ITEMS PATCH TWEAK)
        if("${PROJECT_VERSION_${_part}}" STREQUAL "")
            list(APPEND _parts 0)
        else()
            list(APPEND _parts ${PROJECT_VERSION_${_part}})
        endif()
    endforeach()
    list(JOIN _parts "," VT_RC_VERSION_COMMAS)
    list(JOIN _parts "." VT_RC_VERSION_DOTS)
    set(_dir ${CMAKE_BINARY_DIR}/windows-resources/${target})
    set(VT_RC_MANIFEST ${_dir}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${VT_RC_MANIFEST}
                   @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${_dir}/${target}.rc
                   @ONLY)
    target_sources(${target} PRIVATE ${_dir}/${target}.rc)
    set_property(SOURCE ${_dir}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS ${VT_RC_MANIFEST})
endfunction()
