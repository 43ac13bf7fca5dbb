#include "ClientSessionManagerImp.h"

#include "ClientSessionImp.h"
#include "IOThread.h"
#include "Trace.h"

#include <ace/Init_ACE.h>
#include <ace/Log_Msg.h>

#include <cstdlib>

namespace halv {

namespace {

// The process's manager, for the exit handler (a plain pointer: nothing to
// destroy at exit).
ClientSessionManagerImp* processManager = nullptr;

// Runs at exit before the static objects made before the manager (ACE's,
// the trace library's, ours) are destroyed, so that the I/O thread, which
// reads them, has ended by then. Registered after ACE's initialisation, it
// runs before ACE's own exit work.
void stopIOThreadAtExit() {
  if (processManager) processManager->thread()->stopAndWait();
}

}  // namespace

ClientSessionManager* ClientSessionManager::instance() {
  // Made once, even when the first callers race; never freed, so that ACE's
  // initialisation and the I/O thread last as long as the process.
  static ClientSessionManager* const theInstance = [] {
    ACE::init();  // also starts Windows Sockets for the process
    ACE_DEBUG((LM_INFO, ACE_TEXT("ACE init.\n")));
    processManager = new ClientSessionManagerImp;
    std::atexit(&stopIOThreadAtExit);
    return static_cast<ClientSessionManager*>(processManager);
  }();
  return theInstance;
}

ClientSessionManagerImp::ClientSessionManagerImp() : ioThread(new IOThread) { ioThread->start(true); }

ClientSessionManagerImp::ClientSessionManagerImp(IOThread* ioThread) : ioThread(ioThread) {}

ClientSessionManagerImp::~ClientSessionManagerImp() {
  delete ioThread;
  ioThread = nullptr;
  ACE::fini();
  HALV_TRACE(4, "..\\..\\..\\ClientSessionImp", "halv::ClientSessionManagerImp::~ClientSessionManagerImp", "ACE fini.");
}

ClientSession* ClientSessionManagerImp::createSession(boost::shared_ptr<IClientSessionUser> user, ICallUser* callUser,
                                                      const ServerAddr* auxAddr, const ServerAddr* serverAddr) {
  return new ClientSessionImp(user, callUser, ioThread, auxAddr, serverAddr);
}

void ClientSessionManagerImp::destroySession(ClientSession* session) {
  auto* imp = dynamic_cast<ClientSessionImp*>(session);
  if (!imp) return;
  // Refused only by a thread that never started: nothing runs there, so
  // nothing can still reach the session.
  if (ioThread->postEvent(static_cast<IEvent*>(imp)) != 0) delete imp;
}

}  // namespace halv
