#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "zuerr/Json.h"
#include "zuerr/Status.h"

namespace zuerr {

// One member of a tag written into an error context: a string, a number, or a
// nested object/array of further fields (array elements have a null key).
struct Field {
    enum class Kind { String, Int, UInt, Object, Array };

    Field(const char* k, const char* v) : key(k), kind(Kind::String), str(v) {}
    Field(const char* k, const std::string& v) : key(k), kind(Kind::String), str(v.c_str()) {}
    Field(const char* k, int32_t v) : key(k), kind(Kind::Int), num(v) {}
    Field(const char* k, uint32_t v) : key(k), kind(Kind::UInt), num(v) {}
    Field(const char* k, std::initializer_list<Field> members)
        : key(k), kind(Kind::Object), children(members) {}
    static Field array(const char* k, std::initializer_list<Field> elements) {
        Field f(k, elements);
        f.kind = Kind::Array;
        return f;
    }

    const char* key;
    Kind kind;
    const char* str = nullptr;
    int64_t num = 0;
    std::initializer_list<Field> children;
};

using Fields = std::initializer_list<Field>;
// Entries of "ordered_data": each one unnamed object of fields.
using Entries = std::initializer_list<Fields>;

// Writes the fields at cursor (growing form); returns the cursor after them.
char* addFields(Status& status, char* cursor, Fields fields, GrowFn grow = &growContext);

// The translator section written by raise sites of this library.
inline constexpr const char kTovarTranslator[] = "mxlator_Tovar";

// Sets code on status (merging rule) and, when accepted, tags the context:
// "error_constant", "file", "line", "component" = "Tovar", then the groups, then
// (when translator is not null) the translator section with the entries in its
// "ordered_data". Tagging never throws; a failed tag drops it and all later ones.
// Returns whether the code was accepted.
bool tagError(Status& status, ViStatus code, const char* constant, const char* file, int line,
              Fields groups = {}, Entries entries = {}, const char* translator = kTovarTranslator);

// Builds a fresh status with tagError and throws it as zuerr::Exception.
[[noreturn]] void raise(ViStatus code, const char* constant, const char* file, int line,
                        Fields groups = {}, Entries entries = {});

// Makes sure the status has a buffer (at least 4 bytes) and returns the cursor on
// the closing bracket of its context; null when that fails or the text is invalid.
char* contextCursor(Status& status);

// Appends "file", "line" and "component" = "Tovar" at cursor.
char* addLocation(Status& status, char* cursor, const char* file, int line);

}  // namespace zuerr

#define ZUERR_STRINGIFY_(x) #x
#define ZUERR_STRINGIFY(x) ZUERR_STRINGIFY_(x)

// ZUERR_RAISE(code) throws with "error_constant" = the code expression's text
// (macros expanded). ZUERR_RAISE_EX(code, groups, entries) adds groups and
// ordered_data entries, e.g.
//   ZUERR_RAISE_EX(ZUERR_IVI_ERROR_NULL_POINTER, {},
//                  {{{"type", "comment"}, {"comment", "Null parameter received."}}});
#define ZUERR_RAISE(code) ::zuerr::raise((code), ZUERR_STRINGIFY(code), __FILE__, __LINE__)
#define ZUERR_RAISE_EX(code, ...) \
    ::zuerr::raise((code), ZUERR_STRINGIFY(code), __FILE__, __LINE__, __VA_ARGS__)
// Non-throwing form: tags status and evaluates to whether the code was accepted.
#define ZUERR_TAG(status, code, ...) \
    ::zuerr::tagError((status), (code), ZUERR_STRINGIFY(code), __FILE__, __LINE__, ##__VA_ARGS__)
