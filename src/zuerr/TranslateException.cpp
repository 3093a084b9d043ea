/*
 * Turns the exception in flight into a status code and context, copying zuerr exceptions' statuses
 * and describing standard exceptions with location and what() text.
 */
#include "zuerr/TranslateException.h"

#include <exception>
#include <new>
#include <typeinfo>

#include "zuerr/Codes.h"
#include "zuerr/Exception.h"
#include "zuerr/Json.h"
#include "zuerr/Raise.h"

namespace zuerr {

void translateException(Status& status) {
    try {
        // Rethrowing dispatches on the exception's type; other types propagate out of this
        // function.
        throw;
    } catch (const ExceptionBase& e) {
        status.takeFrom(e.status());
    } catch (const std::exception& e) {
        const ViStatus code =
            typeid(e) == typeid(std::bad_alloc) ? kIviErrorOutOfMemory : kIviErrorCannotRecover;
        // When the code is rejected, the location and what() text are appended to the existing
        // context instead.
        const bool accepted = status.setCode(code);
        char* cursor = contextCursor(status);
        if (accepted) cursor = addLocation(status, cursor, __FILE__, __LINE__);
        cursor = addLocation(status, cursor, __FILE__, __LINE__);
        addString(status, cursor, "std_exception_what", e.what());
    }
}

}  // namespace zuerr
