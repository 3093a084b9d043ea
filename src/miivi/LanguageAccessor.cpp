/*
 * Finds the session object for a handle by the accessor's attribute and falls back to a
 * mutex-guarded default language.
 */
#include "miivi/LanguageAccessor.h"

#include "miivi/IviWrapper.h"
#include "miivi/session/SessionBase.h"
#include "miivi/session/SessionLookup.h"

namespace miivi {

LanguageAccessor::LanguageAccessor(uint32_t attributeId, const char* attributeName,
                                   uint32_t defaultLanguage)
    : attributeId_(attributeId), attributeName_(attributeName), default_(defaultLanguage) {}

uint32_t LanguageAccessor::getLanguage(IviWrapperInterface& engine) {
    void* object = findSessionObject(engine, attributeId_, attributeName_.c_str());
    // The found object is treated as a SessionBase, and its language overrides the default.
    if (object != nullptr) return static_cast<SessionBase*>(object)->language();
    return defaultLanguage();
}

void LanguageAccessor::setDefaultLanguage(uint32_t language) {
    // The same lock covers defaultLanguage's read, so readers on other threads never see a torn
    // value.
    std::lock_guard<std::mutex> hold(lock_);
    default_ = language;
}

uint32_t LanguageAccessor::defaultLanguage() {
    std::lock_guard<std::mutex> hold(lock_);
    return default_;
}

}  // namespace miivi
