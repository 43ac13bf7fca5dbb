// Proves that the cross-built dependencies work together under Wine, on the
// paths the Windows build relies on:
//  - ACE: ACE::init/fini, an ACE_Reactor over an ACE_Select_Reactor running a
//    bounded event loop that must see a timer (no earlier than its delay), a
//    notify() sent from a second ACE thread with a message block handed over an
//    ACE_Message_Queue, and a non-blocking ACE_Connector connect of an
//    ACE_Svc_Handler to a loopback listener, whose greeting is then read back;
//    every handler must run on the loop's thread. ACE_Log_Msg reports.
//  - log4cplus: one line through a ConsoleAppender on stderr, with no
//    log4cplus::Initializer, as in a DLL whose host knows nothing of
//    log4cplus: the process must still exit (a log4cplus built with its
//    thread pool hangs there).
//  - Boost (headers only): the timer delay is read with the INI parser.
// Exit code 0 only when every check passed; scripts/win32-deps also looks for
// the two "ok" lines on stderr.
#include <ace/ACE.h>
#include <ace/Connector.h>
#include <ace/Guard_T.h>
#include <ace/INET_Addr.h>
#include <ace/Init_ACE.h>
#include <ace/Log_Msg.h>
#include <ace/Manual_Event.h>
#include <ace/Message_Block.h>
#include <ace/Message_Queue.h>
#include <ace/OS_NS_string.h>
#include <ace/OS_NS_sys_time.h>
#include <ace/Reactor.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>
#include <ace/Select_Reactor.h>
#include <ace/Svc_Handler.h>
#include <ace/Synch_Traits.h>
#include <ace/Thread.h>
#include <ace/Thread_Mutex.h>

#include <log4cplus/consoleappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <memory>
#include <sstream>
#include <string>

namespace {

const char kGreeting[] = "hello\n";
const size_t kGreetingLen = sizeof kGreeting - 1;

// What the reactor's handlers saw; written on the loop thread, read by main
// after the loop, guarded so that the notifier thread's view is clean too.
struct Progress {
  ACE_Thread_Mutex lock;
  ACE_thread_t loop_thread{};
  bool timer_fired = false;
  ACE_Time_Value timer_elapsed;
  bool notified = false;
  std::string notify_payload;
  bool connected = false;
  int handlers_off_loop_thread = 0;

  void on_loop_thread() {
    if (!ACE_OS::thr_equal(ACE_Thread::self(), loop_thread)) ++handlers_off_loop_thread;
  }
  bool all_seen() const { return timer_fired && notified && connected; }
};

class Probe : public ACE_Event_Handler {
 public:
  Probe(Progress& p, ACE_Message_Queue<ACE_MT_SYNCH>& q, ACE_Time_Value start)
      : progress_(p), queue_(q), start_(start) {}

  int handle_timeout(const ACE_Time_Value&, const void*) override {
    ACE_GUARD_RETURN(ACE_Thread_Mutex, g, progress_.lock, -1);
    progress_.on_loop_thread();
    progress_.timer_fired = true;
    progress_.timer_elapsed = ACE_OS::gettimeofday() - start_;
    finish_if_done();
    return 0;
  }

  int handle_exception(ACE_HANDLE) override {
    ACE_Message_Block* mb = nullptr;
    ACE_Time_Value no_wait = ACE_OS::gettimeofday();
    std::string payload;
    if (queue_.dequeue_head(mb, &no_wait) != -1) {
      payload.assign(mb->rd_ptr(), mb->length());
      mb->release();
    }
    ACE_GUARD_RETURN(ACE_Thread_Mutex, g, progress_.lock, -1);
    progress_.on_loop_thread();
    progress_.notified = true;
    progress_.notify_payload = payload;
    finish_if_done();
    return 0;
  }

  void finish_if_done() {
    if (progress_.all_seen()) reactor()->end_reactor_event_loop();
  }

 private:
  Progress& progress_;
  ACE_Message_Queue<ACE_MT_SYNCH>& queue_;
  ACE_Time_Value start_;
};

// Sends the greeting once connected; stays out of the reactor afterwards.
class Greeter : public ACE_Svc_Handler<ACE_SOCK_Stream, ACE_NULL_SYNCH> {
 public:
  Greeter() = default;
  Greeter(Progress* p, Probe* probe) : progress_(p), probe_(probe) {}

  int open(void*) override {
    if (peer().send_n(kGreeting, kGreetingLen) != static_cast<ssize_t>(kGreetingLen)) return -1;
    ACE_GUARD_RETURN(ACE_Thread_Mutex, g, progress_->lock, -1);
    progress_->on_loop_thread();
    progress_->connected = true;
    probe_->finish_if_done();
    return 0;
  }

 private:
  Progress* progress_ = nullptr;
  Probe* probe_ = nullptr;
};

struct NotifierArgs {
  ACE_Reactor* reactor;
  ACE_Event_Handler* target;
  ACE_Message_Queue<ACE_MT_SYNCH>* queue;
  ACE_Manual_Event* done;
  int rc = -1;
};

ACE_THR_FUNC_RETURN notifier(void* arg) {
  auto* a = static_cast<NotifierArgs*>(arg);
  auto* mb = new ACE_Message_Block(16);
  mb->copy("from-thread", 11);
  if (a->queue->enqueue_tail(mb) == -1) {
    mb->release();
  } else {
    a->rc = a->reactor->notify(a->target, ACE_Event_Handler::EXCEPT_MASK);
  }
  a->done->signal();
  return 0;
}

int timer_delay_ms() {
  std::istringstream ini("[reactor]\ntimer_ms = 50\n");
  boost::property_tree::ptree tree;
  boost::property_tree::read_ini(ini, tree);
  return tree.get<int>("reactor.timer_ms");
}

int failures = 0;
void check(bool ok, const char* what) {
  if (!ok) {
    ++failures;
    ACE_ERROR((LM_ERROR, ACE_TEXT("smoke: FAILED: %C\n"), what));
  }
}

void ace_checks() {
  const int delay_ms = timer_delay_ms();
  check(delay_ms == 50, "INI parser read the timer delay");

  ACE_Select_Reactor impl;
  ACE_Reactor reactor(&impl);
  Progress progress;
  progress.loop_thread = ACE_Thread::self();
  ACE_Message_Queue<ACE_MT_SYNCH> queue;

  ACE_SOCK_Acceptor listener;
  ACE_INET_Addr any_port(static_cast<u_short>(0), "127.0.0.1");
  check(listener.open(any_port, 1) == 0, "loopback listener opens");
  ACE_INET_Addr listen_addr;
  check(listener.get_local_addr(listen_addr) == 0 && listen_addr.get_port_number() != 0,
        "listener has a port");

  const ACE_Time_Value start = ACE_OS::gettimeofday();
  Probe probe(progress, queue, start);
  probe.reactor(&reactor);
  check(reactor.schedule_timer(&probe, nullptr, ACE_Time_Value(0, delay_ms * 1000)) != -1,
        "timer scheduled");

  ACE_Connector<Greeter, ACE_SOCK_Connector> connector(&reactor);
  auto* greeter = new Greeter(&progress, &probe);
  const int crc = connector.connect(greeter, listen_addr, ACE_Synch_Options::asynch);
  check(crc == 0 || (crc == -1 && errno == EWOULDBLOCK), "asynchronous connect started");

  ACE_Manual_Event notified_from_thread;
  NotifierArgs args{&reactor, &probe, &queue, &notified_from_thread};
  ACE_thread_t tid{};
  ACE_hthread_t thread_handle{};
  check(ACE_Thread::spawn(notifier, &args, THR_NEW_LWP | THR_JOINABLE, &tid, &thread_handle) == 0,
        "notifier thread spawned");

  ACE_Time_Value budget(10);
  reactor.run_reactor_event_loop(budget);

  ACE_Time_Value wait_for_thread(5);
  wait_for_thread += ACE_OS::gettimeofday();
  check(notified_from_thread.wait(&wait_for_thread) == 0, "notifier thread finished");
  check(ACE_Thread::join(thread_handle) == 0, "notifier thread joined");
  check(args.rc != -1, "notify() accepted");

  check(progress.timer_fired, "timer fired within the loop's budget");
  check(progress.timer_elapsed >= ACE_Time_Value(0, (delay_ms - 1) * 1000), "timer not early");
  check(progress.notified, "notify reached the handler");
  check(progress.notify_payload == "from-thread", "message block crossed the queue intact");
  check(progress.connected, "connector completed the connect");
  check(progress.handlers_off_loop_thread == 0, "handlers ran on the loop thread");

  ACE_SOCK_Stream accepted;
  ACE_Time_Value io_limit(5);
  check(listener.accept(accepted, nullptr, &io_limit) == 0, "listener accepted the connection");
  char buf[sizeof kGreeting] = {};
  io_limit.set(5, 0);
  check(accepted.recv_n(buf, kGreetingLen, &io_limit) == static_cast<ssize_t>(kGreetingLen) &&
            ACE_OS::strcmp(buf, kGreeting) == 0,
        "greeting arrived over loopback");
  accepted.close();
  listener.close();
  if (progress.connected) greeter->close();
  reactor.close();
}

}  // namespace

// ACE_TMAIN: on Windows ACE wraps main to own its Object Manager.
int ACE_TMAIN(int, ACE_TCHAR*[]) {
  if (ACE::init() == -1) return 2;

  ace_checks();
  if (failures == 0) ACE_DEBUG((LM_INFO, ACE_TEXT("smoke: ACE ok\n")));

  log4cplus::SharedAppenderPtr err(new log4cplus::ConsoleAppender(true, true));
  err->setLayout(std::unique_ptr<log4cplus::Layout>(new log4cplus::PatternLayout("%p %m%n")));
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  root.addAppender(err);
  root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
  LOG4CPLUS_INFO(root, "smoke: log4cplus ok");

  ACE::fini();
  return failures == 0 ? 0 : 1;
}
