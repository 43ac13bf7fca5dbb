/*
 * Supplies send flags that turn SIGPIPE on a broken connection into EPIPE.
 */
#include "platform/stream_send_flags.h"

#include <sys/socket.h>

namespace platform {

int streamSendFlags() { return MSG_NOSIGNAL; }

}  // namespace platform
