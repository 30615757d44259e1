# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (the "posix" thread model, so
# std::thread and std::mutex work). The core alone (scripts/test-windows.sh):
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVT_CORE_ONLY=ON \
#         -DCMAKE_PREFIX_PATH="<FreeType, GoogleTest and nlohmann_json for Windows>"
# The whole program (scripts/package-windows.sh) is built with mingw-w64-x86_64-deps.cmake, which
# includes this file, against the libraries of scripts/windows-deps.sh, with the compiler's
# run-time DLLs those libraries use too:
#   VT_DEPS_PREFIX=<prefix> cmake -S . -B build-windows-program -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64-deps.cmake -DVT_MINGW_STATIC_RUNTIME=OFF \
#         -DCMAKE_PREFIX_PATH=<prefix> -DQT_HOST_PATH=/usr
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vt_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vt_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vt_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_vt_mingw}-windres)

# Programs run on the build machine. Libraries and packages are searched first in the prefixes
# given in CMAKE_PREFIX_PATH (FreeType and GoogleTest built for Windows, a copy of the header-only
# nlohmann_json package), then in the MinGW sysroot. The build machine's own /usr/include must
# never reach the compiler: its C library headers are not MinGW's.
set(CMAKE_FIND_ROOT_PATH /usr/${_vt_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The core's test programs run under Wine without the compiler's runtime DLLs beside them. The
# whole program shares one C++ run-time DLL with Qt and OpenCV instead (OFF).
if(NOT DEFINED VT_MINGW_STATIC_RUNTIME OR VT_MINGW_STATIC_RUNTIME)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()
