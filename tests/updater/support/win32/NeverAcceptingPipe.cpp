#include "NeverAcceptingPipe.h"

namespace tolverntest {

NeverAcceptingPipe::NeverAcceptingPipe(const std::string&) {
  reason_ = "a named pipe without a free instance is refused at once, never waited for";
}

NeverAcceptingPipe::~NeverAcceptingPipe() = default;

}  // namespace tolverntest
