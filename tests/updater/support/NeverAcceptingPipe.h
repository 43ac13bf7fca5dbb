#pragma once
// A server on the client's pipe that listens but never accepts, and whose
// queue of waiting connections is already full, so that a client's connect
// waits for room that never comes. Owned by the test's thread; closed at the
// end.
#include <string>

namespace tolverntest {

class NeverAcceptingPipe {
 public:
  // POSIX: a Unix-domain socket at pipeName listening with a backlog of 0,
  // and one connection of its own parked in the queue. Windows: none (a
  // named pipe without a free instance is refused at once, never waited for).
  explicit NeverAcceptingPipe(const std::string& pipeName);
  ~NeverAcceptingPipe();
  NeverAcceptingPipe(const NeverAcceptingPipe&) = delete;
  NeverAcceptingPipe& operator=(const NeverAcceptingPipe&) = delete;

  bool listening() const { return listener_ >= 0; }
  // Why it does not listen.
  const std::string& reason() const { return reason_; }

 private:
  int listener_ = -1;
  int parked_ = -1;
  std::string reason_;
};

}  // namespace tolverntest
