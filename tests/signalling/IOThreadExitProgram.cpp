// Starts the process's I/O thread, keeps it busy, and returns from main
// while it runs, as a host that never tears the library down does. The
// process must end cleanly: nothing with static storage that the running
// thread reads may be destroyed under it. Run many times by the
// iothread_exit_test.
#include "ClientSessionManagerImp.h"
#include "IOThread.h"

namespace {

// Posts itself again each time it runs, so that the loop turns all the time.
class Spin : public halv::IEvent {
 public:
  explicit Spin(halv::IOThread* thread) : thread(thread) {}
  int run() override {
    if (thread->postEvent(new Spin(thread)) != 0) return 0;
    return 0;
  }

 private:
  halv::IOThread* thread;
};

}  // namespace

int main() {
  auto* manager = static_cast<halv::ClientSessionManagerImp*>(halv::ClientSessionManager::instance());
  halv::IOThread* thread = manager->thread();
  return thread->postEvent(new Spin(thread)) == 0 ? 0 : 1;
}
