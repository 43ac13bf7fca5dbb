// The first use of the process-wide session manager: made once, even for
// concurrent first callers, with ACE initialised and the I/O thread running
// before instance() returns. A program of its own, so that this is the
// process's first use.
#include "ClientSessionManagerImp.h"
#include "IOThread.h"
#include "SessionUserKit.h"
#include "TraceCapture.h"

#include <ace/Init_ACE.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace halv;

namespace {

// Sends standard error to a file while it lives.
class StderrCapture {
 public:
  StderrCapture() : path(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/halv_stderr_" +
                         std::to_string(::getpid())) {
    std::fflush(stderr);
    saved = ::dup(2);
    FILE* f = std::fopen(path.c_str(), "w");
    ::dup2(::fileno(f), 2);
    std::fclose(f);
  }
  std::string finish() {
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::remove(path.c_str());
    return s.str();
  }

 private:
  std::string path;
  int saved;
};

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(SessionManager, ConcurrentFirstCallersGetTheOneInstanceAndTheThreadRuns) {
  StderrCapture capture;
  std::atomic<bool> go{false};
  std::vector<ClientSessionManager*> seen(8, nullptr);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < seen.size(); ++i)
    callers.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = ClientSessionManager::instance();
    });
  go = true;
  for (auto& t : callers) t.join();
  ClientSessionManager* again = ClientSessionManager::instance();
  std::string err = capture.finish();
  for (ClientSessionManager* m : seen) EXPECT_EQ(again, m);
  EXPECT_EQ(1u, occurrences(err, "ACE init.")) << err;
  auto* imp = dynamic_cast<ClientSessionManagerImp*>(again);
  ASSERT_NE(nullptr, imp);
  // Started before the first instance() returned: the thread takes events.
  struct Noop : IEvent {
    int run() override { return 0; }
  };
  EXPECT_EQ(0, imp->thread()->postEvent(new Noop));
  EXPECT_FALSE(imp->thread()->isCurrentThread());
}

// Nothing can run on an I/O thread that never started: the session is
// deleted on the caller's thread (and so is not leaked).
TEST(SessionManagerWithoutIOThread, DestroySessionDeletesOnTheCallersThread) {
  halvtest::TraceCapture capture;
  ACE::init();  // the manager's destructor undoes it
  {
    ClientSessionManagerImp manager(new IOThread);  // not started
    halvtest::RecordingSessionUser user;
    ServerAddr addr = halvtest::loopback(1);
    ClientSession* session = manager.createSession(halvtest::unowned(&user), nullptr, nullptr, &addr);
    ASSERT_NE(nullptr, session);
    manager.destroySession(session);
    EXPECT_EQ(1u, capture.count(4, "(halv::ClientSessionImp::~ClientSessionImp) ClientSessionImp destroyed."));
    EXPECT_TRUE(user.events().empty());
  }
}
