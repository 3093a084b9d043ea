#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zu/epoch/Epoch.h"
#include "zuivi.h"

namespace zuivi {

enum class Type {
    Int32 = IVI_VAL_INT32,
    Int64 = IVI_VAL_INT64,
    Real64 = IVI_VAL_REAL64,
    String = IVI_VAL_STRING,
    Boolean = IVI_VAL_BOOLEAN,
    Session = IVI_VAL_SESSION,
    Addr = IVI_VAL_ADDR
};

// Every attribute value, whatever its type: integers (Int32, Int64, Boolean, Session) in i.
struct Value {
    ViInt64 i = 0;
    ViReal64 r = 0.0;
    std::string s;
    ViAddr a = nullptr;
};

struct Slot {
    Value value;
    bool cacheValid = false;
    bool setByUser = false;
    bool everSetByUser = false;
};

struct Attribute {
    ViAttr id = 0;
    std::string name;
    Type type = Type::Int32;
    ViInt32 flags = 0;
    void* callbacks[6] = {};  // indexed by IVI_VAL_*_CALLBACK
    IviRangeTablePtr rangeTable = nullptr;
    ViInt32 comparePrecision = 0;
    Value defaultValue;
    std::string repCap;                           // table of names for a channel-based attribute
    std::vector<std::string> restrict;            // allowed names; empty: all of the table
    std::unordered_map<std::string, Slot> slots;  // "" for an attribute without channels
    std::vector<std::pair<ViAttr, bool>> invalidations;  // (attribute, same channel only)
};

struct NameTable {
    std::deque<std::string> names;  // deque: pointers handed out stay valid while names are added
    bool allowUnknown = false;
};

struct ErrorInfo {
    ViStatus primary = VI_SUCCESS;
    ViStatus secondary = VI_SUCCESS;
    std::string elaboration;
};

struct CoercionRecord {
    IviCoercionInfo info;
    std::string text;
};

struct Session {
    ViSession handle = 0;
    std::recursive_mutex mutex;  // held by every operation and by Ivi_LockSession
    bool disposed = false;       // set under mutex by Ivi_Dispose
    int explicitLocks = 0;       // depth of Ivi_LockSession by the owner thread
    std::thread::id lockOwner;

    std::unordered_map<ViAttr, std::unique_ptr<Attribute>> attributes;
    std::vector<ViAttr> order;
    std::map<std::string, NameTable> tables;  // "Channel" and the repeated capabilities
    ErrorInfo error;
    std::deque<CoercionRecord> coercions;
    std::deque<std::string> interchangeWarnings;
    std::deque<std::pair<ViInt32, std::string>> instrumentErrors;
    bool needToCheckStatus = false;
    std::vector<void*> allocations;
    ViAttr pendingStringAttr = 0;  // Ivi_SetValInStringCallback target during a callback
    bool pendingStringSet = false;
    std::string pendingString;
    ViSession specificSession = 0;
    IviInterchangeCheckCallback interchangeCallback = nullptr;

    ~Session();
    Attribute* find(ViAttr id) {
        auto it = attributes.find(id);
        return it == attributes.end() ? nullptr : it->second.get();
    }
    bool flag(ViAttr booleanAttr);  // value of an inherent ViBoolean attribute
};

// A session found by handle. The calling thread stays pinned while the reference
// lives, so a session that Ivi_Dispose removes meanwhile is deleted only after the
// reference is gone. Operations that lock the session check `disposed`.
using SessionPtr = zu::epoch::Pinned<Session>;

SessionPtr findSession(ViSession vi);
// Handles count up and are never handed out twice (0 is skipped).
ViSession registerSession(std::unique_ptr<Session> s);
// Removes the handle from the registry; the caller retires the session.
bool unregisterSession(ViSession vi);

// Error information of the calling thread (session 0 and handles that are not sessions).
ErrorInfo& threadErrorInfo();
// Applies the keep-first rule: without overwrite, only an empty record or a warning followed by
// an error is replaced.
void storeError(ErrorInfo& info, bool overwrite, ViStatus primary, ViStatus secondary,
                const char* elaboration);

// IVI buffer rule: size 0 gives the needed size; a too small buffer gets size-1 bytes and a NUL
// and the needed size is returned; otherwise the text is copied and VI_SUCCESS returned.
ViStatus copyOut(const std::string& text, ViInt32 size, ViChar* buffer);
// Copies as much as fits, always NUL-terminated when size > 0.
void copyTruncated(const std::string& text, size_t size, ViChar* buffer);

}  // namespace zuivi
