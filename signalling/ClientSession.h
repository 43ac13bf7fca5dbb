#pragma once
#include <boost/shared_ptr.hpp>

#include <string>

namespace halv {

class Call;
class ICallUser;

// The user name this client logs in with.
constexpr const char* kLoginUserName = "pc-client";

// One login session with one server.
class ClientSession {
 public:
  // Any thread; off the I/O thread it posts itself and returns 0. The
  // outcome arrives as onLogin or onError.
  virtual int login(const std::string& userName, const std::string& password) = 0;
  virtual void reserved() = 0;
  // Calling thread. Empty when the session is not logged in.
  virtual boost::shared_ptr<Call> createCall(ICallUser* callUser) = 0;
  // Calling thread.
  virtual void destroyCall(boost::shared_ptr<Call> call) = 0;
  // Runs on the I/O thread after destroySession.
  virtual ~ClientSession() {}
};

}  // namespace halv
