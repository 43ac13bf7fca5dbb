#include "ClientSessionManagerImp.h"

#include "ClientSessionImp.h"
#include "IOThread.h"
#include "Trace.h"

#include "platform/loadable_module.h"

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

// Any byte of this library, to name it to the system.
const char thisModule = 0;

// Once the I/O thread runs, the library that holds it must stay loaded: a
// host unloading it after its last controller would otherwise pull the code
// from under the running thread (and under the trace function the media
// adapter keeps), or run the exit work above inside the unload, where
// waiting for a thread can never end (the Windows loader lock). A pinned
// library stays, and its exit work runs as the process exits, as for a
// library the host linked; loading it again finds the same instance.
void keepThisModuleLoaded() {
  if (!platform::pinModuleOf(&thisModule))
    HALV_TRACE(2, "..\\..\\..\\ClientSessionImp", "halv::ClientSessionManager::instance",
               "the library cannot be kept loaded: it must not be unloaded while the process runs.");
}

}  // namespace

ClientSessionManager* ClientSessionManager::instance() {
  // Made once, even when the first callers race; never freed, so that ACE's
  // initialisation and the I/O thread last as long as the process.
  static ClientSessionManager* const theInstance = [] {
    ACE::init();  // also starts Windows Sockets for the process
    ACE_DEBUG((LM_INFO, ACE_TEXT("ACE init.\n")));
    keepThisModuleLoaded();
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
