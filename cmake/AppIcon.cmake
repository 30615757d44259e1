# The program's icon: packaging/video_timestamp_add.svg drawn as PNG in the usual sizes at build
# time, so the SVG stays the one source. The PNGs are built into the program (window icon) and
# installed by the package. Sets VT_ICON_DIR, VT_ICON_SIZES, VT_ICON_PNGS and VT_ICON_SVG, and
# the target app_icons. For Windows the PNGs are also packed into one .ico, which the program
# file carries as its icon resource (Explorer, the taskbar and shortcuts show it): VT_ICON_RC is
# the resource script to add to the program's sources.

set(VT_ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/video_timestamp_add.svg)
set(VT_ICON_SIZES 16 24 32 48 64 128 256)
set(VT_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(VT_ICON_PNGS)
foreach(_size IN LISTS VT_ICON_SIZES)
    set(_dir ${VT_ICON_DIR}/${_size}x${_size})
    set(_png ${_dir}/video_timestamp_add.png)
    add_custom_command(OUTPUT ${_png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
        COMMAND ${RSVG_CONVERT} --width=${_size} --height=${_size} --output=${_png} ${VT_ICON_SVG}
        DEPENDS ${VT_ICON_SVG}
        COMMENT "Drawing the ${_size}x${_size} icon")
    list(APPEND VT_ICON_PNGS ${_png})
endforeach()

if(WIN32)
    # ImageMagick packs the drawn sizes as they are, one picture each: `magick` where it is
    # ImageMagick 7 (on Windows, whose own convert.exe converts file systems), else `convert`.
    find_program(MAGICK_CONVERT NAMES magick convert REQUIRED)
    set(VT_ICON_ICO ${VT_ICON_DIR}/video_timestamp_add.ico)
    add_custom_command(OUTPUT ${VT_ICON_ICO}
        COMMAND ${MAGICK_CONVERT} ${VT_ICON_PNGS} ${VT_ICON_ICO}
        DEPENDS ${VT_ICON_PNGS}
        COMMENT "Packing the icon for Windows")
    set(VT_ICON_RC ${VT_ICON_DIR}/video_timestamp_add.rc)
    file(WRITE ${VT_ICON_RC} "1 ICON \"${VT_ICON_ICO}\"\n")
endif()
add_custom_target(app_icons ALL DEPENDS ${VT_ICON_PNGS} ${VT_ICON_ICO})
