# yorl64.exe and the tools, with mingw-w64 for x86-64.
set(MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
