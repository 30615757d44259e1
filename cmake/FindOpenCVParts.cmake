# Finds the three OpenCV modules the program uses (core, imgproc, videoio) from Debian's
# per-module -dev packages, which ship headers and libraries but no CMake package file, or from
# an OpenCV built for Windows, whose libraries carry the version in their names
# (libopencv_core460.dll.a). Defines the imported targets OpenCV::core, OpenCV::imgproc and
# OpenCV::videoio.
find_path(OpenCVParts_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
find_path(OpenCVParts_CONFIG_INCLUDE_DIR opencv2/cvconfig.h
          PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/opencv4 PATH_SUFFIXES opencv4)
set(_ocv_suffix "")
if(WIN32 AND OpenCVParts_INCLUDE_DIR
   AND EXISTS ${OpenCVParts_INCLUDE_DIR}/opencv2/core/version.hpp)
    file(STRINGS ${OpenCVParts_INCLUDE_DIR}/opencv2/core/version.hpp _ocv_version_lines
         REGEX "^#define CV_VERSION_(MAJOR|MINOR|REVISION) +[0-9]+")
    foreach(_part MAJOR MINOR REVISION)
        string(REGEX REPLACE ".*CV_VERSION_${_part} +([0-9]+).*" "\\1" _n
               "${_ocv_version_lines}")
        string(APPEND _ocv_suffix ${_n})
    endforeach()
endif()
set(_ocv_found_all TRUE)
foreach(_m core imgproc videoio)
    find_library(OpenCVParts_${_m}_LIBRARY NAMES opencv_${_m} opencv_${_m}${_ocv_suffix})
    if(NOT OpenCVParts_${_m}_LIBRARY)
        set(_ocv_found_all FALSE)
    endif()
endforeach()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVParts REQUIRED_VARS OpenCVParts_INCLUDE_DIR
    OpenCVParts_core_LIBRARY OpenCVParts_imgproc_LIBRARY OpenCVParts_videoio_LIBRARY)
if(OpenCVParts_FOUND)
    foreach(_m core imgproc videoio)
        if(NOT TARGET OpenCV::${_m})
            add_library(OpenCV::${_m} UNKNOWN IMPORTED)
            set_target_properties(OpenCV::${_m} PROPERTIES
                IMPORTED_LOCATION ${OpenCVParts_${_m}_LIBRARY})
            target_include_directories(OpenCV::${_m} SYSTEM INTERFACE ${OpenCVParts_INCLUDE_DIR})
            if(OpenCVParts_CONFIG_INCLUDE_DIR)
                target_include_directories(OpenCV::${_m} SYSTEM INTERFACE
                                           ${OpenCVParts_CONFIG_INCLUDE_DIR})
            endif()
        endif()
    endforeach()
    set_property(TARGET OpenCV::imgproc APPEND PROPERTY INTERFACE_LINK_LIBRARIES OpenCV::core)
    set_property(TARGET OpenCV::videoio APPEND PROPERTY INTERFACE_LINK_LIBRARIES OpenCV::imgproc)
endif()
