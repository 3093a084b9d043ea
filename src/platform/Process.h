#pragma once
#include <string>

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

}  // namespace platform
