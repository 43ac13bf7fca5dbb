#include "platform/loadable_module.h"

#include <windows.h>

namespace platform {

ModuleHandle loadModule(const char* path) { return path ? static_cast<ModuleHandle>(LoadLibraryA(path)) : nullptr; }

void* moduleSymbol(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool unloadModule(ModuleHandle module) { return !module || FreeLibrary(static_cast<HMODULE>(module)) != 0; }

bool pinModuleOf(const void* address) {
  HMODULE module = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            static_cast<LPCSTR>(address), &module) != 0;
}

}  // namespace platform
