# Fails when a C++ file of the project differs from the style of the root's .clang-format, and
# names the files (clang-format -i FILE mends them). Every folder of sources is searched; the
# build folders are not.
#   cmake -DSOURCE_DIR=<clone> -DCLANG_FORMAT=<program> -P format_check.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR OR NOT CLANG_FORMAT)
    message(FATAL_ERROR "SOURCE_DIR and CLANG_FORMAT must be set")
endif()

set(folders app base bench export ffmpeg fuzz media notice process render settings tests text
            tools video)
set(sources "")
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.hpp"
         "${SOURCE_DIR}/${folder}/*.h")
    list(APPEND sources ${found})
endforeach()
list(LENGTH sources count)
if(count EQUAL 0)
    message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()

# One run over every file: its complaints name each file and line that differs.
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror --style=file ${sources}
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE complaints)
if(NOT status EQUAL 0)
    string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: (error|warning)" lines "${complaints}")
    set(differ "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE ":[0-9]+:[0-9]+: (error|warning)$" "" file "${line}")
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
        list(APPEND differ "${name}")
    endforeach()
    list(REMOVE_DUPLICATES differ)
    if(NOT differ)
        message(FATAL_ERROR "clang-format failed:\n${complaints}")
    endif()
    list(JOIN differ "\n  " shown)
    message(FATAL_ERROR "These files differ from .clang-format (clang-format -i mends them):\n  ${shown}")
endif()
message(STATUS "${count} files follow .clang-format")
