#pragma once
#include "zuerr/Status.h"

namespace zuerr {

// Converts the exception in flight (call inside a catch block) into status:
// a zuerr::ExceptionBase is merged with takeFrom; a std::exception gives
// 0xBFFA0056 for exactly std::bad_alloc, else 0xBFFA0000, with "file", "line",
// "component" and "std_exception_what". Anything else is rethrown.
void translateException(Status& status);

}  // namespace zuerr
