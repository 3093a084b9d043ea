/*
 * Takes ownership of the engine wrapper and keeps the session's language and graphical-open flag;
 * destruction is defaulted.
 */
#include "miivi/session/SessionBase.h"

namespace miivi {

SessionBase::SessionBase(std::unique_ptr<IviWrapper> engine, uint32_t language,
                         uint8_t openedFromGraphical)
    : engine_(std::move(engine)), language_(language), openedFromGraphical_(openedFromGraphical) {}

SessionBase::~SessionBase() = default;

}  // namespace miivi
