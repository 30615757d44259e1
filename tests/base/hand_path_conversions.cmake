# Fails when the program's code converts a path to or from text by hand instead of through
# path_from_utf8 / path_to_utf8 (base/paths.hpp). std::filesystem::path's string() and
# generic_string() use the ANSI code page on Windows, and a path made from a std::string reads it
# in that code page too, so a Chinese name turns into question marks or into a file that is not
# there. Looked for, outside base/paths.*:
#   .string()  .generic_string()  .u8string()  .generic_u8string()  std::filesystem::u8path
#   a path made from toStdString() or toLocal8Bit() (QString's UTF-8 and ANSI bytes)
#   QFile::encodeName / decodeName (the local 8-bit encoding)
#   cmake -DSOURCE_DIR=<clone> -P hand_path_conversions.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The folders the program and its runner are built from.
set(folders app base export ffmpeg media notice process render settings text tools video)
set(patterns
    "\\.(generic_)?(u8)?string\\(\\)"
    "u8path\\("
    "path\\([^;]*\\.(toStdString|toLocal8Bit)\\(\\)"
    "QFile::(en|de)codeName")

set(found "")
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.hpp")
    foreach(source IN LISTS sources)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        if(name MATCHES "^base/paths\\.(cpp|hpp)$")
            continue()
        endif()
        file(STRINGS "${source}" lines)
        set(number 0)
        foreach(line IN LISTS lines)
            math(EXPR number "${number} + 1")
            # Comments may name the calls they warn about.
            string(REGEX REPLACE "//.*$" "" code "${line}")
            foreach(pattern IN LISTS patterns)
                if(code MATCHES "${pattern}")
                    string(STRIP "${line}" shown)
                    string(APPEND found "  ${name}:${number}: ${shown}\n")
                    break()
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

if(found)
    message(FATAL_ERROR "Paths converted by hand; use path_from_utf8 / path_to_utf8 "
                        "(base/paths.hpp), or to_path / to_qstring (app/qt_paths.hpp):\n${found}")
endif()
message(STATUS "No hand conversion of a path outside base/paths.")
