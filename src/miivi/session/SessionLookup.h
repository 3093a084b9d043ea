#pragma once
// Finding the session object of a handle through the engine attribute that
// holds its address.

#include <cstdint>

namespace miivi {

class IviWrapperInterface;

// True when the handle is a live engine session that has the attribute under
// exactly the expected name. Never raises.
bool isValidSession(IviWrapperInterface& engine, uint32_t attributeId, const char* expectedName);

// The attribute's value; raises 0xBFFA1190 when isValidSession is false or the
// attribute is gone by the time it is read (the handle was closed meanwhile).
void* getSessionObject(IviWrapperInterface& engine, uint32_t attributeId, const char* expectedName);

// The same for the engine's own handle vi, without a wrapper: the repeated
// lookup makes its one engine query directly.
void* getSessionObject(uint32_t vi, uint32_t attributeId, const char* expectedName);

// The attribute's value after one validation; null when isValidSession is false
// or the read fails. Never raises.
void* findSessionObject(IviWrapperInterface& engine, uint32_t attributeId,
                        const char* expectedName) noexcept;

// Called after a session object's attribute is deleted: lookups validate names again.
void sessionObjectsChanged() noexcept;

}  // namespace miivi
