# -*- Makefile -*-
# ACE's make settings of the 32-bit Windows build; scripts/win32-deps copies
# this file to include/makeinclude/platform_macros.GNU.

# A DLL with an import library, optimised, without debug checks.
shared_libs = 1
static_libs = 0
debug = 0
optimize = 1
# Inline functions in the headers, as config-win32-common.h assumes for users.
inline = 1
threads = 1

CROSS_COMPILE = i686-w64-mingw32-
include $(ACE_ROOT)/include/makeinclude/platform_mingw32.GNU

# platform_gnuwin32_common.GNU derives the plain compiler names from
# CROSS_COMPILE; the project builds with the posix thread model.
CC  = $(CROSS_COMPILE)gcc-posix
CXX = $(CROSS_COMPILE)g++-posix
