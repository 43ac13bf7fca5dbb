#pragma once
// The opener of the session and call tests: a session of the process's
// manager against a signalling peer of the test's own, with recording
// users. The test makes the session (openSession or logIn), so that it may
// script the peer first or give the session no call user.
#include "SessionTestKit.h"
#include "SessionUserKit.h"
#include "SignallingPeer.h"

#include <gtest/gtest.h>

namespace halvtest {

class PeerSessionTest : public ::testing::Test {
 protected:
  // Host thread. The session for callUser (the fixture's calls, or none).
  void openSession(halv::ICallUser* callUser) { session.open(&user, callUser, peer.port()); }
  // Host thread. Opens the session unless it is open, logs in as pc-client
  // without a password and waits for the first answer; true once it came.
  bool logIn(halv::ICallUser* callUser) {
    if (!session.get()) openSession(callUser);
    session->login("pc-client", "");
    return user.waitFor(1);
  }

  SignallingPeer peer;
  RecordingSessionUser user;
  RecordingCallUser calls;
  ManagedSession session;  // declared last: given back before the users and the peer go
};

}  // namespace halvtest
