// Attribute cache state: invalidation lists, invalidating and resetting values, cached and
// set-by-user marks, and the interchange check of attributes the user did not set.

#include <algorithm>
#include <cstdlib>

#include "AttributeAccess.h"
#include "OptionString.h"

namespace zuivi {

namespace {

// Runs f on slots of one attribute while open holds the session lock. If the attribute is
// multi-channel and the channel name is null or only whitespace, f runs on every slot the
// attribute already has, and no name resolution is done. For example, with slots "CH1" and "CH2"
// and a name of "  ", both slots are changed. Otherwise the name is resolved, and f runs on the
// single slot that slotOf returns for that key.
template <class F>
ViStatus forSlots(ViSession vi, ViConstString channelName, ViAttr id, F f) {
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    const bool all = (acc.attr->flags & IVI_VAL_MULTI_CHANNEL) &&
                     trim(channelName != nullptr ? channelName : "").empty();
    if (all) {
        for (auto& slot : acc.attr->slots) f(*acc.attr, slot.second);
        return VI_SUCCESS;
    }
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    if (st != VI_SUCCESS) return st;
    f(*acc.attr, slotOf(*acc.attr, acc.key));
    return VI_SUCCESS;
}

// Every failure returns VI_FALSE, because the result is a ViBoolean: a bad session, an unknown
// attribute or a channel name that does not resolve all look the same as an unset flag. It uses
// find rather than slotOf, so a channel with no slot reads as false.
ViBoolean slotFlag(ViSession vi, ViConstString channelName, ViAttr id, bool Slot::*member) {
    Access acc;
    if (open(vi, id, acc) != VI_SUCCESS) return VI_FALSE;
    if (resolveName(*acc.session, *acc.attr, channelName, acc.key) != VI_SUCCESS) return VI_FALSE;
    auto it = acc.attr->slots.find(acc.key);
    return it != acc.attr->slots.end() && it->second.*member ? VI_TRUE : VI_FALSE;
}

}  // namespace

}  // namespace zuivi

using namespace zuivi;

extern "C" {

// Both ids must exist in the session. A target that is already in the list only has its
// sameChannelOnly updated, so each target appears at most once. Any nonzero sameChannelOnly is
// stored as true.
ZUIVI_EXPORT ViStatus Ivi_AddAttributeInvalidation(ViSession vi, ViAttr attributeId,
                                                   ViAttr attributeToInvalidate,
                                                   ViBoolean sameChannelOnly) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    if (acc.session->find(attributeToInvalidate) == nullptr) return IVI_ERROR_INVALID_ATTRIBUTE;
    auto& list = acc.attr->invalidations;
    for (auto& inv : list) {
        if (inv.first == attributeToInvalidate) {
            inv.second = sameChannelOnly != VI_FALSE;
            return VI_SUCCESS;
        }
    }
    list.emplace_back(attributeToInvalidate, sameChannelOnly != VI_FALSE);
    return VI_SUCCESS;
}
// Removing a target that is not in the list, or an id that does not exist, still returns
// VI_SUCCESS.
ZUIVI_EXPORT ViStatus Ivi_DeleteAttributeInvalidation(ViSession vi, ViAttr attributeId,
                                                      ViAttr attributeToInvalidate) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    auto& list = acc.attr->invalidations;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::pair<ViAttr, bool>& p) {
                                  return p.first == attributeToInvalidate;
                              }),
               list.end());
    return VI_SUCCESS;
}
// Returns a malloc'd array that the caller must free with Ivi_DisposeInvalidationList. It holds
// one extra 0 entry, so an empty list still allocates one element. For two targets the array has 3
// entries and *count is 2. Both outputs are written only on success.
ZUIVI_EXPORT ViStatus Ivi_GetInvalidationList(ViSession vi, ViAttr attributeId, ViInt32* count,
                                              ViAttr** invalidationList) {
    if (count == nullptr || invalidationList == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    const auto& list = acc.attr->invalidations;
    auto* out = static_cast<ViAttr*>(std::malloc((list.size() + 1) * sizeof(ViAttr)));
    if (out == nullptr) return IVI_ERROR_OUT_OF_MEMORY;
    for (size_t i = 0; i < list.size(); ++i) out[i] = list[i].first;
    out[list.size()] = 0;
    *count = static_cast<ViInt32>(list.size());
    *invalidationList = out;
    return VI_SUCCESS;
}
// Uses std::free, so a null list is accepted and the call always succeeds.
ZUIVI_EXPORT ViStatus Ivi_DisposeInvalidationList(ViAttr* invalidationList) {
    std::free(invalidationList);
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_InvalidateAttribute(ViSession vi, ViConstString channelName,
                                              ViAttr attributeId) {
    return forSlots(vi, channelName, attributeId,
                    [](Attribute&, Slot& s) { s.cacheValid = false; });
}
// Skips every id in the numeric range from IVI_ATTR_RANGE_CHECK to IVI_ATTR_ENGINE_REVISION. Those
// ids keep the cache they were given by addInherentAttributes. Every other attribute has all of
// its channel slots invalidated.
ZUIVI_EXPORT ViStatus Ivi_InvalidateAllAttributes(ViSession vi) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<SessionMutex> g(s->mutex);
    // Inherent attributes hold the session's own settings, not instrument state.
    for (auto& a : s->attributes) {
        if (a.first >= IVI_ATTR_RANGE_CHECK && a.first <= IVI_ATTR_ENGINE_REVISION) continue;
        for (auto& slot : a.second->slots) slot.second.cacheValid = false;
    }
    return VI_SUCCESS;
}
// Leaves everSetByUser untouched, so Ivi_AttributeEverSetByUser still reports sets made before the
// reset.
ZUIVI_EXPORT ViStatus Ivi_ResetAttribute(ViSession vi, ViConstString channelName,
                                         ViAttr attributeId) {
    return forSlots(vi, channelName, attributeId, [](Attribute& a, Slot& s) {
        s.value = a.defaultValue;
        s.cacheValid = false;
        s.setByUser = false;
    });
}
// Reports true only when a slot exists, its cache is valid and cacheOn allows caching. A valid
// value therefore reads as uncached while caching is off. A missing slot reads as false and is not
// created.
ZUIVI_EXPORT ViStatus Ivi_AttributeIsCached(ViSession vi, ViConstString channelName,
                                            ViAttr attributeId, ViBoolean* isCached) {
    if (isCached == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    if (st != VI_SUCCESS) return st;
    auto it = acc.attr->slots.find(acc.key);
    *isCached =
        it != acc.attr->slots.end() && it->second.cacheValid && cacheOn(*acc.session, *acc.attr)
            ? VI_TRUE
            : VI_FALSE;
    return VI_SUCCESS;
}
// *isPending is written before validation, so it is VI_FALSE even when the call returns an error.
ZUIVI_EXPORT ViStatus Ivi_AttributeUpdateIsPending(ViSession vi, ViConstString channelName,
                                                   ViAttr attributeId, ViBoolean* isPending) {
    if (isPending == nullptr) return IVI_ERROR_NULL_POINTER;
    *isPending = VI_FALSE;  // writes are never deferred
    return validate(vi, channelName, attributeId);
}
ZUIVI_EXPORT ViBoolean Ivi_AttributeWasSetByUser(ViSession vi, ViConstString channelName,
                                                 ViAttr attributeId) {
    return slotFlag(vi, channelName, attributeId, &Slot::setByUser);
}
ZUIVI_EXPORT ViBoolean Ivi_AttributeEverSetByUser(ViSession vi, ViConstString channelName,
                                                  ViAttr attributeId) {
    return slotFlag(vi, channelName, attributeId, &Slot::everSetByUser);
}

// Session, attribute and channel errors are returned before the interchange-check flag is tested.
// A channel with no slot counts as not set by the user. The warning names the channel only when
// the key is non-empty, for example "Attribute X on channel CH1 was not set by the user."
ZUIVI_EXPORT ViStatus Ivi_InterchangeCheckAttribute(ViSession vi, ViConstString channelName,
                                                    ViAttr attributeId) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    if (st != VI_SUCCESS) return st;
    Session& s = *acc.session;
    if (!s.flag(IVI_ATTR_INTERCHANGE_CHECK)) return VI_SUCCESS;
    auto it = acc.attr->slots.find(acc.key);
    if (it == acc.attr->slots.end() || !it->second.setByUser) {
        // Keeps the warning queue at IVI_MAX_QUEUE_ENTRIES by dropping the oldest warning before
        // adding the new one.
        if (s.interchangeWarnings.size() >= IVI_MAX_QUEUE_ENTRIES)
            s.interchangeWarnings.pop_front();
        s.interchangeWarnings.push_back("Attribute " + acc.attr->name +
                                        (acc.key.empty() ? "" : " on channel " + acc.key) +
                                        " was not set by the user.");
    }
    return VI_SUCCESS;
}

// Unlike Ivi_InvalidateAllAttributes, this clears setByUser on every slot, inherent attributes
// included. It leaves everSetByUser and the queued warnings unchanged.
ZUIVI_EXPORT ViStatus Ivi_ResetInterchangeCheck(ViSession vi) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<SessionMutex> g(s->mutex);
    for (auto& a : s->attributes)
        for (auto& slot : a.second->slots) slot.second.setByUser = false;
    return VI_SUCCESS;
}
}  // extern "C"
