#pragma once
// ACE's process-wide start-up for the fixtures' sockets (on Windows it is
// what starts Winsock). Run once per process and never undone: the library
// under test starts ACE itself too, and ACE counts the starts, so an early
// fini from a fixture could tear ACE down under it.
namespace halvtest {

// Any thread; cheap after the first call.
void ensureAceStarted();

}  // namespace halvtest
