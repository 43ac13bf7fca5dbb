/*
 * Supplies do-nothing defaults for the session factory, so a manager that overrides neither method
 * hands out no session and has none to delete.
 */
#include "ClientSessionManager.h"

#include "ClientSession.h"
#include "IClientSessionUser.h"

namespace halv {

ClientSession* ClientSessionManager::createSession(boost::shared_ptr<IClientSessionUser> user, ICallUser*,
                                                   const ServerAddr*, const ServerAddr*) {
  user.reset();
  return nullptr;
}

void ClientSessionManager::destroySession(ClientSession*) {}

ClientSessionManager::~ClientSessionManager() = default;

}  // namespace halv
