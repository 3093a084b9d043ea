// Channels and repeated capabilities: the name tables of a session, coercing and listing
// names, validating and restricting attributes to names.

#include <algorithm>

#include "AttributeAccess.h"
#include "OptionString.h"

namespace zuivi {

namespace {

// Keeps per-session tables of channel and repeated-capability names, parsed from comma-separated
// lists, and resolves names to 1-based indices and back. The exported C entry points check their
// output pointers, trim any table name, and pass to four helpers, each of which finds the session
// and then works under its mutex. buildTable parses the list before taking the lock, so a
// malformed list leaves the table untouched. Building or extending the "Channel" table also writes
// the new count into IVI_ATTR_CHANNEL_COUNT's cache. Pointers handed out by coerceName and nthName
// refer to strings stored in the session's table.
ViStatus splitNames(ViConstString list, std::vector<std::string>& names) {
    names.clear();
    const std::string all = list != nullptr ? list : "";
    size_t pos = 0;
    // An empty or all-blank list skips the loop and yields no names with success, while a blank
    // segment inside a list, as in "A,,B" or the trailing comma of "A,", fails the whole call.
    while (pos <= all.size() && !trim(all).empty()) {
        size_t comma = all.find(',', pos);
        if (comma == std::string::npos) comma = all.size();
        const std::string name = trim(all.substr(pos, comma - pos));
        if (name.empty()) return IVI_ERROR_INVALID_VALUE;
        // Duplicates are dropped and first-seen order is kept, so "CH1, CH2,CH1" gives
        // {"CH1","CH2"}.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        // After the last segment, comma equals all.size(), so pos becomes size + 1 and the loop
        // ends.
        pos = comma + 1;
    }
    return VI_SUCCESS;
}

ViStatus buildTable(ViSession vi, const std::string& tableName, ViConstString list, bool replace,
                    int allowUnknown) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::vector<std::string> names;
    ViStatus st = splitNames(list, names);
    if (st != VI_SUCCESS) return st;
    std::lock_guard<SessionMutex> g(s->mutex);
    // operator[] creates an empty table the first time a name is used, so adding to an unknown
    // repcap name starts a new table instead of failing.
    NameTable& t = s->tables[tableName];
    if (replace) t.names.clear();
    // A negative allowUnknown leaves the flag as it was, which is how the Add entry points keep
    // what Build set. 0 and 1 overwrite it.
    if (allowUnknown >= 0) t.allowUnknown = allowUnknown != 0;
    for (auto& n : names)
        if (std::find(t.names.begin(), t.names.end(), n) == t.names.end()) t.names.push_back(n);
    // Any path that touches the "Channel" table, including the rep-cap entry points given
    // "Channel", refreshes the cached count. For example, "CH1,CH2" on a new table stores 2.
    if (tableName == "Channel") {
        Slot& slot = slotOf(*s->find(IVI_ATTR_CHANNEL_COUNT), std::string());
        slot.value.i = static_cast<ViInt64>(t.names.size());
        slot.cacheValid = true;
    }
    return VI_SUCCESS;
}

ViStatus coerceName(ViSession vi, const std::string& tableName, ViConstString name,
                    ViConstString* coerced, ViInt32* index) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<SessionMutex> g(s->mutex);
    auto it = s->tables.find(tableName);
    if (it == s->tables.end()) return ZUIVI_ERROR_UNKNOWN_REPCAP;
    const std::string wanted = trim(name != nullptr ? name : "");
    auto& names = it->second.names;
    // With exactly one name, an empty or blank name selects it at index 1. With zero or several
    // names, an empty name falls through to CHANNEL_NAME_REQUIRED.
    if (wanted.empty() && names.size() == 1) {
        if (coerced) *coerced = names.front().c_str();
        if (index) *index = 1;
        return VI_SUCCESS;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // Matching is exact and case-sensitive after trimming only the requested name. Index i
        // maps to i + 1, so the second entry reports 2.
        if (names[i] == wanted) {
            if (coerced) *coerced = names[i].c_str();
            if (index) *index = static_cast<ViInt32>(i + 1);
            return VI_SUCCESS;
        }
    }
    return wanted.empty() ? IVI_ERROR_CHANNEL_NAME_REQUIRED : IVI_ERROR_UNKNOWN_CHANNEL_NAME;
}

ViStatus nthName(ViSession vi, const std::string& tableName, ViInt32 index, ViConstString* name) {
    if (name == nullptr) return IVI_ERROR_NULL_POINTER;
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<SessionMutex> g(s->mutex);
    auto it = s->tables.find(tableName);
    if (it == s->tables.end()) return ZUIVI_ERROR_UNKNOWN_REPCAP;
    // Indices are 1-based, matching coerceName. Both 0 and size + 1 return
    // IVI_ERROR_INVALID_VALUE.
    if (index < 1 || index > static_cast<ViInt32>(it->second.names.size()))
        return IVI_ERROR_INVALID_VALUE;
    *name = it->second.names[static_cast<size_t>(index - 1)].c_str();
    return VI_SUCCESS;
}

ViStatus restrictTo(ViSession vi, ViAttr id, ViConstString list) {
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    std::vector<std::string> names;
    st = splitNames(list, names);
    // The attribute's restriction list is replaced, not merged. A parse error keeps the old list,
    // and an empty or blank list stores an empty one.
    if (st == VI_SUCCESS) acc.attr->restrict = names;
    return st;
}

}  // namespace

}  // namespace zuivi

using namespace zuivi;

extern "C" {

ZUIVI_EXPORT ViStatus Ivi_ValidateAttribute(ViSession vi, ViConstString channelName,
                                            ViAttr attributeId) {
    // All three validate entry points share one implementation that takes the name as-is.
    return validate(vi, channelName, attributeId);
}
ZUIVI_EXPORT ViStatus Ivi_ValidateAttrForChannel(ViSession vi, ViConstString channelName,
                                                 ViAttr attributeId) {
    return validate(vi, channelName, attributeId);
}
ZUIVI_EXPORT ViStatus Ivi_ValidateAttrForRepCapName(ViSession vi, ViConstString name,
                                                    ViAttr attributeId) {
    return validate(vi, name, attributeId);
}
ZUIVI_EXPORT ViStatus Ivi_RestrictAttrToChannels(ViSession vi, ViAttr attributeId,
                                                 ViConstString channels) {
    return restrictTo(vi, attributeId, channels);
}
// Channels and other instances share the attribute's single restrict list, so a later call of
// either kind replaces the earlier one.
ZUIVI_EXPORT ViStatus Ivi_RestrictAttrToInstances(ViSession vi, ViAttr attributeId,
                                                  ViConstString instances) {
    return restrictTo(vi, attributeId, instances);
}

ZUIVI_EXPORT ViStatus Ivi_BuildChannelTable(ViSession vi, ViConstString defaultChannelList,
                                            ViBoolean allowUnknownChannelNames, ViAddr reserved) {
    // Rebuilding discards every earlier channel name and sets the allow-unknown flag from the
    // boolean.
    return buildTable(vi, "Channel", defaultChannelList, true, allowUnknownChannelNames ? 1 : 0);
}
ZUIVI_EXPORT ViStatus Ivi_AddToChannelTable(ViSession vi, ViConstString channelsToAdd) {
    // Passing -1 keeps the current allow-unknown flag while appending only names not already
    // present.
    return buildTable(vi, "Channel", channelsToAdd, false, -1);
}
ZUIVI_EXPORT ViStatus Ivi_CoerceChannelName(ViSession vi, ViConstString channelName,
                                            ViConstString* coercedChannelName) {
    if (coercedChannelName == nullptr) return IVI_ERROR_NULL_POINTER;
    return coerceName(vi, "Channel", channelName, coercedChannelName, nullptr);
}
ZUIVI_EXPORT ViStatus Ivi_GetChannelIndex(ViSession vi, ViConstString channelName, ViInt32* index) {
    if (index == nullptr) return IVI_ERROR_NULL_POINTER;
    return coerceName(vi, "Channel", channelName, nullptr, index);
}
ZUIVI_EXPORT ViStatus Ivi_GetNthChannelString(ViSession vi, ViInt32 index,
                                              ViConstString* channelName) {
    return nthName(vi, "Channel", index, channelName);
}
ZUIVI_EXPORT ViStatus Ivi_GetUserChannelName(ViSession vi, ViConstString coercedChannelName,
                                             ViConstString* userChannelName) {
    if (userChannelName == nullptr) return IVI_ERROR_NULL_POINTER;
    // The user name returned is the same table-held string that coercion yields for the given
    // name.
    return coerceName(vi, "Channel", coercedChannelName, userChannelName, nullptr);  // no aliases
}
ZUIVI_EXPORT ViStatus Ivi_BuildRepCapTable(ViSession vi, ViConstString repCapName,
                                           ViConstString repCapList) {
    if (repCapName == nullptr) return IVI_ERROR_NULL_POINTER;
    // The trimmed repCapName is the table key, so " Trace " and "Trace" address the same table.
    // Building a rep-cap table always sets its allow-unknown flag to false.
    return buildTable(vi, trim(repCapName), repCapList, true, 0);
}
ZUIVI_EXPORT ViStatus Ivi_AddToRepCapTable(ViSession vi, ViConstString repCapName,
                                           ViConstString repCapList) {
    if (repCapName == nullptr) return IVI_ERROR_NULL_POINTER;
    return buildTable(vi, trim(repCapName), repCapList, false, -1);
}
ZUIVI_EXPORT ViStatus Ivi_CoerceRepCapName(ViSession vi, ViConstString repCapName,
                                           ViConstString name, ViConstString* coercedName) {
    if (repCapName == nullptr || coercedName == nullptr) return IVI_ERROR_NULL_POINTER;
    return coerceName(vi, trim(repCapName), name, coercedName, nullptr);
}
ZUIVI_EXPORT ViStatus Ivi_GetRepCapIndex(ViSession vi, ViConstString repCapName, ViConstString name,
                                         ViInt32* index) {
    if (repCapName == nullptr || index == nullptr) return IVI_ERROR_NULL_POINTER;
    return coerceName(vi, trim(repCapName), name, nullptr, index);
}
ZUIVI_EXPORT ViStatus Ivi_GetNthRepCapName(ViSession vi, ViConstString repCapName, ViInt32 index,
                                           ViConstString* name) {
    if (repCapName == nullptr) return IVI_ERROR_NULL_POINTER;
    // The null checks here cover repCapName, while nthName checks the output pointer.
    return nthName(vi, trim(repCapName), index, name);
}
ZUIVI_EXPORT ViStatus Ivi_GetAttributeRepCapName(ViSession vi, ViAttr attributeId,
                                                 ViConstString* repCapName) {
    if (repCapName == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    // On success the pointer refers to the attribute's own repCap string. On failure the output is
    // left unwritten.
    if (st == VI_SUCCESS) *repCapName = acc.attr->repCap.c_str();
    return st;
}
}  // extern "C"
