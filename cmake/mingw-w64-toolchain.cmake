# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# QUARVEL_WINDOWS_QT names the unpacked Qt for Windows (qt6.4.2-mingw64);
# scripts/windows-test passes it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT QUARVEL_WINDOWS_QT AND DEFINED ENV{QUARVEL_WINDOWS_QT})
  set(QUARVEL_WINDOWS_QT "$ENV{QUARVEL_WINDOWS_QT}")
endif()
# try_compile projects see this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUARVEL_WINDOWS_QT)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${QUARVEL_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
