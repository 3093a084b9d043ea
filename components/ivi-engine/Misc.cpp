// Session queries, queues, range tables, memory, simulated I/O and the operations this engine
// does not offer (class drivers, simulation drivers, configuration-store handles).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

#include "Messages.h"
#include "Session.h"

using namespace zuivi;

namespace {

// Runs f while holding the session's recursive mutex, so f may call other engine functions that
// lock the same session on this thread. An unknown handle returns IVI_ERROR_INVALID_SESSION_HANDLE
// without calling f.
template <class F>
ViStatus withSession(ViSession vi, F f) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    return f(*s);
}

// An unknown handle reads as VI_FALSE, the same as a flag that is off.
ViBoolean sessionFlag(ViSession vi, ViAttr id) {
    SessionPtr s = findSession(vi);
    if (!s) return VI_FALSE;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    return s->flag(id) ? VI_TRUE : VI_FALSE;
}

// Simulated instrument I/O: accepted and discarded when simulating, otherwise there is no I/O.
ViStatus simulatedIo(ViSession vi) {
    return withSession(vi, [](Session& s) {
        return s.flag(IVI_ATTR_SIMULATE) ? VI_SUCCESS : ZUIVI_ERROR_NO_INSTRUMENT_IO;
    });
}

// Only checks that the handle names a live session; result is passed through unchanged when it
// does.
ViStatus checkedSession(ViSession vi, ViStatus result) {
    return findSession(vi) ? result : IVI_ERROR_INVALID_SESSION_HANDLE;
}

// The end marker is found by comparing the cmdString pointer with IVI_RANGE_TABLE_END_STRING, not
// its text, so a terminating entry must hold that very pointer.
bool isEnd(const IviRangeTableEntry& e) { return e.cmdString == IVI_RANGE_TABLE_END_STRING; }

// Counts the entries before the end marker, and a table without rangeValues counts as 0. The scan
// has no other bound, so the table must contain a marker.
ViInt32 entryCount(const IviRangeTable& t) {
    ViInt32 n = 0;
    while (t.rangeValues != nullptr && !isEnd(t.rangeValues[n])) ++n;
    return n;
}

// Selects which entry field findEntry matches against.
enum class Key { Value, String, Index, CmdValue, CoercedVal };

// Shared lookup behind every Ivi_Get*EntryFrom* function. Keys arrive as double, and the first
// matching entry wins. Each non-null output pointer receives that entry's fields, with numbers
// converted to T. No match gives ZUIVI_ERROR_NOT_IN_TABLE and leaves all outputs untouched.
template <class T>
ViStatus findEntry(Key key, double value, ViConstString text, IviRangeTablePtr table, T* discreteOrMin,
                   T* maxValue, T* coerced, ViInt32* tableIndex, ViConstString* cmdString,
                   ViInt32* cmdValue) {
    if (table == nullptr || table->rangeValues == nullptr) return ZUIVI_ERROR_INVALID_RANGE_TABLE;
    // The count is taken once, so the end marker bounds the search and later slots are never
    // examined.
    const ViInt32 n = entryCount(*table);
    for (ViInt32 i = 0; i < n; ++i) {
        const IviRangeTableEntry& e = table->rangeValues[i];
        bool hit = false;
        switch (key) {
            case Key::Value:
                // Discrete tables need exact equality; other types match an inclusive span. So 10
                // hits an entry 0..10, while 10.5 does not.
                hit = table->type == IVI_VAL_DISCRETE
                          ? value == e.discreteOrMinValue
                          : value >= e.discreteOrMinValue && value <= e.maxValue;
                break;
            case Key::String:
                hit = text != nullptr && e.cmdString != nullptr && std::strcmp(text, e.cmdString) == 0;
                break;
            // Matches on the entry's position, so index 2 returns the third entry. Negative
            // indexes, or indexes at or past the end marker, find nothing.
            case Key::Index: hit = static_cast<double>(i) == value; break;
            case Key::CmdValue: hit = static_cast<double>(e.cmdValue) == value; break;
            case Key::CoercedVal:
                // Coerced tables match on coercedValue; every other type falls back to
                // discreteOrMinValue.
                hit = (table->type == IVI_VAL_COERCED ? e.coercedValue : e.discreteOrMinValue) == value;
                break;
        }
        if (!hit) continue;
        // Every output is optional; a null pointer simply skips that field.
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

// An empty queue is success with an empty string, so empty output rather than a status marks the
// end.
ViStatus nextString(std::deque<std::string>& queue, ViInt32 size, ViChar* buffer) {
    if (queue.empty()) {
        if (size > 0 && buffer != nullptr) buffer[0] = '\0';
        return VI_SUCCESS;
    }
    const ViStatus st = copyOut(queue.front(), size, buffer);
    if (st == VI_SUCCESS) queue.pop_front();  // consumed only when it was copied whole
    return st;
}

// Nothing is logged while interchange checking is off or when the text is empty. At
// IVI_MAX_QUEUE_ENTRIES the oldest warning is dropped first.
ViStatus logWarning(ViSession vi, const std::string& text) {
    return withSession(vi, [&](Session& s) {
        if (!s.flag(IVI_ATTR_INTERCHANGE_CHECK) || text.empty()) return VI_SUCCESS;
        if (s.interchangeWarnings.size() >= IVI_MAX_QUEUE_ENTRIES) s.interchangeWarnings.pop_front();
        s.interchangeWarnings.push_back(text);
        return VI_SUCCESS;
    });
}

// The callback is copied under the lock and called after the lock is released, so other threads
// can use the session while it runs. A disabled check or a null callback gives VI_SUCCESS.
ViStatus interchangeCheck(ViSession vi, ViConstString functionName) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    IviInterchangeCheckCallback cb = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(s->mutex);
        if (!s->flag(IVI_ATTR_INTERCHANGE_CHECK)) return VI_SUCCESS;
        cb = s->interchangeCallback;
    }
    return cb != nullptr ? cb(vi, functionName) : VI_SUCCESS;
}

// Storage behind Ivi_GetPtrToSpecialViReal64Value, whose callers receive pointers into this array.
// The slots hold, in order, 0, NaN, +infinity and -infinity.
ViReal64 g_special[4] = {0.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

}  // namespace

extern "C" {

// An unknown handle reads as VI_FALSE.
ZUIVI_EXPORT ViBoolean Ivi_NeedToCheckStatus(ViSession vi) {
    SessionPtr s = findSession(vi);
    if (!s) return VI_FALSE;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    return s->needToCheckStatus ? VI_TRUE : VI_FALSE;
}
ZUIVI_EXPORT ViStatus Ivi_SetNeedToCheckStatus(ViSession vi, ViBoolean needToCheckStatus) {
    return withSession(vi, [&](Session& s) {
        // Any non-zero ViBoolean is stored as true.
        s.needToCheckStatus = needToCheckStatus != VI_FALSE;
        return VI_SUCCESS;
    });
}
// There is no instrument I/O session, so every handle gives 0.
ZUIVI_EXPORT ViSession Ivi_IOSession(ViSession vi) { return 0; }
// Each flag query takes the session lock for its read and reports VI_FALSE for unknown handles.
ZUIVI_EXPORT ViBoolean Ivi_RangeChecking(ViSession vi) { return sessionFlag(vi, IVI_ATTR_RANGE_CHECK); }
ZUIVI_EXPORT ViBoolean Ivi_QueryInstrStatus(ViSession vi) {
    return sessionFlag(vi, IVI_ATTR_QUERY_INSTRUMENT_STATUS);
}
ZUIVI_EXPORT ViBoolean Ivi_Simulating(ViSession vi) { return sessionFlag(vi, IVI_ATTR_SIMULATE); }
ZUIVI_EXPORT ViBoolean Ivi_UseSpecificSimulation(ViSession vi) {
    return sessionFlag(vi, IVI_ATTR_USE_SPECIFIC_SIMULATION);
}
ZUIVI_EXPORT ViBoolean Ivi_Spying(ViSession vi) { return sessionFlag(vi, IVI_ATTR_SPY); }
ZUIVI_EXPORT ViBoolean Ivi_InterchangeCheck(ViSession vi) { return sessionFlag(vi, IVI_ATTR_INTERCHANGE_CHECK); }

// The queue holds at most IVI_MAX_QUEUE_ENTRIES errors and drops the oldest at the limit. A null
// message is stored as empty text.
ZUIVI_EXPORT ViStatus Ivi_QueueInstrSpecificError(ViSession vi, ViInt32 errorCode, ViConstString errorMessage) {
    return withSession(vi, [&](Session& s) {
        if (s.instrumentErrors.size() >= IVI_MAX_QUEUE_ENTRIES) s.instrumentErrors.pop_front();
        s.instrumentErrors.emplace_back(errorCode, errorMessage != nullptr ? errorMessage : "");
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_DequeueInstrSpecificError(ViSession vi, ViInt32* errorCode, ViInt32 bufferSize,
                                                    ViChar* errorMessage) {
    return withSession(vi, [&](Session& s) {
        // An empty queue is success with code 0 and, when there is room, an empty message.
        if (s.instrumentErrors.empty()) {
            if (errorCode) *errorCode = 0;
            if (bufferSize > 0 && errorMessage) errorMessage[0] = '\0';
            return VI_SUCCESS;
        }
        if (errorCode) *errorCode = s.instrumentErrors.front().first;
        // Unlike the string queues, the message is cut to fit and the entry is removed anyway, so
        // a too-small buffer loses the rest of that text. A bufferSize of 0 or less skips the copy
        // but still removes the entry.
        if (bufferSize > 0) copyTruncated(s.instrumentErrors.front().second, static_cast<size_t>(bufferSize), errorMessage);
        s.instrumentErrors.pop_front();
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_ClearInstrSpecificErrorQueue(ViSession vi) {
    return withSession(vi, [](Session& s) {
        s.instrumentErrors.clear();
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_InstrSpecificErrorQueueSize(ViSession vi, ViInt32* queueSize) {
    if (queueSize == nullptr) return IVI_ERROR_NULL_POINTER;
    // Reports the number of pending errors without removing any.
    return withSession(vi, [&](Session& s) {
        *queueSize = static_cast<ViInt32>(s.instrumentErrors.size());
        return VI_SUCCESS;
    });
}

// Scans until the entry whose string is null, so the table must end with one. The first entry with
// a matching value wins.
ZUIVI_EXPORT ViStatus Ivi_GetStringFromTable(const IviStringValueEntry* table, ViInt32 value, ViConstString* string) {
    if (table == nullptr || string == nullptr) return IVI_ERROR_NULL_POINTER;
    for (; table->string != nullptr; ++table) {
        if (table->value == value) {
            *string = table->string;
            return VI_SUCCESS;
        }
    }
    return ZUIVI_ERROR_NOT_IN_TABLE;
}
ZUIVI_EXPORT ViStatus Ivi_GetValueFromTable(const IviStringValueEntry* table, ViConstString string, ViInt32* value) {
    if (table == nullptr || string == nullptr || value == nullptr) return IVI_ERROR_NULL_POINTER;
    for (; table->string != nullptr; ++table) {
        // Matching is exact and case-sensitive, and the first equal string wins.
        if (std::strcmp(table->string, string) == 0) {
            *value = table->value;
            return VI_SUCCESS;
        }
    }
    return ZUIVI_ERROR_NOT_IN_TABLE;
}
ZUIVI_EXPORT ViStatus Ivi_ValidateRangeTable(IviRangeTablePtr rangeTable) {
    if (rangeTable == nullptr || rangeTable->rangeValues == nullptr) return ZUIVI_ERROR_INVALID_RANGE_TABLE;
    // The type is checked as a numeric span from IVI_VAL_DISCRETE to IVI_VAL_COERCED.
    if (rangeTable->type < IVI_VAL_DISCRETE || rangeTable->type > IVI_VAL_COERCED) return ZUIVI_ERROR_INVALID_RANGE_TABLE;
    const ViInt32 n = entryCount(*rangeTable);
    for (ViInt32 i = 0; i < n; ++i) {
        const IviRangeTableEntry& e = rangeTable->rangeValues[i];
        // Non-discrete entries need min <= max, so {5, 2} is rejected and {2, 2} accepted.
        // Discrete entries ignore maxValue.
        if (rangeTable->type != IVI_VAL_DISCRETE && e.discreteOrMinValue > e.maxValue)
            return ZUIVI_ERROR_INVALID_RANGE_TABLE;
    }
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_GetRangeTableNumEntries(IviRangeTablePtr rangeTable, ViInt32* numEntries) {
    if (rangeTable == nullptr || numEntries == nullptr) return IVI_ERROR_NULL_POINTER;
    *numEntries = entryCount(*rangeTable);
    return VI_SUCCESS;
}

// Expands to the five lookup entry points for one numeric type T. Each one passes its key to
// findEntry as a double together with the matching Key.
#define ZUIVI_ENTRY(T)                                                                                      \
    ZUIVI_EXPORT ViStatus Ivi_Get##T##EntryFromValue(T value, IviRangeTablePtr rangeTable, T* discreteOrMinValue, \
                                                     T* maxValue, T* coercedValue, ViInt32* tableIndex,       \
                                                     ViConstString* commandString, ViInt32* commandValue) {   \
        return findEntry<T>(Key::Value, static_cast<double>(value), nullptr, rangeTable, discreteOrMinValue, \
                            maxValue, coercedValue, tableIndex, commandString, commandValue);                \
    }                                                                                                         \
    ZUIVI_EXPORT ViStatus Ivi_Get##T##EntryFromString(ViConstString keyCommandString, IviRangeTablePtr rangeTable, \
                                                      T* discreteOrMinValue, T* maxValue, T* coercedValue,    \
                                                      ViInt32* tableIndex, ViConstString* commandString,      \
                                                      ViInt32* commandValue) {                                \
        return findEntry<T>(Key::String, 0, keyCommandString, rangeTable, discreteOrMinValue, maxValue,      \
                            coercedValue, tableIndex, commandString, commandValue);                          \
    }                                                                                                         \
    ZUIVI_EXPORT ViStatus Ivi_Get##T##EntryFromIndex(ViInt32 index, IviRangeTablePtr rangeTable,             \
                                                     T* discreteOrMinValue, T* maxValue, T* coercedValue,     \
                                                     ViInt32* tableIndex, ViConstString* commandString,       \
                                                     ViInt32* commandValue) {                                 \
        return findEntry<T>(Key::Index, index, nullptr, rangeTable, discreteOrMinValue, maxValue,            \
                            coercedValue, tableIndex, commandString, commandValue);                          \
    }                                                                                                         \
    ZUIVI_EXPORT ViStatus Ivi_Get##T##EntryFromCmdValue(ViInt32 keyCommandValue, IviRangeTablePtr rangeTable, \
                                                        T* discreteOrMinValue, T* maxValue, T* coercedValue,  \
                                                        ViInt32* tableIndex, ViConstString* commandString,    \
                                                        ViInt32* commandValue) {                              \
        return findEntry<T>(Key::CmdValue, keyCommandValue, nullptr, rangeTable, discreteOrMinValue,         \
                            maxValue, coercedValue, tableIndex, commandString, commandValue);                \
    }                                                                                                         \
    ZUIVI_EXPORT ViStatus Ivi_Get##T##EntryFromCoercedVal(T keyCoercedValue, IviRangeTablePtr rangeTable,    \
                                                          T* discreteOrMinValue, T* maxValue, T* coercedValue, \
                                                          ViInt32* tableIndex, ViConstString* commandString,  \
                                                          ViInt32* commandValue) {                            \
        return findEntry<T>(Key::CoercedVal, static_cast<double>(keyCoercedValue), nullptr, rangeTable,     \
                            discreteOrMinValue, maxValue, coercedValue, tableIndex, commandString,           \
                            commandValue);                                                                   \
    }
// Instantiated for ViReal64, ViInt32 and ViInt64. ViInt64 keys beyond 2^53 in magnitude are
// rounded on the way to double.
ZUIVI_ENTRY(ViReal64)
ZUIVI_ENTRY(ViInt32)
ZUIVI_ENTRY(ViInt64)
#undef ZUIVI_ENTRY

ZUIVI_EXPORT ViStatus Ivi_RangeTableNew(ViSession vi, ViInt32 numberOfEntries, ViInt32 typeOfTable, ViBoolean hasMin,
                                        ViBoolean hasMax, IviRangeTablePtr* rangeTable) {
    if (rangeTable == nullptr) return IVI_ERROR_NULL_POINTER;
    if (numberOfEntries < 0 || typeOfTable < IVI_VAL_DISCRETE || typeOfTable > IVI_VAL_COERCED)
        return IVI_ERROR_INVALID_VALUE;
    // Allocates one slot more than requested and marks every slot as the end. A fresh table
    // therefore reads as empty and stays terminated even when all numberOfEntries slots are
    // filled; 3 entries give 4 slots. calloc zeroes the numeric fields.
    auto* t = static_cast<IviRangeTable*>(std::calloc(1, sizeof(IviRangeTable)));
    auto* e = static_cast<IviRangeTableEntry*>(
        std::calloc(static_cast<size_t>(numberOfEntries) + 1, sizeof(IviRangeTableEntry)));
    // If either allocation fails, both are released; free accepts the one that is null.
    if (t == nullptr || e == nullptr) {
        std::free(t);
        std::free(e);
        return IVI_ERROR_OUT_OF_MEMORY;
    }
    for (ViInt32 i = 0; i <= numberOfEntries; ++i) e[i].cmdString = IVI_RANGE_TABLE_END_STRING;
    t->type = typeOfTable;
    t->hasMin = hasMin;
    t->hasMax = hasMax;
    t->rangeValues = e;
    *rangeTable = t;
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_RangeTableFree(ViSession vi, IviRangeTablePtr rangeTable, ViBoolean freeCommandStrings) {
    // A null table is success. Otherwise the entry array and the table itself are freed, whether
    // or not the command strings are kept.
    if (rangeTable == nullptr) return VI_SUCCESS;
    // Command strings are freed only when asked and only up to the end marker, so strings behind
    // an early Ivi_SetRangeTableEnd are not reached.
    if (freeCommandStrings && rangeTable->rangeValues != nullptr) {
        for (ViInt32 i = 0; !isEnd(rangeTable->rangeValues[i]); ++i) std::free(rangeTable->rangeValues[i].cmdString);
    }
    std::free(rangeTable->rangeValues);
    std::free(rangeTable);
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_SetRangeTableEntry(IviRangeTablePtr rangeTable, ViInt32 index, ViReal64 discreteOrMinValue,
                                             ViReal64 maxValue, ViReal64 coercedValue, ViConstString commandString,
                                             ViInt32 commandValue) {
    if (rangeTable == nullptr || rangeTable->rangeValues == nullptr) return IVI_ERROR_NULL_POINTER;
    if (index < 0) return IVI_ERROR_INVALID_VALUE;
    // The index must lie within the slots the table was created with; only negative values are
    // rejected here.
    IviRangeTableEntry& e = rangeTable->rangeValues[index];
    e.discreteOrMinValue = discreteOrMinValue;
    e.maxValue = maxValue;
    e.coercedValue = coercedValue;
    // The table keeps a strdup copy, which Ivi_RangeTableFree releases when freeCommandStrings is
    // set. A null commandString stays null.
    e.cmdString = commandString != nullptr ? strdup(commandString) : nullptr;
    e.cmdValue = commandValue;
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_SetRangeTableEntryViInt64(IviRangeTablePtr rangeTable, ViInt32 index,
                                                    ViInt64 discreteOrMinValue, ViInt64 maxValue,
                                                    ViInt64 coercedValue, ViConstString commandString,
                                                    ViInt32 commandValue) {
    // The 64-bit values are converted to ViReal64, so magnitudes beyond 2^53 are rounded.
    return Ivi_SetRangeTableEntry(rangeTable, index, static_cast<ViReal64>(discreteOrMinValue),
                                  static_cast<ViReal64>(maxValue), static_cast<ViReal64>(coercedValue),
                                  commandString, commandValue);
}
ZUIVI_EXPORT ViStatus Ivi_SetRangeTableEnd(IviRangeTablePtr rangeTable, ViInt32 index) {
    if (rangeTable == nullptr || rangeTable->rangeValues == nullptr) return IVI_ERROR_NULL_POINTER;
    if (index < 0) return IVI_ERROR_INVALID_VALUE;
    // Writes the terminator entry, so entryCount stops here and the slots after it are ignored.
    rangeTable->rangeValues[index] = IviRangeTableEntry IVI_RANGE_TABLE_LAST_ENTRY;
    return VI_SUCCESS;
}

ZUIVI_EXPORT ViStatus Ivi_Alloc(ViSession vi, ViInt32 blockSize, ViAddr* block) {
    if (block == nullptr) return IVI_ERROR_NULL_POINTER;
    if (blockSize < 0) return IVI_ERROR_INVALID_VALUE;
    return withSession(vi, [&](Session& s) {
        // A size of 0 still yields a 1-byte zeroed block, which gives the caller a distinct
        // pointer that Ivi_Free accepts.
        void* p = std::calloc(1, blockSize > 0 ? static_cast<size_t>(blockSize) : 1);
        if (p == nullptr) return IVI_ERROR_OUT_OF_MEMORY;
        s.allocations.push_back(p);
        *block = p;
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_Free(ViSession vi, ViAddr block) {
    return withSession(vi, [&](Session& s) {
        // Only blocks recorded in this session are freed. Null is success; any other unknown
        // pointer is refused and left alone.
        auto it = std::find(s.allocations.begin(), s.allocations.end(), block);
        if (it == s.allocations.end()) return block == nullptr ? VI_SUCCESS : IVI_ERROR_INVALID_VALUE;
        std::free(*it);
        s.allocations.erase(it);
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_FreeAll(ViSession vi) {
    return withSession(vi, [](Session& s) {
        for (void* p : s.allocations) std::free(p);
        s.allocations.clear();
        return VI_SUCCESS;
    });
}

ZUIVI_EXPORT ViStatus Ivi_GetSpecificDriverStatusDesc(ViSession vi, ViStatus statusCode, ViChar* messageBuffer,
                                                      const IviStringValueEntry* additionalTable) {
    // Entries in additionalTable take precedence over the engine text, and a hit is truncated to
    // IVI_MAX_MESSAGE_BUF_SIZE.
    if (messageBuffer == nullptr) return IVI_ERROR_NULL_POINTER;
    ViConstString text = nullptr;
    if (additionalTable != nullptr && Ivi_GetStringFromTable(additionalTable, statusCode, &text) == VI_SUCCESS) {
        copyTruncated(text, IVI_MAX_MESSAGE_BUF_SIZE, messageBuffer);
        return VI_SUCCESS;
    }
    return Ivi_GetErrorMessage(statusCode, messageBuffer);
}
ZUIVI_EXPORT ViStatus Ivi_GetClassDriverStatusDesc(ViSession vi, ViStatus statusCode, ViChar* messageBuffer) {
    return Ivi_GetErrorMessage(statusCode, messageBuffer);
}

ZUIVI_EXPORT ViStatus Ivi_CheckNumericRange(ViReal64 value, ViReal64 minValue, ViReal64 maxValue, ViStatus errorCode) {
    // Bounds are inclusive and NaN fails both tests, so 5 with min 0 and max 5 passes while 5.1
    // does not. An errorCode of VI_SUCCESS selects IVI_ERROR_INVALID_VALUE instead.
    if (value >= minValue && value <= maxValue) return VI_SUCCESS;
    return errorCode != VI_SUCCESS ? errorCode : IVI_ERROR_INVALID_VALUE;
}
ZUIVI_EXPORT ViStatus Ivi_CheckBooleanRange(ViBoolean value, ViStatus errorCode) {
    // Only the exact values VI_TRUE and VI_FALSE pass; any other non-zero value fails.
    if (value == VI_TRUE || value == VI_FALSE) return VI_SUCCESS;
    return errorCode != VI_SUCCESS ? errorCode : IVI_ERROR_INVALID_VALUE;
}
ZUIVI_EXPORT ViStatus Ivi_CoerceBoolean(ViBoolean value, ViBoolean* coercedValue) {
    if (coercedValue == nullptr) return IVI_ERROR_NULL_POINTER;
    *coercedValue = value ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}

ZUIVI_EXPORT ViStatus Ivi_DefaultBufferedIOCallback(ViSession vi, ViSession io) { return simulatedIo(vi); }
ZUIVI_EXPORT ViStatus Ivi_WriteInstrData(ViSession vi, ViConstString data) { return simulatedIo(vi); }
ZUIVI_EXPORT ViStatus Ivi_ReadInstrData(ViSession vi, ViInt32 bufferSize, ViChar* buffer, ViInt32* bytesRead) {
    const ViStatus st = simulatedIo(vi);
    // A simulated read returns 0 bytes and, when the buffer has room, an empty string.
    if (st == VI_SUCCESS) {
        if (bytesRead) *bytesRead = 0;
        if (bufferSize > 0 && buffer) buffer[0] = '\0';
    }
    return st;
}
ZUIVI_EXPORT ViStatus Ivi_viWrite(ViSession vi, ViAddr buffer, ViInt32 count, ViInt32* returnCount) {
    const ViStatus st = simulatedIo(vi);
    // A simulated write reports every requested byte as written, while simulated reads report
    // none.
    if (st == VI_SUCCESS && returnCount) *returnCount = count;
    return st;
}
ZUIVI_EXPORT ViStatus Ivi_BufWrite(ViSession vi, ViAddr buffer, ViInt32 count, ViInt32* returnCount) {
    return Ivi_viWrite(vi, buffer, count, returnCount);
}
ZUIVI_EXPORT ViStatus Ivi_viRead(ViSession vi, ViAddr buffer, ViInt32 count, ViInt32* returnCount) {
    const ViStatus st = simulatedIo(vi);
    // Reports that no bytes were read; the buffer is left as it is.
    if (st == VI_SUCCESS && returnCount) *returnCount = 0;
    return st;
}
// Only validates the handle.
ZUIVI_EXPORT ViStatus Ivi_Update(ViSession vi) { return checkedSession(vi, VI_SUCCESS); }
ZUIVI_EXPORT ViStatus Ivi_ReadToFile(ViSession vi, ViConstString fileName, ViInt32 maxBytes, ViInt32 fileAction,
                                     ViInt32* bytesWritten) {
    if (fileName == nullptr) return IVI_ERROR_NULL_POINTER;
    const ViStatus st = simulatedIo(vi);
    if (st != VI_SUCCESS) return st;
    // A simulated instrument sends nothing: the file is created (or kept) with no new bytes.
    std::ofstream out(fileName, fileAction == IVI_VAL_APPEND ? std::ios::app : std::ios::trunc);
    if (!out) return IVI_ERROR_FILE_NOT_FOUND;
    if (bytesWritten) *bytesWritten = 0;
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_WriteFromFile(ViSession vi, ViConstString fileName, ViInt32 maxBytes, ViInt32 byteOffset,
                                        ViInt32* bytesWritten) {
    if (fileName == nullptr) return IVI_ERROR_NULL_POINTER;
    const ViStatus st = simulatedIo(vi);
    if (st != VI_SUCCESS) return st;
    // Opening at the end lets tellg give the file size directly.
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) return IVI_ERROR_FILE_NOT_FOUND;
    const long long size = static_cast<long long>(in.tellg());
    // Counts the bytes that would be sent. A negative offset counts as 0 and a negative maxBytes
    // means no cap. For example, a 100-byte file with offset 30 and maxBytes 50 gives 50, while
    // offset 120 gives 0.
    long long n = std::max(0LL, size - std::max<ViInt32>(byteOffset, 0));
    if (maxBytes >= 0) n = std::min<long long>(n, maxBytes);
    if (bytesWritten) *bytesWritten = static_cast<ViInt32>(n);
    return VI_SUCCESS;
}

ZUIVI_EXPORT ViStatus Ivi_GetNextCoercionInfo(ViSession vi, IviCoercionInfo* coercionInfo) {
    if (coercionInfo == nullptr) return IVI_ERROR_NULL_POINTER;
    return withSession(vi, [&](Session& s) {
        *coercionInfo = IviCoercionInfo{};
        if (!s.coercions.empty()) {
            *coercionInfo = s.coercions.front().info;
            s.coercions.pop_front();
        }
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_GetNextCoercionString(ViSession vi, ViInt32 bufferSize, ViChar* record) {
    return withSession(vi, [&](Session& s) {
        if (s.coercions.empty()) {
            if (bufferSize > 0 && record) record[0] = '\0';
            return VI_SUCCESS;
        }
        // The text stays queued when copyOut does not succeed.
        const ViStatus st = copyOut(s.coercions.front().text, bufferSize, record);
        if (st == VI_SUCCESS) s.coercions.pop_front();
        return st;
    });
}

// A null callback is stored too, and later checks then succeed without a call.
ZUIVI_EXPORT ViStatus Ivi_SetInterchangeCheckMethod(ViSession vi, IviInterchangeCheckCallback checkCallback) {
    return withSession(vi, [&](Session& s) {
        s.interchangeCallback = checkCallback;
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_PerformInterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus Ivi_PerformClassInterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus Ivi_LogInterchangeWarning(ViSession vi, ViConstString warning) {
    return logWarning(vi, warning != nullptr ? warning : "");
}
ZUIVI_EXPORT ViStatus Ivi_LogInterchangeWarning2(ViSession vi, ViConstString functionName, ViConstString warning) {
    // Produces "name: warning", so "Configure" and "bad range" give "Configure: bad range". Null
    // parts become empty, so two nulls still log ": ".
    return logWarning(vi, std::string(functionName != nullptr ? functionName : "") + ": " +
                              (warning != nullptr ? warning : ""));
}
ZUIVI_EXPORT ViStatus Ivi_GetNextInterchangeCheckString(ViSession vi, ViInt32 bufferSize, ViChar* warning) {
    // Removes one warning per call; nextString covers the empty and too-small cases.
    return withSession(vi, [&](Session& s) { return nextString(s.interchangeWarnings, bufferSize, warning); });
}
ZUIVI_EXPORT ViStatus Ivi_ClearInterchangeWarnings(ViSession vi) {
    return withSession(vi, [](Session& s) {
        s.interchangeWarnings.clear();
        return VI_SUCCESS;
    });
}
// The class entry points all run the same session-level check.
ZUIVI_EXPORT ViStatus IviDmm_InterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus IviDCPwr_InterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus IviFgen_InterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus IviScope_InterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus IviSwtch_InterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
// Class extensions are not tracked by this engine: there is nothing to disable.
ZUIVI_EXPORT ViStatus IviDmm_DisableUnusedExtensions(ViSession vi) { return checkedSession(vi, VI_SUCCESS); }
ZUIVI_EXPORT ViStatus IviFgen_DisableUnusedExtensions(ViSession vi) { return checkedSession(vi, VI_SUCCESS); }
ZUIVI_EXPORT ViStatus IviScope_DisableUnusedExtensions(ViSession vi) { return checkedSession(vi, VI_SUCCESS); }

ZUIVI_EXPORT ViStatus Ivi_GetViReal64Type(ViReal64 value, ViInt32* type) {
    if (type == nullptr) return IVI_ERROR_NULL_POINTER;
    *type = std::isnan(value) ? IVI_VAL_TYPE_NAN
            : std::isinf(value) ? (value > 0 ? IVI_VAL_TYPE_PINF : IVI_VAL_TYPE_NINF)
                                : IVI_VAL_TYPE_NORMAL;
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViReal64* Ivi_GetPtrToSpecialViReal64Value(ViInt32 type) {
    // type is used directly as the index into g_special. A type outside
    // IVI_VAL_TYPE_NAN..IVI_VAL_TYPE_NINF gets the slot holding 0.0.
    return type >= IVI_VAL_TYPE_NAN && type <= IVI_VAL_TYPE_NINF ? &g_special[type] : &g_special[0];
}

ZUIVI_EXPORT ViSession Ivi_SpecificDriverSession(ViSession vi) {
    SessionPtr s = findSession(vi);
    if (!s) return 0;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    // A stored 0 means none was set, so the handle itself is returned; an unknown handle gives 0.
    return s->specificSession != 0 ? s->specificSession : vi;
}
ZUIVI_EXPORT ViStatus Ivi_SetSpecificDriverSession(ViSession vi, ViSession specificVi) {
    return withSession(vi, [&](Session& s) {
        // Any value is stored, including 0, which makes Ivi_SpecificDriverSession return vi again.
        s.specificSession = specificVi;
        return VI_SUCCESS;
    });
}
// Default setups live in the configuration store, which holds only logical names here.
ZUIVI_EXPORT ViStatus Ivi_ApplyDefaultSetup(ViSession vi) { return checkedSession(vi, VI_SUCCESS); }

// Class drivers, simulation drivers and configuration-store handles are not offered.
ZUIVI_EXPORT ViStatus Ivi_ClassDriverNew(ViConstString className, ViConstString logicalName,
                                         ViConstString optionString, ViSession* newVi) {
    // Outputs are cleared before the error is returned, so callers never read stale values.
    if (newVi) *newVi = 0;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_GetFunctionPtr(ViSession vi, ViInt32 functionIndex, ViAddr* functionPtr) {
    // Function lookups report a null pointer along with ZUIVI_ERROR_NOT_AVAILABLE.
    if (functionPtr) *functionPtr = nullptr;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_GetFunctionPtrByName(ViSession vi, ViConstString functionName, ViAddr* functionPtr) {
    if (functionPtr) *functionPtr = nullptr;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_ClassFunctionCapabilities(ViSession vi, ViInt32 functionIndex, ViBoolean* supported) {
    // Capabilities report VI_FALSE along with the error.
    if (supported) *supported = VI_FALSE;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_SimulationDriverNew(ViConstString prefix, ViConstString optionString, ViSession* newVi) {
    // Like Ivi_ClassDriverNew, the new handle is set to 0 before the error.
    if (newVi) *newVi = 0;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_ApplySimulationDriverDefaultSetup(ViSession vi) { return ZUIVI_ERROR_NOT_AVAILABLE; }
ZUIVI_EXPORT ViStatus Ivi_LoadSimulationDriver(ViSession vi, ViConstString driverName) {
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_GetSimulationSession(ViSession vi, ViSession* simulationVi) {
    // The simulation handle is set to 0 before the error.
    if (simulationVi) *simulationVi = 0;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_CloseSimulationSession(ViSession vi) { return ZUIVI_ERROR_NOT_AVAILABLE; }
ZUIVI_EXPORT ViStatus Ivi_GetSimulationDriverFunctionPtr(ViSession vi, ViConstString functionName,
                                                         ViAddr* functionPtr) {
    if (functionPtr) *functionPtr = nullptr;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_GetConfigStoreHandle(ViAddr* configStoreHandle) {
    // The handle is set to null before the error.
    if (configStoreHandle) *configStoreHandle = nullptr;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_AttachToConfigStoreHandle(ViAddr configStoreHandle) { return ZUIVI_ERROR_NOT_AVAILABLE; }

}  // extern "C"
