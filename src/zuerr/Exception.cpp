/*
 * Destructors, plus what(), which returns the same error-context text the carried status holds.
 */
#include "zuerr/Exception.h"

namespace zuerr {

ExceptionBase::~ExceptionBase() = default;

const char* ExceptionBase::errorContext() const noexcept { return status_.context(); }

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return errorContext(); }

}  // namespace zuerr
