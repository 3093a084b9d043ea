/*
 * Resolves one imported function's address per engine module through a fixed array of eight slots.
 * resolve first scans for a slot that already matches the module's handle or identity, or claims a
 * free one; failing that, it takes over a slot whose module is no longer loaded; failing that, it
 * scans once more. The result is null when every slot serves another loaded module or the module
 * lacks the export.
 */
#include "graphical/ImportCache.h"

namespace graphical {

namespace {

constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;

}  // namespace

void* ImportedFunction::scanSlots(Module module, uint32_t identity,
                                  const ModuleInspectorInterface& modules) {
    for (CacheSlot& slot : slots_) {
        for (;;) {
            uint32_t slotIdentity = slot.identity.load(kAcquire);
            // Same binary but a different handle: the slot is re-pointed to this module, so a
            // later call for the other copy re-points it back.
            if (slotIdentity == identity) {
                if (slot.module.load(kAcquire) == module) return slot.address.load(kAcquire);
                // Another copy of the same binary: the slot follows this module.
                void* address = modules.lookup(module, name_);
                slot.address.store(address, kRelease);
                slot.module.store(module, kRelease);
                return address;
            }
            // Same handle but a new identity: the handle was reused for a different binary, so its
            // cached address is stale.
            if (slotIdentity != 0 && slot.module.load(kAcquire) == module) {
                // The handle now names a different binary.
                void* address = modules.lookup(module, name_);
                slot.address.store(address, kRelease);
                slot.identity.store(identity, kRelease);
                return address;
            }
            if (slotIdentity == 0) {
                uint32_t expected = 0;
                // Only one thread wins the free slot; a loser re-reads it, since the winner may
                // have claimed it for this same module.
                if (!slot.identity.compare_exchange_strong(expected, identity,
                                                           std::memory_order_acq_rel)) {
                    continue;  // claimed meanwhile: look at the slot again
                }
                void* address = modules.lookup(module, name_);
                slot.address.store(address, kRelease);
                slot.module.store(module, kRelease);
                return address;
            }
            // The slot serves another module; try the next one.
            break;
        }
    }
    return nullptr;
}

void* ImportedFunction::takeOverUnloaded(Module module, uint32_t identity,
                                         const ModuleInspectorInterface& modules) {
    for (CacheSlot& slot : slots_) {
        Module slotModule = slot.module.load(kAcquire);
        // A slot without a module is still being filled by its claimer.
        if (slotModule != nullptr && slotModule != module && !modules.isLoaded(slotModule)) {
            // The exchange on module lets only one thread replace the unloaded module; a losing
            // thread moves on to the next slot.
            if (slot.module.compare_exchange_strong(slotModule, module,
                                                    std::memory_order_acq_rel)) {
                void* address = modules.lookup(module, name_);
                slot.address.store(address, kRelease);
                slot.identity.store(identity, kRelease);
                return address;
            }
            continue;
        }
        // Another thread may already have taken over a slot for this module.
        if (slotModule == module && slot.identity.load(kAcquire) == identity) {
            return slot.address.load(kAcquire);
        }
    }
    return nullptr;
}

void* ImportedFunction::resolve(Module module, const ModuleInspectorInterface& modules) {
    if (module == nullptr) return nullptr;
    uint32_t identity = modules.identity(module);
    if (void* address = scanSlots(module, identity, modules)) return address;
    if (void* address = takeOverUnloaded(module, identity, modules)) return address;
    // Catches a slot that another thread claimed for this module between the first scan and the
    // takeover.
    return scanSlots(module, identity, modules);
}

}  // namespace graphical
