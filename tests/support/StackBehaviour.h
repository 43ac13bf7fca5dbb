#pragma once
// Two things the socket stack under a test does its own way, found out by
// trying them once per process on loopback, so that a test can expect what
// this stack gives without naming the system it runs on.
//
// Linux and Windows report a peer's reset to the next read as a
// connection-reset error, and a non-blocking connect as in progress even on
// loopback. Wine 8 (whose sockets are the host's, handled by its server)
// reports the reset to the read as an orderly end (only a later write fails
// with the reset) and completes a loopback connect within the connect call.
//
// Any thread; the first call of each probes (a few milliseconds), later calls
// return the answer found then.
namespace halvtest {

// True when the first read after the peer's reset gives 0, not an error.
bool resetReadsAsOrderlyEnd();

// True when a non-blocking connect to a loopback listener has completed by
// the time the connect call returns.
bool loopbackConnectCompletesAtOnce();

}  // namespace halvtest
