#pragma once
// The updater's command line.

namespace tolvern {

// The four arguments, each null when missing. An argument is missing when the
// argument list ends before it (the count is not consulted); an empty
// argument is present; arguments after the fourth are ignored. Narrow texts
// in the ANSI code page, owned by the argument list.
struct UpdateArguments {
  const char* srcDir = nullptr;       // the tree to copy (the update)
  const char* desDir = nullptr;       // where it is copied (the installation)
  const char* programPath = nullptr;  // opened after the copy (the client)
  const char* processName = nullptr;  // image name of the process to wait for

  // From main's argument list: argv[0] is the program, and the list ends with
  // a null entry.
  static UpdateArguments fromArgv(const char* const* argv);
};

}  // namespace tolvern
