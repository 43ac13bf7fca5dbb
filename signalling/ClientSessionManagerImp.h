#pragma once
#include "ClientSessionManager.h"

namespace halv {

class IOThread;

// The process-wide session manager: it owns the one I/O thread, which it
// starts on construction; the process stops it only as it exits.
class ClientSessionManagerImp : public ClientSessionManager {
 public:
  ClientSessionManagerImp();  // starts the I/O thread before it returns
  // Takes ownership of an I/O thread that the caller has started, or not.
  explicit ClientSessionManagerImp(IOThread* ioThread);
  // Frees the I/O thread, then undoes ACE's initialisation. The process's
  // own manager is never destroyed.
  ~ClientSessionManagerImp() override;

  // Any thread. A new ClientSessionImp; no network activity.
  ClientSession* createSession(boost::shared_ptr<IClientSessionUser> user, ICallUser* callUser,
                               const ServerAddr* auxAddr, const ServerAddr* serverAddr) override;
  // Any thread. Queues the deletion of a ClientSessionImp to the I/O thread
  // (after every event queued before it) and returns at once; any other
  // pointer, null included, is ignored. When the I/O thread never started,
  // nothing can run there: the session is deleted here and now.
  void destroySession(ClientSession* session) override;

  IOThread* thread() const { return ioThread; }

 private:
  IOThread* ioThread;  // owned, never freed while the process runs
};

}  // namespace halv
