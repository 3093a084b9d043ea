#include "Tovar/frame/ErrorReporting.h"

#include <string>

#include "miivi/LanguageAccessor.h"
#include "miivi/OptionStringInformation.h"
#include "platform/CodePage.h"
#include "miivi/erroraccessor/ErrorAccessor.h"
#include "miivi/IviWrapper.h"
#include "zuerr/Status.h"
#include "zuerr/TranslateException.h"
#include "zuxlator/MxlWrapper.h"

namespace Tovar {
namespace {

constexpr size_t kElaborationLimit = 1023;
// Room for a static description, its elaboration and their separators.
constexpr size_t kDescriptionLimit = 4096;
const char kNoDescription[] = "Could not retrieve error description.";
// A back-end's error that an older unread one kept from being stored.
const char kNotRecorded[] =
    "(description not recorded: an earlier error of this session or thread was not read)";

}  // namespace

const miivi::MxlWrapper& translator() {
    static const miivi::MxlWrapper instance;
    return instance;
}

miivi::ErrorAccessor& errorAccessor() {
    static miivi::ErrorAccessor instance(translator());
    return instance;
}

void reportCurrentException(zuerr::Status& status, miivi::IviWrapperInterface& engine,
                            miivi::LanguageAccessor& languages) noexcept {
    uint32_t language = 0;
    try {
        language = languages.getLanguage(engine);
    } catch (...) {
        language = languages.defaultLanguage();
    }
    reportCurrentException(status, engine, language);
}

void reportCurrentException(zuerr::Status& status, miivi::IviWrapperInterface& engine,
                            uint32_t language) noexcept {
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

namespace {

constexpr uint32_t kAttrPrimaryError = 1050101;

bool hasPendingError(uint32_t vi) {
    miivi::IviWrapper engine(vi);
    int32_t primary = 0;
    return engine.Ivi_GetAttributeViInt32("", kAttrPrimaryError, 0, &primary, true) >= 0 &&
           primary != 0;
}

}  // namespace

std::string describeFailure(const zuerr::Status& failure, uint32_t language) noexcept {
    try {
        std::string text;
        errorAccessor().describeStatusCode(language, failure.code(), text, kTranslationFlags);
        std::string details;
        zuerr::Status result;
        translator().translate(failure, language, kReportFlags, details, result);
        if (result.code() >= 0 && !details.empty()) text += (text.empty() ? "" : "\n\n") + details;
        return text;
    } catch (...) {
        return "Could not retrieve error description";
    }
}

PendingErrors pendingErrors(uint32_t vi) noexcept {
    PendingErrors pending;
    try {
        pending.session = vi != 0 && hasPendingError(vi);
        pending.thread = hasPendingError(0);
    } catch (...) {
    }
    return pending;
}

void describeCallError(const zuerr::Status& raised, uint32_t vi, const PendingErrors& before,
                       uint32_t language, char* description, size_t size) noexcept {
    if (size == 0) return;
    description[0] = '\0';
    try {
        std::string text;
        // The record that was empty at entry and holds an error now holds this call's:
        // the session's first (a back-end stores a session call's error there), then the
        // thread's (a failed open, a handle without a session).
        const struct {
            uint32_t handle;
            bool skip;
        } records[] = {{vi, vi == 0 || before.session}, {0, before.thread}};
        bool found = false;
        for (const auto& r : records) {
            if (r.skip || !hasPendingError(r.handle)) continue;
            std::string buffer(kDescriptionLimit, '\0');
            miivi::IviWrapper engine(r.handle);
            errorAccessor().peekError(language, engine, &buffer[0],
                                      static_cast<int32_t>(buffer.size()), kTranslationFlags);
            text = buffer.c_str();
            found = true;
            break;
        }
        if (!found && raised.code() < 0) {
            // An older unread error kept this one from being stored: describe it again.
            text = describeFailure(raised, language);
        } else if (!found) {
            text = kNotRecorded;
        }
        // Descriptions are in the language's code page; traces are UTF-8.
        std::string utf8;
        if (platform::codePageToUtf8(miivi::codePageOfLanguage(language), text, utf8)) text = utf8;
        size_t n = text.size() < size ? text.size() : size - 1;
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;  // not inside a character
        text.copy(description, n);
        description[n] = '\0';
    } catch (...) {
        description[0] = '\0';
    }
}

}  // namespace Tovar
