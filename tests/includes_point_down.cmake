# Fails when the code of one of the program's folders includes a header of a folder it does not
# stand on (cmake/Layers.cmake): a lower folder including a higher one, or two folders side by
# side including each other. Every "#include "folder/..."" line of every source is looked at,
# the ones inside preprocessor branches included.
#   cmake -DSOURCE_DIR=<clone> -P includes_point_down.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
include(${SOURCE_DIR}/cmake/Layers.cmake)

set(found "")
set(looked 0)
foreach(folder IN LISTS VT_LAYERS)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.hpp"
         "${SOURCE_DIR}/${folder}/*.h")
    foreach(source IN LISTS sources)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            math(EXPR looked "${looked} + 1")
            if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/")
                continue()  # a header beside the file, or a library's own
            endif()
            set(used "${CMAKE_MATCH_1}")
            if(used STREQUAL folder OR used IN_LIST VT_LAYER_USES_${folder})
                continue()
            endif()
            string(STRIP "${line}" shown)
            string(APPEND found "  ${name}: ${shown}\n")
        endforeach()
    endforeach()
endforeach()

if(looked EQUAL 0)
    message(FATAL_ERROR "No include found under ${SOURCE_DIR}: the folders have moved?")
endif()
if(found)
    message(FATAL_ERROR "Includes of a folder this one does not stand on (cmake/Layers.cmake):\n"
                        "${found}")
endif()
message(STATUS "${looked} includes, every one of a folder below or of the folder itself.")
