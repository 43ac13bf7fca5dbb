#pragma once
// The controller's trace lines: source text "src\Halvane", function texts
// "Halvane::" and the operation.
#include "Trace.h"

#define HV_TRACE(level, op, format, ...) HALV_TRACE(level, "src\\Halvane", "Halvane::" op, format, ##__VA_ARGS__)
