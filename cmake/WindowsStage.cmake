# Read by cpack at packing time: the staged Windows package folder is the installer's content.
if(NOT DEFINED ENV{VT_WINDOWS_STAGE})
    message(FATAL_ERROR "VT_WINDOWS_STAGE (the staged package folder) is not set")
endif()
set(CPACK_INSTALLED_DIRECTORIES "$ENV{VT_WINDOWS_STAGE};.")
set(CPACK_INSTALL_CMAKE_PROJECTS "")
