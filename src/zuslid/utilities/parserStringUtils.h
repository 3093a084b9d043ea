#pragma once
// Text helpers of the DriverSetup parser (trims and ASCII case: zu/text).

#include <cstddef>
#include <string>

#include "zu/text/Text.h"

namespace zuslid {

using zu::text::findNoCase;
using zu::text::trim;

// Copies at most capacity - 1 bytes of text into out and terminates it.
void copyTruncated(const std::string& text, char* out, size_t capacity);

}  // namespace zuslid
