// Loads one Halvane.dll and looks its factory up, in a process of its own so
// that no module loaded before can stand in for a missing one.
//   halvane_loader PATH\Halvane.dll
// Exit code: 0 when it loaded and offers createHalvane under its C++ name
// (and no plain C name), else the loader's error (GetLastError), or 1.
#include <windows.h>

int main(int argc, char* argv[]) {
  if (argc != 2) return 1;
  HMODULE library = LoadLibraryExA(argv[1], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) {
    DWORD error = GetLastError();
    return error ? static_cast<int>(error) : 1;
  }
  bool exported = GetProcAddress(library, "_Z13createHalvaneP13HalvaneNotify") != nullptr &&
                  GetProcAddress(library, "createHalvane") == nullptr;
  return exported ? 0 : 1;
}
