/*
 * Turns status codes and the calling thread's engine error information into text. getErrorMessage
 * describes one code into a fixed 256-byte buffer. getError and peekError both go through
 * describe, which reads the elaboration and then the primary and secondary codes. Those codes come
 * either from attributes, which leaves them in place, or from Ivi_GetErrorInfo, which takes them.
 * describe joins the code descriptions and the elaboration with blank lines in a BoundedText, and
 * every code is described by describeStatusCode.
 */
#include "miivi/erroraccessor/ErrorAccessor.h"

#include <memory>
#include <string>

#include "miivi/erroraccessor/BoundedText.h"
#include "miivi/IviWrapper.h"
#include "tovarerr/ErrorText.h"
#include "zuerr/Codes.h"
#include "zuerr/Raise.h"
#include "zuxlator/MxlWrapper.h"

namespace miivi {
namespace {

constexpr uint32_t kAttrPrimaryError = 1050101;
constexpr uint32_t kAttrSecondaryError = 1050102;
constexpr uint32_t kAttrErrorElaboration = 1050103;
constexpr int32_t kElaborationSize = 1024;
constexpr int32_t kSizeQueryBuffer = 4096;
constexpr size_t kMessageSize = 256;
constexpr int kMaxParameterPosition = 9;

[[noreturn]] void raiseNullPointer() {
    ZUERR_RAISE_EX(ZUERR_IVI_ERROR_NULL_POINTER, {},
                   {{{"type", "comment"}, {"comment", "Null parameter received."}}});
}

// Compares code with the engine's parameter-position error for each position from 1 to 9; any
// match counts.
bool isParameterPositionError(IviWrapperInterface& engine, int32_t code) {
    for (int p = 1; p <= kMaxParameterPosition; ++p) {
        if (engine.Ivi_ParamPositionError(p, true) == code) return true;
    }
    return false;
}

}  // namespace

void ErrorAccessor::describeStatusCode(uint32_t language, int32_t code, std::string& text,
                                       uint32_t flags) {
    // The back-ends describe codes with the same function, so a code reads the same
    // through every query.
    (void)translator_;
    text += tovarerr::describeCode(code, language, flags);
}

void ErrorAccessor::getErrorMessage(uint32_t language, int32_t statusCode, char* message,
                                    uint32_t flags) {
    if (message == nullptr) raiseNullPointer();
    std::string text;
    describeStatusCode(language, statusCode, text, flags);
    // Text longer than 255 bytes is cut, and a nonempty text always leaves the buffer
    // NUL-terminated.
    BoundedText(message, kMessageSize).append(text.data(), text.size());
}

int32_t ErrorAccessor::getError(uint32_t language, IviWrapperInterface& engine,
                                bool filterParameterErrors, int32_t* errorCode, int32_t bufferSize,
                                char* description, uint32_t flags) {
    return describe(language, engine, filterParameterErrors, true, errorCode, bufferSize,
                    description, flags);
}

void ErrorAccessor::peekError(uint32_t language, IviWrapperInterface& engine, char* description,
                              int32_t bufferSize, uint32_t flags) {
    int32_t code = 0;
    // Parameter-position errors are filtered and the primary code is dropped; consume false keeps
    // the engine's information for the caller.
    describe(language, engine, true, false, &code, bufferSize, description, flags);
}

int32_t ErrorAccessor::describe(uint32_t language, IviWrapperInterface& engine,
                                bool filterParameterErrors, bool consume, int32_t* errorCode,
                                int32_t bufferSize, char* description, uint32_t flags) {
    // A size query may pass null pointers: errorCode is tested again before it is written.
    if (bufferSize != 0 && (errorCode == nullptr || description == nullptr)) raiseNullPointer();

    int32_t primary = 0;
    int32_t secondary = 0;
    char elaboration[kElaborationSize] = {};
    // Read first because the consuming branch below takes the information; there,
    // Ivi_GetErrorInfo's own elaboration copy goes to a discarded buffer.
    int32_t status = engine.Ivi_GetAttributeViString("", kAttrErrorElaboration, 0, kElaborationSize,
                                                     elaboration, true);
    if (status < 0) return status;

    // A size query also reads through the attributes, so asking for the length leaves the
    // information for the call that follows.
    if (bufferSize == 0 || !consume) {
        status = engine.Ivi_GetAttributeViInt32("", kAttrPrimaryError, 0, &primary, true);
        if (status < 0) return status;
        status = engine.Ivi_GetAttributeViInt32("", kAttrSecondaryError, 0, &secondary, true);
        if (status < 0) return status;
    } else {
        char cleared[kElaborationSize];
        status = engine.Ivi_GetErrorInfo(&primary, &secondary, kElaborationSize, cleared, true);
        if (status < 0) return status;
    }

    // A size query describes into a scratch buffer to learn the length.
    std::unique_ptr<char[]> scratch;
    char* out = description;
    // A negative bufferSize gives capacity 0, so BoundedText writes nothing.
    size_t capacity = static_cast<size_t>(bufferSize > 0 ? bufferSize : 0);
    if (bufferSize == 0) {
        scratch.reset(new char[kSizeQueryBuffer]);
        scratch[0] = '\0';
        out = scratch.get();
        capacity = kSizeQueryBuffer;
    }
    BoundedText text(out, capacity);

    if (primary != 0) {
        std::string d;
        describeStatusCode(language, primary, d, flags);
        text.append(d.data(), d.size());
    }
    // With filtering on, a secondary code equal to a parameter-position error adds no text.
    if (secondary != 0 && !(filterParameterErrors && isParameterPositionError(engine, secondary))) {
        std::string d;
        describeStatusCode(language, secondary, d, flags);
        // Blank-line separators go only between parts, never before the first one.
        if (text.length() > 0) text.append("\n\n");
        text.append(d.data(), d.size());
    }
    if (elaboration[0] != '\0') {
        if (text.length() > 0) text.append("\n\n");
        text.append(elaboration);
    }
    if (errorCode != nullptr) *errorCode = primary;

    // Example: a 30-byte primary description and a 10-byte elaboration make 30 + 2 + 10 = 42
    // bytes, so 43 is returned to count the NUL. A nonzero primary with empty text still returns
    // 1. The 4096-byte scratch buffer caps the result at 4096.
    if (bufferSize == 0 && (primary != 0 || text.length() > 0)) {
        return static_cast<int32_t>(text.length() + 1);
    }
    return 0;
}

}  // namespace miivi
