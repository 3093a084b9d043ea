#pragma once
// Message language of an entry-point family: the language of the session a
// handle belongs to, else a process-wide default guarded by a mutex.

#include <cstdint>
#include <mutex>
#include <string>

namespace miivi {

class IviWrapperInterface;

class LanguageAccessorInterface {
public:
    virtual ~LanguageAccessorInterface() = default;
    virtual uint32_t getLanguage(IviWrapperInterface& engine) = 0;
    virtual void setDefaultLanguage(uint32_t language) = 0;
};

class LanguageAccessor final : public LanguageAccessorInterface {
public:
    LanguageAccessor(uint32_t attributeId, const char* attributeName, uint32_t defaultLanguage = 0);

    // Language of the session object behind the engine's handle when the
    // handle carries one, otherwise the default.
    uint32_t getLanguage(IviWrapperInterface& engine) override;
    void setDefaultLanguage(uint32_t language) override;
    uint32_t defaultLanguage();

private:
    uint32_t attributeId_;
    std::string attributeName_;
    std::mutex lock_;
    uint32_t default_;
};

}  // namespace miivi
