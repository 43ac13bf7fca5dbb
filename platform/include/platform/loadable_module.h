#pragma once
// Shared libraries loaded while the process runs (a host's LoadLibrary and
// FreeLibrary, dlopen and dlclose), and keeping a library loaded once it has
// started a thread of its own: a library unloaded under its running thread,
// or whose exit work runs as it is unloaded, takes the host down with it.
//
// Any thread.
namespace platform {

using ModuleHandle = void*;

// Loads the shared library at path, or takes one more load of it when it is
// loaded already (Windows: LoadLibraryA; POSIX: dlopen with RTLD_NOW and
// RTLD_LOCAL). Null when it cannot be loaded.
ModuleHandle loadModule(const char* path);

// The address of the library's exported symbol of that name (GetProcAddress,
// dlsym); null when it has none.
void* moduleSymbol(ModuleHandle module, const char* name);

// Gives one load back (FreeLibrary, dlclose): the system unloads the library
// when no load is left, unless it is pinned. False on failure; null is ignored.
bool unloadModule(ModuleHandle module);

// Pins the library (or program) that holds address: from now on it stays
// loaded until the process ends, whatever unloads follow, and its exit work
// runs as the process exits (Windows: GetModuleHandleExA with
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS and GET_MODULE_HANDLE_EX_FLAG_PIN;
// POSIX: the library opened again with RTLD_NOLOAD and RTLD_NODELETE). A
// program's main executable is never unloaded anyway. False when the
// address lies in no module or the pin fails.
bool pinModuleOf(const void* address);

}  // namespace platform
