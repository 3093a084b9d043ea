/*
 * Writes a tagged error context into a Status. tagError sets the code first, then chains cursors
 * through the growing inserts: each step gets the cursor the previous one returned, and a null
 * cursor passes through, so after one failed insert the later ones write nothing. addFields walks
 * a tree of Field descriptors and recurses for nested objects and arrays. raise builds a fresh
 * status this way and throws it.
 */
#include "zuerr/Raise.h"

#include <cstring>

#include "zuerr/Exception.h"

namespace zuerr {

char* addFields(Status& status, char* cursor, Fields fields, GrowFn grow) {
    for (const Field& f : fields) {
        // Checked before each field, so one failed insert skips every later sibling; an empty list
        // returns the cursor unchanged.
        if (!cursor) return nullptr;
        switch (f.kind) {
            case Field::Kind::String:
                cursor = addString(status, cursor, f.key, f.str, grow);
                break;
            case Field::Kind::Int:
                // The Field constructors store only int32_t or uint32_t values in num, so this
                // cast gives back the stored value.
                cursor = addInt(status, cursor, f.key, static_cast<int32_t>(f.num), grow);
                break;
            case Field::Kind::UInt:
                cursor = addUInt(status, cursor, f.key, static_cast<uint32_t>(f.num), grow);
                break;
            case Field::Kind::Object:
            case Field::Kind::Array: {
                char* inner = f.kind == Field::Kind::Object ? addObject(status, cursor, f.key, grow)
                                                            : addArray(status, cursor, f.key, grow);
                // addObject/addArray return the cursor on the new closing bracket, so the children
                // go inside it, and addFields leaves the cursor on that bracket again.
                inner = addFields(status, inner, f.children, grow);
                // Stepping one past the bracket places the next sibling after the nested value
                // instead of inside it, e.g. {"a":{"b":1},"c":2}.
                cursor = inner ? inner + 1 : nullptr;
                break;
            }
        }
    }
    return cursor;
}

char* contextCursor(Status& status) {
    // Asking for 4 bytes gives a status with no buffer a "{}" text, so endOf can find its closing
    // bracket.
    if (!status.ensureCapacity(4) || !status.text()) return nullptr;
    return endOf(status.text());
}

char* addLocation(Status& status, char* cursor, const char* file, int line) {
    cursor = addString(status, cursor, "file", file);
    cursor = addInt(status, cursor, "line", line);
    return addString(status, cursor, "component", "Tovar");
}

bool tagError(Status& status, ViStatus code, const char* constant, const char* file, int line,
              Fields groups, Entries entries, const char* translator) {
    if (!status.setCode(code)) return false;
    char* cursor = contextCursor(status);
    // The return value reports only that the code was accepted; a context that cannot be tagged is
    // dropped silently.
    if (!cursor) return true;
    cursor = addString(status, cursor, "error_constant", constant);
    cursor = addLocation(status, cursor, file, line);
    cursor = addFields(status, cursor, groups);
    if (!cursor || !translator) return true;
    const bool ours = std::strcmp(translator, kTovarTranslator) == 0;
    // Only this library's own translator gets the initialiser; any other name is passed a null
    // one.
    char* list = addTranslatorSection(status, translator, ours ? &initTovarTranslator : nullptr);
    for (const Fields& entry : entries) {
        // A null key makes each entry an unnamed array element; a null list gives null here, and
        // the loop stops.
        char* obj = addObject(status, list, nullptr);
        obj = addFields(status, obj, entry);
        if (!obj) break;
        list = obj + 1;  // back on the array's closing bracket
    }
    return true;
}

void raise(ViStatus code, const char* constant, const char* file, int line, Fields groups,
           Entries entries) {
    Status status;
    // A fresh status holds code 0, so any nonzero code is accepted; code 0 is rejected, and the
    // exception then carries code 0 with no context.
    tagError(status, code, constant, file, line, groups, entries);
    throw Exception(std::move(status));
}

}  // namespace zuerr
