#pragma once
// Small doubles for the session-level tests: a session that records what
// its framing hands over, a call that only has an id, a call user that
// records its callbacks, and a way to run code on the I/O thread.
#include "Call.h"
#include "ICallUser.h"
#include "IOThread.h"
#include "Recorder.h"
#include "SessionBase.h"
#include "TcpServer.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvtest {

// Runs fn on the I/O thread and returns its result. The event touches
// nothing of the caller's after it has handed over the result.
template <typename Fn>
auto onIOThread(halv::IOThread& thread, Fn fn) -> decltype(fn()) {
  typedef decltype(fn()) Result;
  struct TaskEvent : halv::IEvent {
    explicit TaskEvent(std::shared_ptr<std::packaged_task<Result()>> task) : task(std::move(task)) {}
    int run() override {
      (*task)();
      return 0;
    }
    std::shared_ptr<std::packaged_task<Result()>> task;  // shared: the waiter may return before the event goes
  };
  auto task = std::make_shared<std::packaged_task<Result()>>(fn);
  auto result = task->get_future();
  thread.postEvent(new TaskEvent(task));
  return result.get();
}

// Keeps the I/O thread busy inside an event while it lives, so that work
// posted meanwhile surely runs after the holder's scope.
class IOThreadHold {
 public:
  explicit IOThreadHold(halv::IOThread& thread) : opened(open.get_future().share()) {
    holder = std::thread([this, &thread] {
      onIOThread(thread, [this] {
        held.set_value();
        opened.wait();
        return 0;
      });
    });
    held.get_future().wait();
  }
  ~IOThreadHold() {
    open.set_value();
    holder.join();
  }
  IOThreadHold(const IOThreadHold&) = delete;
  IOThreadHold& operator=(const IOThreadHold&) = delete;

 private:
  std::promise<void> held;
  std::promise<void> open;
  std::shared_future<void> opened;
  std::thread holder;
};

class StubCall : public halv::Call {
 public:
  explicit StubCall(halv::CallBase id) : id(id) {}
  const halv::CallBase& callId() override { return id; }
  int valueA() override { return 1; }
  void setValueA(int) override {}
  int valueB() override { return 0; }
  void setValueB(int) override {}
  halv::UserEquipmentInfo* equipmentInfo() override { return nullptr; }
  void setEquipmentInfo(halv::UserEquipmentInfo*) override {}
  int valueC() override { return 0; }
  bool flagD() override { return true; }
  int setup(const halv::_CallInfo&, const halv::_MediaDesp&, const halv::UserEquipmentInfo&) override { return 0; }
  int reserved() override { return 0; }
  int connect(const halv::_MediaDesp&) override { return 0; }
  int unsupportedA(int) override { return -5; }
  int unsupportedB(int) override { return -5; }
  int update(const halv::_MediaDesp&) override { return 0; }
  int hangUp() override { return 0; }
  int requestIFrame() override { return 0; }

 private:
  halv::CallBase id;
};

// Records every call callback as one text line, e.g. "end 7:1 -6".
class RecordingCallUser : public halv::ICallUser {
 public:
  void onCallIn(boost::shared_ptr<halv::Call> c, int, int) override { add("in", c, 0); }
  void onCallAccepted(boost::shared_ptr<halv::Call> c, const halv::_MediaDesp& m) override {
    media = m;
    add("accepted", c, static_cast<int>(m.transport2.port));
  }
  void onCallRejected(boost::shared_ptr<halv::Call> c, const int& status) override { add("rejected", c, status); }
  void onConnectCall(boost::shared_ptr<halv::Call> c, int) override { add("connect", c, 0); }
  void onCallEnd(boost::shared_ptr<halv::Call> c, const int& reason) override {
    add("end", c, reason);
    if (onEnd) onEnd(c);
  }
  void onCallUpdate(boost::shared_ptr<halv::Call> c, const halv::_MediaDesp& m) override {
    media = m;
    add("update", c, static_cast<int>(m.params2.width));
  }
  void onRequestIFrame(boost::shared_ptr<halv::Call> c) override { add("iframe", c, 0); }

  std::vector<std::string> events() const { return log.items(); }
  bool waitFor(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return log.waitFor(n, timeout);
  }
  std::function<void(boost::shared_ptr<halv::Call>)> onEnd;  // runs inside onCallEnd
  halv::_MediaDesp media{};

 private:
  void add(const char* what, const boost::shared_ptr<halv::Call>& c, int value) {
    const halv::CallBase& id = c->callId();
    log.add(std::string(what) + " " + std::to_string(id.sessionId) + ":" + std::to_string(id.callSeq) + " " +
            std::to_string(value));
  }
  Recorder<std::string> log;
};

// A session whose framing output is recorded; the test gives it a connection.
class TestSession : public halv::SessionBase {
 public:
  explicit TestSession(halv::ICallUser* user = nullptr) : SessionBase(user) {}
  void attach(halv::TcpConnection* c) { startStream(c); }
  halv::TcpConnection* currentConnection() const { return connection; }
  void onMessage(const char* data, unsigned length) override {
    messages.emplace_back(data, length);
    pointers.push_back(data);
  }
  void onSessionClose(int reason) override { closes.push_back(reason); }
  using SessionBase::addCall;
  using SessionBase::findCall;
  using SessionBase::removeCall;
  unsigned partialBytes() const { return heldPartBytes(); }

  std::vector<std::string> messages;
  std::vector<const char*> pointers;
  std::vector<int> closes;
};

}  // namespace halvtest
