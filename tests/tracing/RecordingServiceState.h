// Shared state of the recording trace service (one source per group of exports,
// combined per variant in CMakeLists.txt).
#pragma once

#include <cstdint>
#include <mutex>

#include "tracing/RecordingService.h"

#define REC_EXPORT extern "C" __attribute__((visibility("default")))

namespace recsvc {

void add(RecordedCall call);
RecordedCall element(const char* fn, uint64_t cookie, int32_t index, const void* data,
                     uint32_t elementSize, uint64_t total, const char* name, uint32_t code);
int32_t* modeWord();
// Next cookie, or 0 while the test asks for zero cookies.
uint64_t nextCookie();

}  // namespace recsvc
