#pragma once

namespace platform {

// Identifier of the calling process.
int processId();

} // namespace platform
