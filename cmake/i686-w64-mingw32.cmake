# Cross build for 32-bit Windows with MinGW-w64 (posix thread model, so that
# std::thread and std::mutex are available to the stand-ins and tests).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(HALV_MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${HALV_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${HALV_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${HALV_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${HALV_MINGW_PREFIX})
# Dependencies cross-built for this target (ACE, log4cplus, GoogleTest) live
# in a cache outside the checkout; scripts/win32-deps prepares it.
if(NOT DEFINED HALV_WIN32_DEPS)
  if(DEFINED ENV{HALV_WIN32_DEPS})
    set(HALV_WIN32_DEPS $ENV{HALV_WIN32_DEPS})
  else()
    set(HALV_WIN32_DEPS /var/cache/halvane/win32)
  endif()
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${HALV_WIN32_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the cross-built packages, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${HALV_WIN32_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Test programs run under Wine.
find_program(HALV_WINE NAMES wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HALV_WINE})
