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
    # The Windows package is a folder staged by scripts/package-windows.sh (the program with the
    # DLLs it loads, Qt's plug-ins and translations, ffmpeg and fonts), which the script zips;
    # CPack's NSIS generator makes an installer of the same folder, named at packing time by
    # the environment variable VT_WINDOWS_STAGE. `cmake --install` puts the programs and their
    # resource folders in one folder, the start of such a stage on Windows. The layout below
    # is Debian's.
    install(TARGETS video_timestamp_add timestamp_job RUNTIME DESTINATION .)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION .)
    set(CPACK_GENERATOR NSIS64)
    set(CPACK_PACKAGE_NAME video_timestamp_add)
    set(CPACK_PACKAGE_VENDOR veltaro)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_FILE_NAME "video_timestamp_add-${PROJECT_VERSION}-win64-setup")
    set(CPACK_PACKAGE_INSTALL_DIRECTORY "岚栖映记")
    set(CPACK_PACKAGE_EXECUTABLES video_timestamp_add "岚栖映记")
    set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    # Add/Remove Programs shows the program file's own icon; the installer and uninstaller
    # show the same picture (cmake/AppIcon.cmake).
    set(CPACK_NSIS_INSTALLED_ICON_NAME video_timestamp_add.exe)
    set(CPACK_NSIS_MUI_ICON ${VT_ICON_ICO})
    set(CPACK_NSIS_MUI_UNIICON ${VT_ICON_ICO})
    set(CPACK_NSIS_DISPLAY_NAME "岚栖映记 ${PROJECT_VERSION}")
    set(CPACK_NSIS_PACKAGE_NAME "岚栖映记")
    set(CPACK_NSIS_URL_INFO_ABOUT https://veltaro.com)
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
    # CPack's script template has no Unicode line of its own; without it the Chinese names
    # would be written in the build machine's ANSI code page.
    set(CPACK_NSIS_COMPRESSOR "/SOLID lzma\n  Unicode true")
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/WindowsStage.cmake)
    include(CPack)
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
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/video-timestamp-add)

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
