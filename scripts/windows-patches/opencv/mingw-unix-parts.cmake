# Project include for OpenCV built with MinGW-w64 (CMAKE_PROJECT_INCLUDE, read right after
# OpenCV's project()). OpenCV looks for pkg-config and pthreads only on Unix; on Windows it expects
# its own prebuilt FFmpeg DLL, downloaded at configure time, and the Visual C++ concurrency
# runtime. Here FFmpeg comes from the prefix through pkg-config (PKG_CONFIG_LIBDIR points there),
# and parallel loops run on the winpthreads of the posix-threads MinGW-w64.
find_package(PkgConfig REQUIRED)
set(HAVE_PTHREAD 1)
list(APPEND OPENCV_LINKER_LIBS pthread)
