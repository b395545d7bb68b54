# yorl32.exe, with mingw-w64 for 32-bit x86.
set(MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
