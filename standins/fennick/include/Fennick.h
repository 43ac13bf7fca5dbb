#pragma once
// Trace library interface: the three functions a module imports, under their
// plain undecorated names.
//
// Levels: 2 error, 3 warning, 4 information, 5 debug, 6 detail (a lower
// number is more severe). Formats use printf conversions; "%@" prints an
// address (a pointer argument). Every function may be called from any
// thread at any time, configuration included.

#if defined(_WIN32)
#  if defined(FENNICK_BUILD)
#    define FENNICK_API __declspec(dllexport)
#  else
#    define FENNICK_API __declspec(dllimport)
#  endif
#else
#  define FENNICK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Configures the library from a log4cplus properties file and makes
// moduleName the logger that trace() writes to. Without a readable file a
// default applies: warnings and errors to standard error. Returns 0 when the
// file was read, -1 when the default was applied. May be called again.
FENNICK_API int logModuleInitByConfigFile(const char* configFile, const char* moduleName);

// Writes one line at the given level to the current module's logger.
FENNICK_API int trace(int level, const char* format, ...);

// Writes message at level, prefixed with "[tag] " when tag is given. This is
// the entry point handed to other libraries that trace through this one.
FENNICK_API void trace_fun(unsigned int level, const char* tag, char* message);

#ifdef __cplusplus
}
#endif
