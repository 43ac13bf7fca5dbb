#include "platform/loadable_module.h"

#include <dlfcn.h>
#include <link.h>

namespace platform {

ModuleHandle loadModule(const char* path) { return path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* moduleSymbol(ModuleHandle module, const char* name) { return module && name ? dlsym(module, name) : nullptr; }

bool unloadModule(ModuleHandle module) { return !module || dlclose(module) == 0; }

bool pinModuleOf(const void* address) {
  Dl_info info{};
  link_map* module = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 || !module) return false;
  // The main executable (listed without a name) is never unloaded.
  if (!module->l_name || module->l_name[0] == '\0') return true;
  // The library is loaded, so this only takes one more load of it and marks
  // it never to be unloaded; the mark stays once that load is given back.
  void* again = dlopen(module->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  if (!again) return false;
  dlclose(again);
  return true;
}

}  // namespace platform
