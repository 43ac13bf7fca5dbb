/*
 * Keeps the session manager's I/O thread busy with an event that posts a successor each time it
 * runs, until a post is refused.
 */
#include "IOThreadExitSpin.h"

#include "ClientSessionManagerImp.h"
#include "IOThread.h"

namespace halvtest {

namespace {

class Spin : public halv::IEvent {
 public:
  explicit Spin(halv::IOThread* thread) : thread(thread) {}
  int run() override {
    auto* next = new Spin(thread);
    // A refused event stays with its poster, so it is deleted here.
    if (thread->postEvent(next) != 0) delete next;
    return 0;
  }

 private:
  halv::IOThread* thread;
};

}  // namespace

bool startSpinningIOThread() {
  auto* manager = static_cast<halv::ClientSessionManagerImp*>(halv::ClientSessionManager::instance());
  halv::IOThread* thread = manager->thread();
  auto* first = new Spin(thread);
  if (thread->postEvent(first) == 0) return true;
  delete first;
  return false;
}

}  // namespace halvtest
