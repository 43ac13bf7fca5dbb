#include "platform/stream_send_flags.h"

namespace platform {

// Windows raises no signal for a write to a reset connection.
int streamSendFlags() { return 0; }

}  // namespace platform
