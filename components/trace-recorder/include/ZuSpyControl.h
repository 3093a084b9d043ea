// Control functions of the trace recorder (libZuSpyLog.so), beside the eight
// service functions of tracing/ZuSpyApi.h.
//
// Start-up (at the first call into the recorder, never while it is being loaded):
// when the environment variable TOVAR_TRACE_FILE names a file (an absolute path), the
// recorder opens it for appending and tracing is on from the first call. The file
// receives one JSON object per line and per traced call (docs/tracing.md). A record
// that cannot be written is counted, the first failure is reported once on standard
// error, and the count reaches the file as a {"dropped":N} notice once writing works.
//
// When TOVAR_TRACE_CONTROL names a control file, a recorder thread looks at it every
// 200 ms: a file whose first word is "on" (or "1") switches tracing on, "off" (or
// "0") switches it off; it is read again whenever its time stamp or size changes.
// Only a regular file is read, opened without blocking: a FIFO or device is ignored
// with one message on standard error.
#pragma once

#include <cstdint>

extern "C" {

// Directs records to `path` (appended, created when missing); null or "" closes the
// current file and switches tracing off. Returns 0, or -1 when the file cannot be
// opened (tracing is then off).
typedef int32_t (*ZuSpyControl_SetFile_fn)(const char* path);

// Switches tracing on (non-zero) or off (0) while the process runs. Returns 0, or -1
// when asked to switch on without a trace file.
typedef int32_t (*ZuSpyControl_SetEnabled_fn)(int32_t enabled);

// Returns 1 while tracing is on, else 0.
typedef int32_t (*ZuSpyControl_IsEnabled_fn)(void);

// Records dropped since the last notice that reached the current trace file.
typedef uint64_t (*ZuSpyControl_DroppedRecords_fn)(void);

}  // extern "C"
