#pragma once
#include <atomic>

namespace halv {

class SessionBase;

// How a call reaches the session that made it. The session clears the link
// as it is destroyed, so that a call that outlives its session (the
// controller may hold it longer) finds no session instead of a freed one.
// Shared by the session and its calls.
class SessionLink {
 public:
  explicit SessionLink(SessionBase* session) : session(session) {}
  SessionBase* get() const { return session.load(); }
  void clear() { session.store(nullptr); }

 private:
  std::atomic<SessionBase*> session;
};

}  // namespace halv
