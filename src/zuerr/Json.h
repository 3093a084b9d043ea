#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "zuerr/Status.h"

// In-place JSON error context: cursor operations and reader.
//
// A cursor is a position inside a status's text buffer. Inserts at a cursor on an
// opening bracket go right after it; at any other position they go at the cursor.
// Each insert returns the cursor right after the inserted element (for inserts
// before a closing bracket that is the bracket again), or null when there is no
// room; a null cursor in gives null out. Free room is found from the text's NUL
// and the sentinel, so the plain forms never write past the buffer.
namespace zuerr {

// Deepest nesting of arrays and objects the reader accepts (it recurses per level);
// deeper text is invalid.
constexpr int kMaxJsonDepth = 512;

// Validates text as exactly one JSON object or array (surrounding whitespace
// allowed) and returns the position of its closing bracket; null if invalid.
char* endOf(char* text);
const char* endOf(const char* text);

// Closing bracket of the object or array starting at p (after whitespace); the
// text after it is not examined. Null if that value is not a valid object/array.
const char* closingBracketOf(const char* p);

// Plain inserts (no growth). The cursor must lie in a text built by these
// operations (for a cursor on a closing bracket the text before it is examined).
char* addString(char* cursor, const char* key, const char* value);
char* addInt(char* cursor, const char* key, int32_t value);
char* addUInt(char* cursor, const char* key, uint32_t value);
char* addObject(char* cursor, const char* key);  // returns cursor on the new '}'
char* addArray(char* cursor, const char* key);   // returns cursor on the new ']'

// Growth function: enlarges the status's buffer and returns the cursor at the same
// offset in the new buffer, or null when growth fails.
using GrowFn = char* (*)(Status& status, char* cursor);

// Default growth: asks for 2 x capacity - 2 bytes, fails below capacity 2 or above
// 0x7FFFFFFF, validates the text with endOf.
char* growContext(Status& status, char* cursor);

// Growing inserts: retry after growth until the insert fits or growth fails. Any
// cursor inside the status's text is accepted; nothing outside the buffer is read.
char* addString(Status& status, char* cursor, const char* key, const char* value,
                GrowFn grow = &growContext);
char* addInt(Status& status, char* cursor, const char* key, int32_t value,
             GrowFn grow = &growContext);
char* addUInt(Status& status, char* cursor, const char* key, uint32_t value,
              GrowFn grow = &growContext);
char* addObject(Status& status, char* cursor, const char* key, GrowFn grow = &growContext);
char* addArray(Status& status, char* cursor, const char* key, GrowFn grow = &growContext);

// Position of the value of key in the object at objectText (after the colon and
// whitespace), or null. Keys are compared after unescaping.
char* findMember(char* objectText, const char* key);
const char* findMember(const char* objectText, const char* key);

// Called by addTranslatorSection before "ordered_data" is created, with the cursor
// inside the new "translator_info" object; returns the cursor after its inserts.
using InitFn = char* (*)(Status& status, char* cursor);

// Initialiser of this library's translator: "is_debug" = "0", "version" = 1.
char* initTovarTranslator(Status& status, char* cursor);

// Returns a cursor inside the "ordered_data" array that belongs to translatorName,
// creating "translator", "translator_info" and "ordered_data" as needed; null when
// the context is invalid, belongs to another translator or cannot grow.
char* addTranslatorSection(Status& status, const char* translatorName, InitFn initialise);

// ---- Reader ---------------------------------------------------------------

// End of the JSON value starting at p (after whitespace): position right after it.
// Null if the value is invalid.
const char* skipValue(const char* p);

// The first byte at or after p that does not stand for itself inside a JSON string
// (a quote, backslash, control byte or the terminating NUL).
const char* plainRunEnd(const char* p);

// Reads a string value (escapes decoded, \u and surrogate pairs produce UTF-8).
bool readString(const char* value, std::string& out);

// Reads a number as an integer: "%i" without fraction/exponent, else as a double
// (locale-independent) converted to an integer.
bool readInt(const char* value, int32_t& out);

// Reads a number as a double.
bool readDouble(const char* value, double& out);

// Member names and value positions of the object at p, in order; empty if invalid.
std::vector<std::pair<std::string, const char*>> objectMembers(const char* p);

// Value positions of the elements of the array at p, in order; empty if invalid.
std::vector<const char*> arrayElements(const char* p);

// Number of bytes the escaped form of s takes inside quotes.
size_t escapedLength(const char* s);

// Appends s escaped as inside quotes (the quotes not included); a NUL byte becomes \u0000.
void appendEscaped(std::string& out, const std::string& s);

}  // namespace zuerr
