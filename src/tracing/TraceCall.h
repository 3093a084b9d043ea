// iotracetools::TraceCall, declared with the linker it uses.
#pragma once

#include "tracing/IOTraceLinker.h"
