/*
 * Joins the name once, at construction.
 */
#include "ClientPipeName.h"

#include "platform/client_pipe.h"
#include "platform/temp_dir.h"

namespace tolvern {

ClientPipeName::ClientPipeName() {
  char16_t tempPath[kTempPathCapacity];
  const std::size_t length = platform::tempDirectoryPath(tempPath, kTempPathCapacity);
  // Leaving before the prefix is stored keeps text_ empty, which isValid() reads as failure.
  if (length == 0) return;
  text_ = platform::pipeNamespacePrefix();
  text_.append(tempPath, length);
  text_ += u"ParloweIPC.sock";
}

}  // namespace tolvern
