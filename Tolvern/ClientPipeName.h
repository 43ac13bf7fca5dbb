#pragma once
// The name of the pipe the client application serves: the pipe namespace
// ("\\.\pipe\" on Windows), the user's temporary-directory path exactly as
// the system gives it (with its trailing separator), then "ParloweIPC.sock".
// For a temporary directory D:\Temp\ it is \\.\pipe\D:\Temp\ParloweIPC.sock.
#include <string>

namespace tolvern {

class ClientPipeName {
 public:
  // The temporary-directory path is read into this many wide characters.
  static constexpr std::size_t kTempPathCapacity = 260;

  // Forms the name from the temporary directory as it is now.
  ClientPipeName();

  // False when the temporary-directory path could not be read or did not fit
  // in kTempPathCapacity characters: there is then no name.
  bool isValid() const { return !text_.empty(); }

  // The NUL-terminated UTF-16 name; empty when !isValid().
  const char16_t* text() const { return text_.c_str(); }

 private:
  std::u16string text_;
};

}  // namespace tolvern
