#pragma once
// Sending on a connected stream socket.

namespace platform {

// Flags for a send on a stream socket so that writing to a connection the
// peer has reset fails with an error instead of raising a signal
// (MSG_NOSIGNAL on POSIX; nothing is needed on Windows). Any thread.
int streamSendFlags();

}  // namespace platform
