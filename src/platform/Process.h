#pragma once
#include <string>
#include <vector>

namespace platform {

// Identifier of the calling process.
int processId();

// The system's identifier of the calling thread (a kernel thread id).
long threadId();

// False when no process with this id exists; true while it runs, also when it
// belongs to another user and cannot be inspected.
bool processAlive(int pid);

// The process's start time as the system records it, as text: a later process
// that reuses the id gives another text. Empty when it cannot be read.
std::string processStartStamp(int pid);

// Starts `program` (found on the search path) with `args`, without a shell and without
// waiting for it; the process is reaped when it ends. False with the reason in `error`
// when it cannot be started.
bool startDetached(const std::string& program, const std::vector<std::string>& args,
                   std::string& error);

}  // namespace platform
