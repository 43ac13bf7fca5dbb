/*
 * Tries each behaviour with a throwaway loopback exchange and keeps the answer in a function-local
 * static, so concurrent first callers wait for one probe. A probe that throws leaves its static
 * uninitialised, and the next call probes again.
 */
#include "StackBehaviour.h"

#include "AceRuntime.h"
#include "LoopbackPair.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>
#include <ace/Time_Value.h>

#include <stdexcept>

namespace halvtest {

namespace {

bool probeResetRead() {
  ensureAceStarted();
  LoopbackPair pair;
  if (!pair.ok()) throw std::runtime_error("StackBehaviour: no loopback pair");
  ACE_SOCK_Stream client;
  client.set_handle(pair.releaseClient());
  // l_linger stays 0, so with l_onoff set the close below discards the connection with a reset
  // instead of ending it in order.
  linger abortive{};
  abortive.l_onoff = 1;
  pair.server().set_option(SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  pair.server().close();
  char byte = 0;
  ACE_Time_Value timeout(5);
  // A reset reported as an error gives -1, as does the five-second time-out, so both answer false.
  const ssize_t n = client.recv(&byte, 1, &timeout);
  client.close();
  return n == 0;
}

bool probeLoopbackConnect() {
  ensureAceStarted();
  ACE_SOCK_Acceptor listener;
  if (listener.open(ACE_INET_Addr(static_cast<u_short>(0), "127.0.0.1"), 1) != 0)
    throw std::runtime_error("StackBehaviour: cannot listen on loopback");
  ACE_INET_Addr bound;
  listener.get_local_addr(bound);
  ACE_SOCK_Connector connector;
  ACE_SOCK_Stream stream;
  // A zero time-out makes the connect non-blocking, as the library's
  // connector does it.
  const int result = connector.connect(stream, bound, &ACE_Time_Value::zero);
  stream.close();
  listener.close();
  return result == 0;
}

}  // namespace

bool resetReadsAsOrderlyEnd() {
  static const bool answer = probeResetRead();
  return answer;
}

bool loopbackConnectCompletesAtOnce() {
  static const bool answer = probeLoopbackConnect();
  return answer;
}

}  // namespace halvtest
