#pragma once
// Session object chain attached to an engine session through a hidden
// ViAddr attribute whose value is the object's address.

#include <atomic>
#include <cstdint>
#include <memory>

#include "miivi/IviWrapper.h"
#include "miivi/session/SessionLookup.h"

namespace miivi {

class AttributeBase {
public:
    AttributeBase(const AttributeBase&) = delete;
    AttributeBase& operator=(const AttributeBase&) = delete;
    virtual ~AttributeBase() = default;

protected:
    AttributeBase() = default;
};

// Handle on one engine attribute of a session; deleting the handle deletes
// the attribute from the engine session, ignoring any failure.
template <typename T>
class Attribute final : public AttributeBase {
public:
    Attribute(uint32_t id, IviWrapper* engine) : id_(id), engine_(engine) {}
    ~Attribute() override {
        try {
            engine_->Ivi_DeleteAttribute(id_);
        } catch (...) {
        }
        sessionObjectsChanged();
    }
    uint32_t id() const { return id_; }

private:
    uint32_t id_;
    IviWrapper* engine_;
};

class SessionBase {
public:
    SessionBase(std::unique_ptr<IviWrapper> engine, uint32_t language, uint8_t openedFromGraphical);
    SessionBase(const SessionBase&) = delete;
    SessionBase& operator=(const SessionBase&) = delete;
    virtual ~SessionBase();

    IviWrapper& engine() const { return *engine_; }
    uint32_t language() const { return language_; }
    uint8_t openedFromGraphical() const { return openedFromGraphical_; }

    // True for the one caller that is to close the session; false once another
    // thread has claimed it.
    bool claimClose() noexcept { return !closing_.exchange(true, std::memory_order_acq_rel); }

private:
    std::unique_ptr<IviWrapper> engine_;
    uint32_t language_;
    uint8_t openedFromGraphical_;
    std::atomic<bool> closing_{false};
};

// Adds the hidden attribute described by Def (id, name) to the engine session
// and stores the object's address in it. A failure after the attribute was
// added deletes it again.
template <typename Def>
class Session : public SessionBase {
public:
    Session(std::unique_ptr<IviWrapper> engine, uint32_t language, uint8_t openedFromGraphical)
        : SessionBase(std::move(engine), language, openedFromGraphical) {
        IviWrapper& w = this->engine();
        w.Ivi_AddAttributeViAddr(Def::kId, Def::kName, nullptr, Def::kFlags, nullptr, nullptr);
        attribute_ = std::make_unique<Attribute<void*>>(Def::kId, &w);
        w.Ivi_SetAttributeViAddr(nullptr, Def::kId, Def::kSetOptionFlags,
                                 static_cast<SessionBase*>(this));
    }
    ~Session() override { attribute_.reset(); }

    // Deletes the hidden attribute now, so that no later lookup finds the object;
    // the object itself may live on until the threads still using it are done.
    void detach() { attribute_.reset(); }

private:
    std::unique_ptr<Attribute<void*>> attribute_;
};

}  // namespace miivi
