#pragma once
#include "ServerAddr.h"

#include <boost/shared_ptr.hpp>

namespace halv {

class ClientSession;
class ICallUser;
class IClientSessionUser;

// The factory of sessions; one per process, reached through instance().
class ClientSessionManager {
 public:
  // The process-wide manager, never null and never freed. Its first use
  // initialises ACE and starts the I/O thread before it returns. Any thread.
  static ClientSessionManager* instance();

  // A new session, owned by the caller until it is handed to
  // destroySession. No network activity. serverAddr must not be null;
  // auxAddr may be. This base version releases the user and returns null.
  virtual ClientSession* createSession(boost::shared_ptr<IClientSessionUser> user, ICallUser* callUser,
                                       const ServerAddr* auxAddr, const ServerAddr* serverAddr);
  // Any thread, the I/O thread included; returns before the session is
  // deleted (on the I/O thread). This base version does nothing.
  virtual void destroySession(ClientSession* session);
  virtual ~ClientSessionManager();
};

}  // namespace halv
