/*
 * Runs a child process through CreateProcessW with its standard streams redirected and its
 * environment adjusted. The constructor builds a quoted command line and an environment block,
 * opens the streams and starts the program. Afterwards hasExited, kill and the destructor all go
 * through waitForExit, which is where the exit code is collected and kept.
 */
#include "ChildProcess.h"

#include "AnsiWide.h"

#include <windows.h>

#include <cwctype>
#include <string>

namespace tolverntest {

namespace {

// One argument quoted so that the runtime's command-line rules give it back
// unchanged.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument must still be quoted, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there each is doubled and one more escapes the
    // quote, so a\"b gets three backslashes before its quote. Before other characters they stay as
    // they are.
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

bool sameName(const std::wstring& entry, const std::wstring& name) {
  // The '=' must come right after the name, so TMP matches TMP=x but not TMPDIR=x. Letter case is
  // ignored, as Windows does for variable names.
  if (entry.size() <= name.size() || entry[name.size()] != L'=') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::towupper(entry[i]) != std::towupper(name[i])) return false;
  }
  return true;
}

std::wstring environmentBlock(const ChildOptions& options) {
  std::wstring block;
  wchar_t* current = GetEnvironmentStringsW();
  for (const wchar_t* entry = current; *entry != 0; entry += wcslen(entry) + 1) {
    bool replaced = false;
    // An inherited entry is dropped when the options set the same name, so the child does not get
    // both values.
    for (const auto& [name, value] : options.environment) {
      if (sameName(entry, wideFromAnsi(name))) replaced = true;
    }
    if (!replaced) block.append(entry).push_back(L'\0');
  }
  FreeEnvironmentStringsW(current);
  for (const auto& [name, value] : options.environment) {
    block.append(wideFromAnsi(name + "=" + value)).push_back(L'\0');
  }
  // Each entry ends in a null, and this extra null marks the end of the whole block.
  block.push_back(L'\0');
  return block;
}

HANDLE openStream(const std::string& path, bool forWriting) {
  // The TRUE makes the handle inheritable; without it the child could not use it as a standard
  // stream.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  const std::wstring name = path.empty() ? L"NUL" : wideFromAnsi(path);
  return CreateFileW(name.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
  if (options.args.empty()) return;
  std::wstring commandLine;
  for (const std::string& arg : options.args) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += quoted(wideFromAnsi(arg));
  }
  std::wstring environment = environmentBlock(options);
  const HANDLE in = openStream(std::string(), false);
  const HANDLE out = openStream(options.stdoutPath, true);
  const HANDLE err = openStream(options.stderrPath, true);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  const std::wstring program = wideFromAnsi(options.args[0]);
  // CreateProcessW may write into the command line, so it is given a mutable buffer.
  if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     environment.data(), nullptr, &startup, &info)) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
    started_ = true;
  }
  // The child has its own inherited copies, so the parent's are closed whether or not the start
  // succeeded.
  for (HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}

ChildProcess::~ChildProcess() {
  if (started_ && !hasExited()) kill();
  if (process_ != nullptr) CloseHandle(static_cast<HANDLE>(process_));
}

bool ChildProcess::hasExited() { return waitForExit(0); }

// Gives false on a timeout or when the process never started, leaving *exitCode untouched. Once an
// exit has been seen, later calls answer from exitCode_ without waiting.
bool ChildProcess::waitForExit(unsigned timeoutMs, int* exitCode) {
  if (!started_) return false;
  if (!exited_) {
    if (WaitForSingleObject(static_cast<HANDLE>(process_), timeoutMs) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(static_cast<HANDLE>(process_), &code);
    exitCode_ = static_cast<int>(code);
    exited_ = true;
  }
  if (exitCode != nullptr) *exitCode = exitCode_;
  return true;
}

void ChildProcess::kill() {
  if (!started_ || hasExited()) return;
  TerminateProcess(static_cast<HANDLE>(process_), 137);
  // TerminateProcess only starts the termination, so wait for the process to be gone.
  waitForExit(10000);
}

}  // namespace tolverntest
