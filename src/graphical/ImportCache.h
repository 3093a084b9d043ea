#pragma once
// Resolution cache of one function imported from the graphical environment's
// run-time engine. Several engine modules may live in one process; each gets
// a slot keyed by its handle and identity word. Slots are claimed and taken
// over only by atomic compare-and-exchange, so concurrent resolvers never fill
// one free slot for different modules; the address and the other key field are
// written after the claim.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "graphical/Modules.h"

namespace graphical {

struct CacheSlot {
    std::atomic<Module> module{nullptr};
    std::atomic<uint32_t> identity{0};  // 0: the slot is free
    std::atomic<void*> address{nullptr};
};

class ImportedFunction {
public:
    static constexpr size_t kSlotCount = 8;

    // Constant-initialised: usable during static initialisation.
    constexpr explicit ImportedFunction(const char* name) : name_(name) {}
    ImportedFunction(const ImportedFunction&) = delete;
    ImportedFunction& operator=(const ImportedFunction&) = delete;

    const char* name() const { return name_; }

    // The function's address in module, through the cache; null when no slot
    // can serve the module or the module does not export the function.
    void* resolve(Module module, const ModuleInspectorInterface& modules);

    const CacheSlot& slot(size_t index) const { return slots_[index]; }

private:
    void* scanSlots(Module module, uint32_t identity, const ModuleInspectorInterface& modules);
    void* takeOverUnloaded(Module module, uint32_t identity,
                           const ModuleInspectorInterface& modules);

    const char* name_;
    CacheSlot slots_[kSlotCount];
};

}  // namespace graphical
