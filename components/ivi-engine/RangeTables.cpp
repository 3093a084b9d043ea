// Range tables and string-value tables: validation, entry lookups by value, string, index,
// command value or coerced value, and building tables at run time.

#include <cstdlib>
#include <cstring>

#include "Session.h"

using namespace zuivi;

namespace {

// Compares the cmdString pointer itself with IVI_RANGE_TABLE_END_STRING, not its characters, so a
// terminator must carry that very pointer.
bool isEnd(const IviRangeTableEntry& e) { return e.cmdString == IVI_RANGE_TABLE_END_STRING; }

// Counts entries before the terminator; a table with null rangeValues counts as empty. The walk
// relies on a terminator being present.
ViInt32 entryCount(const IviRangeTable& t) {
    ViInt32 n = 0;
    while (t.rangeValues != nullptr && !isEnd(t.rangeValues[n])) ++n;
    return n;
}

// Selects which entry field findEntry compares against the key.
enum class Key { Value, String, Index, CmdValue, CoercedVal };

// Shared lookup behind all generated Ivi_Get*EntryFrom* functions: numeric keys arrive as double,
// text keys as text, and the first entry in table order that matches wins. Each output pointer is
// optional; the matched entry's numbers are cast to T, so for ViInt32 a minimum of 2.7 comes back
// as 2. Returns ZUIVI_ERROR_NOT_IN_TABLE when nothing matches.
template <class T>
ViStatus findEntry(Key key, double value, ViConstString text, IviRangeTablePtr table,
                   T* discreteOrMin, T* maxValue, T* coerced, ViInt32* tableIndex,
                   ViConstString* cmdString, ViInt32* cmdValue) {
    if (table == nullptr || table->rangeValues == nullptr) return ZUIVI_ERROR_INVALID_RANGE_TABLE;
    const ViInt32 n = entryCount(*table);
    for (ViInt32 i = 0; i < n; ++i) {
        const IviRangeTableEntry& e = table->rangeValues[i];
        bool hit = false;
        switch (key) {
            case Key::Value:
                // Discrete tables need exact equality; other tables accept any value between min
                // and max inclusive, so with an entry 0..10 the key 10 hits but 10.5 does not.
                hit = table->type == IVI_VAL_DISCRETE
                          ? value == e.discreteOrMinValue
                          : value >= e.discreteOrMinValue && value <= e.maxValue;
                break;
            case Key::String:
                // Compares text by content, case-sensitive; a null key or entry string never
                // matches.
                hit = text != nullptr && e.cmdString != nullptr &&
                      std::strcmp(text, e.cmdString) == 0;
                break;
            case Key::Index:
                // The index is the entry's position, so index 2 finds the third entry and an index
                // at or beyond the count finds nothing.
                hit = static_cast<double>(i) == value;
                break;
            case Key::CmdValue:
                hit = static_cast<double>(e.cmdValue) == value;
                break;
            case Key::CoercedVal:
                // Coerced tables match on coercedValue; other table types match on
                // discreteOrMinValue instead. For a coerced entry 0..9.99 coerced to 5, key 5 hits
                // and key 0 does not.
                hit = (table->type == IVI_VAL_COERCED ? e.coercedValue : e.discreteOrMinValue) ==
                      value;
                break;
        }
        if (!hit) continue;
        if (discreteOrMin) *discreteOrMin = static_cast<T>(e.discreteOrMinValue);
        if (maxValue) *maxValue = static_cast<T>(e.maxValue);
        if (coerced) *coerced = static_cast<T>(e.coercedValue);
        if (tableIndex) *tableIndex = i;
        if (cmdString) *cmdString = e.cmdString;
        if (cmdValue) *cmdValue = e.cmdValue;
        return VI_SUCCESS;
    }
    return ZUIVI_ERROR_NOT_IN_TABLE;
}

}  // namespace

extern "C" {

// Walks a table ended by an entry with a null string and returns the first string whose value
// matches; the string handed back is the table's own pointer.
ZUIVI_EXPORT ViStatus Ivi_GetStringFromTable(const IviStringValueEntry* table, ViInt32 value,
                                             ViConstString* string) {
    if (table == nullptr || string == nullptr) return IVI_ERROR_NULL_POINTER;
    for (; table->string != nullptr; ++table) {
        if (table->value == value) {
            *string = table->string;
            return VI_SUCCESS;
        }
    }
    return ZUIVI_ERROR_NOT_IN_TABLE;
}
// Reverse of Ivi_GetStringFromTable: exact, case-sensitive text match; the first matching entry
// wins.
ZUIVI_EXPORT ViStatus Ivi_GetValueFromTable(const IviStringValueEntry* table, ViConstString string,
                                            ViInt32* value) {
    if (table == nullptr || string == nullptr || value == nullptr) return IVI_ERROR_NULL_POINTER;
    for (; table->string != nullptr; ++table) {
        if (std::strcmp(table->string, string) == 0) {
            *value = table->value;
            return VI_SUCCESS;
        }
    }
    return ZUIVI_ERROR_NOT_IN_TABLE;
}
// Checks that the type lies between IVI_VAL_DISCRETE and IVI_VAL_COERCED and, for non-discrete
// tables, that no entry's minimum exceeds its maximum; an entry 5..3 fails, while discrete tables
// ignore maxValue.
ZUIVI_EXPORT ViStatus Ivi_ValidateRangeTable(IviRangeTablePtr rangeTable) {
    if (rangeTable == nullptr || rangeTable->rangeValues == nullptr)
        return ZUIVI_ERROR_INVALID_RANGE_TABLE;
    if (rangeTable->type < IVI_VAL_DISCRETE || rangeTable->type > IVI_VAL_COERCED)
        return ZUIVI_ERROR_INVALID_RANGE_TABLE;
    const ViInt32 n = entryCount(*rangeTable);
    for (ViInt32 i = 0; i < n; ++i) {
        const IviRangeTableEntry& e = rangeTable->rangeValues[i];
        if (rangeTable->type != IVI_VAL_DISCRETE && e.discreteOrMinValue > e.maxValue)
            return ZUIVI_ERROR_INVALID_RANGE_TABLE;
    }
    return VI_SUCCESS;
}
// The count stops at the first terminator, so it counts entries set so far, not the size allocated
// by Ivi_RangeTableNew.
ZUIVI_EXPORT ViStatus Ivi_GetRangeTableNumEntries(IviRangeTablePtr rangeTable,
                                                  ViInt32* numEntries) {
    if (rangeTable == nullptr || numEntries == nullptr) return IVI_ERROR_NULL_POINTER;
    *numEntries = entryCount(*rangeTable);
    return VI_SUCCESS;
}

// Generates the five typed lookups for one type; each converts its key to double and hands
// findEntry the matching Key, passing text only for the string lookup.
#define ZUIVI_ENTRY(T)                                                                             \
    ZUIVI_EXPORT ViStatus Ivi_Get##T##EntryFromValue(                                              \
        T value, IviRangeTablePtr rangeTable, T* discreteOrMinValue, T* maxValue, T* coercedValue, \
        ViInt32* tableIndex, ViConstString* commandString, ViInt32* commandValue) {                \
        return findEntry<T>(Key::Value, static_cast<double>(value), nullptr, rangeTable,           \
                            discreteOrMinValue, maxValue, coercedValue, tableIndex, commandString, \
                            commandValue);                                                         \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_Get##T##EntryFromString(                                             \
        ViConstString keyCommandString, IviRangeTablePtr rangeTable, T* discreteOrMinValue,        \
        T* maxValue, T* coercedValue, ViInt32* tableIndex, ViConstString* commandString,           \
        ViInt32* commandValue) {                                                                   \
        return findEntry<T>(Key::String, 0, keyCommandString, rangeTable, discreteOrMinValue,      \
                            maxValue, coercedValue, tableIndex, commandString, commandValue);      \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_Get##T##EntryFromIndex(                                              \
        ViInt32 index, IviRangeTablePtr rangeTable, T* discreteOrMinValue, T* maxValue,            \
        T* coercedValue, ViInt32* tableIndex, ViConstString* commandString,                        \
        ViInt32* commandValue) {                                                                   \
        return findEntry<T>(Key::Index, index, nullptr, rangeTable, discreteOrMinValue, maxValue,  \
                            coercedValue, tableIndex, commandString, commandValue);                \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_Get##T##EntryFromCmdValue(                                           \
        ViInt32 keyCommandValue, IviRangeTablePtr rangeTable, T* discreteOrMinValue, T* maxValue,  \
        T* coercedValue, ViInt32* tableIndex, ViConstString* commandString,                        \
        ViInt32* commandValue) {                                                                   \
        return findEntry<T>(Key::CmdValue, keyCommandValue, nullptr, rangeTable,                   \
                            discreteOrMinValue, maxValue, coercedValue, tableIndex, commandString, \
                            commandValue);                                                         \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_Get##T##EntryFromCoercedVal(                                         \
        T keyCoercedValue, IviRangeTablePtr rangeTable, T* discreteOrMinValue, T* maxValue,        \
        T* coercedValue, ViInt32* tableIndex, ViConstString* commandString,                        \
        ViInt32* commandValue) {                                                                   \
        return findEntry<T>(Key::CoercedVal, static_cast<double>(keyCoercedValue), nullptr,        \
                            rangeTable, discreteOrMinValue, maxValue, coercedValue, tableIndex,    \
                            commandString, commandValue);                                          \
    }
// Instantiated for ViReal64, ViInt32 and ViInt64, giving fifteen exported functions.
ZUIVI_ENTRY(ViReal64)
ZUIVI_ENTRY(ViInt32)
ZUIVI_ENTRY(ViInt64)
#undef ZUIVI_ENTRY

ZUIVI_EXPORT ViStatus Ivi_RangeTableNew(ViSession vi, ViInt32 numberOfEntries, ViInt32 typeOfTable,
                                        ViBoolean hasMin, ViBoolean hasMax,
                                        IviRangeTablePtr* rangeTable) {
    // Creates a table with room for numberOfEntries entries plus a terminator; zero entries gives
    // a table holding only the terminator.
    if (rangeTable == nullptr) return IVI_ERROR_NULL_POINTER;
    if (numberOfEntries < 0 || typeOfTable < IVI_VAL_DISCRETE || typeOfTable > IVI_VAL_COERCED)
        return IVI_ERROR_INVALID_VALUE;
    // Both blocks come from calloc so Ivi_RangeTableFree can release them with free; if either
    // allocation fails, both are freed and nothing is returned.
    auto* t = static_cast<IviRangeTable*>(std::calloc(1, sizeof(IviRangeTable)));
    auto* e = static_cast<IviRangeTableEntry*>(
        std::calloc(static_cast<size_t>(numberOfEntries) + 1, sizeof(IviRangeTableEntry)));
    if (t == nullptr || e == nullptr) {
        std::free(t);
        std::free(e);
        return IVI_ERROR_OUT_OF_MEMORY;
    }
    // Every slot, the extra one included, starts as a terminator, so the table counts zero entries
    // until Ivi_SetRangeTableEntry fills slots from index 0; with 3 entries, slots 0 to 3 all
    // start as end markers.
    for (ViInt32 i = 0; i <= numberOfEntries; ++i) e[i].cmdString = IVI_RANGE_TABLE_END_STRING;
    t->type = typeOfTable;
    t->hasMin = hasMin;
    t->hasMax = hasMax;
    t->rangeValues = e;
    *rangeTable = t;
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_RangeTableFree(ViSession vi, IviRangeTablePtr rangeTable,
                                         ViBoolean freeCommandStrings) {
    // A null table is accepted and treated as already freed.
    if (rangeTable == nullptr) return VI_SUCCESS;
    // Command strings are freed only on request, walking up to the terminator; strings set through
    // Ivi_SetRangeTableEntry are strdup copies owned by the table.
    if (freeCommandStrings && rangeTable->rangeValues != nullptr) {
        for (ViInt32 i = 0; !isEnd(rangeTable->rangeValues[i]); ++i)
            std::free(rangeTable->rangeValues[i].cmdString);
    }
    std::free(rangeTable->rangeValues);
    std::free(rangeTable);
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_SetRangeTableEntry(IviRangeTablePtr rangeTable, ViInt32 index,
                                             ViReal64 discreteOrMinValue, ViReal64 maxValue,
                                             ViReal64 coercedValue, ViConstString commandString,
                                             ViInt32 commandValue) {
    // Writes into the slot at index; the caller must keep index within the allocated size, as only
    // negative values are rejected here.
    if (rangeTable == nullptr || rangeTable->rangeValues == nullptr) return IVI_ERROR_NULL_POINTER;
    if (index < 0) return IVI_ERROR_INVALID_VALUE;
    IviRangeTableEntry& e = rangeTable->rangeValues[index];
    e.discreteOrMinValue = discreteOrMinValue;
    e.maxValue = maxValue;
    e.coercedValue = coercedValue;
    // The command string is duplicated with strdup, so the caller keeps its own text and the copy
    // is released by Ivi_RangeTableFree with freeCommandStrings set. Filling a slot that held a
    // terminator moves the table's end one slot further when the next slot is still a terminator.
    e.cmdString = commandString != nullptr ? strdup(commandString) : nullptr;
    e.cmdValue = commandValue;
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_SetRangeTableEntryViInt64(IviRangeTablePtr rangeTable, ViInt32 index,
                                                    ViInt64 discreteOrMinValue, ViInt64 maxValue,
                                                    ViInt64 coercedValue,
                                                    ViConstString commandString,
                                                    ViInt32 commandValue) {
    // Converts the 64-bit values to ViReal64 and delegates, so the same checks and string copy
    // apply.
    return Ivi_SetRangeTableEntry(rangeTable, index, static_cast<ViReal64>(discreteOrMinValue),
                                  static_cast<ViReal64>(maxValue),
                                  static_cast<ViReal64>(coercedValue), commandString, commandValue);
}
ZUIVI_EXPORT ViStatus Ivi_SetRangeTableEnd(IviRangeTablePtr rangeTable, ViInt32 index) {
    if (rangeTable == nullptr || rangeTable->rangeValues == nullptr) return IVI_ERROR_NULL_POINTER;
    if (index < 0) return IVI_ERROR_INVALID_VALUE;
    // Overwrites slot index with IVI_RANGE_TABLE_LAST_ENTRY; index must lie within the allocated
    // size, as only negatives are rejected.
    rangeTable->rangeValues[index] = IviRangeTableEntry IVI_RANGE_TABLE_LAST_ENTRY;
    return VI_SUCCESS;
}
}  // extern "C"
