# The program's icon: packaging/video_timestamp_add.svg drawn as PNG in the usual sizes at build
# time, so the SVG stays the one source. The PNGs are built into the program (window icon) and
# installed by the package. Sets VT_ICON_DIR, VT_ICON_SIZES, VT_ICON_PNGS and VT_ICON_SVG, and
# the target app_icons.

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
add_custom_target(app_icons ALL DEPENDS ${VT_ICON_PNGS})
