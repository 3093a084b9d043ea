#pragma once
// The five families of generated exports and the hand-written entry points,
// each with its own message-language accessor.

#include <cstdint>

namespace miivi {
class LanguageAccessor;
}

namespace dvlgen {

// HandCoded: the hand-written entry points (open, close, error queries).
enum class Family : uint8_t { Main, Private, Obsolete, FD, InternalIvi, HandCoded };

// Value of the "file" tag of the family's own errors.
const char* familySourceFile(Family family);

// Raises 0xBFFA0011 for an operation the plug-in does not export, tagged
// with the family's file and the given line.
[[noreturn]] void raiseNotSupported(Family family, int line);

// Process-wide language accessor of a family.
miivi::LanguageAccessor& languageAccessor(Family family);

}  // namespace dvlgen

namespace Tovar {

// Language accessor of the hand-written entry points (open, close, error
// queries); its default follows the language chosen at every open.
inline miivi::LanguageAccessor& handCodedLanguageAccessor() {
    return dvlgen::languageAccessor(dvlgen::Family::HandCoded);
}

}  // namespace Tovar
