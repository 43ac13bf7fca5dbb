// Halvane.dll binds every import at load time: loaded from a folder that
// lacks ACE, Fennick or Quorrel, the load fails (the host learns of it as
// a failed LoadLibrary); with all of them there it loads and offers
// createHalvane under its C++ name. Each case copies build/out's DLLs into a
// folder of its own and has halvane_loader load them there, in a process of
// its own and with the search path cut down to the system folder, so that
// nothing else can supply the missing one.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

const char* const kDlls[] = {"Halvane.dll",        "Fennick.dll",       "Quorrel.dll",
                             "libACE.dll",         "liblog4cplus.dll",  "libstdc++-6.dll",
                             "libgcc_s_dw2-1.dll", "libwinpthread-1.dll"};

// A fresh folder under the temporary directory, removed with its files.
class CopyFolder {
 public:
  explicit CopyFolder(const std::string& name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    path = std::string(temp) + "halv_load_" + std::to_string(GetCurrentProcessId()) + "_" + name;
    CreateDirectoryA(path.c_str(), nullptr);
  }
  ~CopyFolder() {
    for (const std::string& f : files) DeleteFileA(f.c_str());
    RemoveDirectoryA(path.c_str());
  }
  bool copy(const char* dll) {
    std::string to = path + "\\" + dll;
    if (!CopyFileA((std::string(HALV_OUT_DIR_WINE) + "/" + dll).c_str(), to.c_str(), FALSE)) return false;
    files.push_back(to);
    return true;
  }
  std::string file(const char* dll) const { return path + "\\" + dll; }

 private:
  std::string path;
  std::vector<std::string> files;
};

// Runs the loader on dll and gives its exit code (~0 when it cannot be run).
DWORD runLoader(const std::string& dll) {
  std::string command = "\"" HALV_LOADER_WINE "\" \"" + dll + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return ~0u;
  DWORD code = ~0u;
  if (WaitForSingleObject(process.hProcess, 60 * 1000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, ~0u);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

struct LoadCase {
  const char* name;
  const char* missing;  // null: every DLL is there
};

class HalvaneLoad : public ::testing::TestWithParam<LoadCase> {
 protected:
  static void SetUpTestSuite() {
    // The loader falls back on PATH, which holds the build's folders here;
    // the loader's process inherits the cut-down one.
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    SetEnvironmentVariableA("PATH", system);
  }
};

TEST_P(HalvaneLoad, LoadsOnlyWithEveryImport) {
  const LoadCase& c = GetParam();
  CopyFolder folder(c.name);
  for (const char* dll : kDlls) {
    if (c.missing && std::string(dll) == c.missing) continue;
    ASSERT_TRUE(folder.copy(dll)) << dll << " " << GetLastError();
  }
  const DWORD result = runLoader(folder.file("Halvane.dll"));
  EXPECT_EQ(c.missing ? static_cast<DWORD>(ERROR_MOD_NOT_FOUND) : 0u, result);
}

INSTANTIATE_TEST_SUITE_P(Imports, HalvaneLoad,
                         ::testing::Values(LoadCase{"Complete", nullptr}, LoadCase{"WithoutAce", "libACE.dll"},
                                           LoadCase{"WithoutFennick", "Fennick.dll"},
                                           LoadCase{"WithoutQuorrel", "Quorrel.dll"}),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

}  // namespace
