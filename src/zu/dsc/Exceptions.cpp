/*
 * Gives each text-conversion exception its fixed message and error code; the base answers for an
 * unspecified failure.
 */
#include "zu/dsc/Exceptions.h"

namespace zu::dsc::exception {

// Defined out of line so the class's virtual table is emitted in this file.
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return "unspecified exception"; }
int32_t Exception::errorCode() const noexcept { return -1; }

const char* InvalidArgument::what() const noexcept { return "Invalid argument(s)"; }
// Each code is written unsigned with the top bit set, so the cast yields a negative int32_t.
int32_t InvalidArgument::errorCode() const noexcept { return static_cast<int32_t>(0x8ABC700Fu); }

const char* OutOfRange::what() const noexcept { return "Out of range"; }
int32_t OutOfRange::errorCode() const noexcept { return static_cast<int32_t>(0x8ABC7007u); }

const char* BufferOverflow::what() const noexcept { return "Buffer overflowed"; }
int32_t BufferOverflow::errorCode() const noexcept { return static_cast<int32_t>(0x8ABC7017u); }

const char* InvalidSequence::what() const noexcept { return "Invalid UTF8 encoding sequence"; }
int32_t InvalidSequence::errorCode() const noexcept { return static_cast<int32_t>(0x8ABC7030u); }

}  // namespace zu::dsc::exception
