#pragma once
// Capture hook of the trace library stand-in, for tests: the sink receives
// every trace() and trace_fun() line with its level, whatever the configured
// threshold. Any thread may call the sink, concurrently; it must not trace.
#include "Fennick.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*FennickSink)(int level, const char* line, void* context);

// Installs (or, with null, removes) the sink. Returns once no thread is still
// inside the previous sink.
FENNICK_API void fennickSetSink(FennickSink sink, void* context);

#ifdef __cplusplus
}
#endif
