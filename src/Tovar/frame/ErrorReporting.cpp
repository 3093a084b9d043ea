#include "Tovar/frame/ErrorReporting.h"

#include <string>

#include "miivi/LanguageAccessor.h"
#include "miivi/erroraccessor/ErrorAccessor.h"
#include "miivi/IviWrapper.h"
#include "zuerr/Status.h"
#include "zuerr/TranslateException.h"
#include "zuxlator/MxlWrapper.h"

namespace Tovar {
namespace {

constexpr size_t kElaborationLimit = 1023;
const char kNoDescription[] = "Could not retrieve error description.";

}  // namespace

const miivi::MxlWrapper& translator()
{
    static const miivi::MxlWrapper instance;
    return instance;
}

miivi::ErrorAccessor& errorAccessor()
{
    static miivi::ErrorAccessor instance(translator());
    return instance;
}

void reportCurrentException(zuerr::Status& status, miivi::IviWrapperInterface& engine,
                            miivi::LanguageAccessor& languages) noexcept
{
    uint32_t language = 0;
    try {
        language = languages.getLanguage(engine);
    } catch (...) {
        language = languages.defaultLanguage();
    }
    reportCurrentException(status, engine, language);
}

void reportCurrentException(zuerr::Status& status, miivi::IviWrapperInterface& engine,
                            uint32_t language) noexcept
{
    try {
        zuerr::translateException(status);
    } catch (...) {
        // Not a std::exception: nothing to convert.
        return;
    }
    try {
        const miivi::MxlWrapper& mxl = translator();
        mxl.prepare(status);
        std::string text;
        zuerr::Status result;
        mxl.translate(status, language, kReportFlags, text, result);
        if (result.code() < 0) text = kNoDescription;
        if (text.size() >= kElaborationLimit) {
            text[1020] = '.';
            text[1021] = '.';
            text[1022] = '.';
        }
        engine.Ivi_SetErrorInfo(0 /* VI_FALSE */, status.code(), 0, text.c_str(), true);
    } catch (...) {
        // Reporting must never turn into a second failure.
    }
}

void describePendingError(miivi::IviWrapperInterface& engine0, uint32_t language,
                          char* description, size_t size) noexcept
{
    try {
        errorAccessor().peekError(language, engine0, description, static_cast<int32_t>(size),
                                  kTranslationFlags);
    } catch (...) {
    }
}

}  // namespace Tovar
