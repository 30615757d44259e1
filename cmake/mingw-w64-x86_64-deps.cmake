# The MinGW-w64 cross toolchain for the program's libraries built for Windows
# (scripts/windows-deps.sh): the project's toolchain, but libraries, headers and CMake packages
# are searched only in the prefix the libraries are installed into (the environment variable
# VT_DEPS_PREFIX, which also reaches CMake's configure checks) and in the MinGW sysroot. The
# build machine's /usr must never serve a library: its libz.a or zlib.h would be taken for
# Windows ones.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

if(NOT DEFINED ENV{VT_DEPS_PREFIX})
    message(FATAL_ERROR "VT_DEPS_PREFIX (the prefix of the Windows libraries) is not set")
endif()
set(CMAKE_FIND_ROOT_PATH $ENV{VT_DEPS_PREFIX} /usr/${_vt_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
