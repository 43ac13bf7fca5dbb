#pragma once
// The trace lines of a session's byte-stream layer: the session itself and
// its send side (SendBuffer) write them under the session's source and
// function texts.
#include "Trace.h"

#define SB_TRACE(level, op, format, ...) \
  HALV_TRACE(level, "..\\..\\..\\SessionBase", "halv::SessionBase::" op, format, ##__VA_ARGS__)
