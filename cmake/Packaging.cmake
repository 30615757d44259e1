# Installation layout and the Debian package built by CPack (scripts/package.sh).
#
#   /usr/lib/video_timestamp_add/        the program with its resource folders fonts/ and ffmpeg/,
#                                        which it searches beside itself
#   /usr/bin/video_timestamp_add         a link to the program
#   /usr/share/applications/             the menu launcher
#   /usr/share/icons/hicolor/*/apps/     the icon, as SVG and as PNG in the usual sizes

# The version the package scripts name their files with.
file(WRITE ${CMAKE_BINARY_DIR}/project_version.txt "${PROJECT_VERSION}\n")
if(WIN32)
    # The Windows package is a zip of the program with the DLLs it loads, made by
    # scripts/package-windows.sh; the layout below is Debian's.
    return()
endif()

set(VT_PROGRAM video_timestamp_add)
set(VT_PROGRAM_DIR lib/${VT_PROGRAM})

foreach(_size IN LISTS VT_ICON_SIZES)
    install(FILES ${VT_ICON_DIR}/${_size}x${_size}/${VT_PROGRAM}.png
            DESTINATION share/icons/hicolor/${_size}x${_size}/apps)
endforeach()

install(TARGETS ${VT_PROGRAM} RUNTIME DESTINATION ${VT_PROGRAM_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${VT_PROGRAM_DIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${VT_PROGRAM_DIR}/${VT_PROGRAM} ${CMAKE_BINARY_DIR}/packaging/${VT_PROGRAM}
     SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VT_PROGRAM} DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${VT_PROGRAM}.desktop DESTINATION share/applications)
install(FILES ${VT_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/video-timestamp-add)

# Packaging builds what it installs itself (scripts/package.sh), so `cpack` need not rebuild
# the tests and benchmarks first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME video-timestamp-add)
set(CPACK_PACKAGE_VENDOR veltaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "岚栖映记: stamps a running date and time caption into a video")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program (Simplified Chinese interface) that burns a running date and time caption into the frames of a video, or adds it as a soft subtitle track to a Matroska file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Veltaro <support@veltaro.com>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://veltaro.com)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The shared libraries (Qt, OpenCV, FreeType, fontconfig) are found by dpkg-shlibdeps; the
# rest is used at run time without being linked: FFmpeg is started as a program, Qt needs its
# platform plugins and its Chinese translations, and the caption's default font is Noto CJK.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "ffmpeg, fontconfig, fonts-noto-cjk, qt6-qpa-plugins, qt6-translations-l10n")
include(CPack)
