// ACE configuration of the 32-bit Windows build (MinGW-w64, i686).
// scripts/win32-deps copies this file to ace/config.h before building ACE, and
// ACE installs it with its headers, so every user of the cross-built ACE sees
// the same settings as the library was compiled with.
#ifndef ACE_CONFIG_H
#define ACE_CONFIG_H

#include "ace/config-win32.h"

#endif /* ACE_CONFIG_H */
