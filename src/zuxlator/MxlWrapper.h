#pragma once
// Entry point of message translation: turns a zuerr::Status (code plus JSON
// error context) into localized text. Never throws; failures are reported
// through the result status with the usual merging rule (an error is never
// replaced).

#include <cstdint>
#include <string>

#include "zuxlator/Flags.h"

namespace zuerr {
class Status;
}

namespace miivi {

// Language numbers: the low byte of `language`.
enum MxlLanguage : uint32_t {
    kMxlEnglish = 0,
    kMxlFrench = 1,
    kMxlGerman = 2,
    kMxlJapanese = 3,
    kMxlKorean = 4,
    kMxlChineseS = 5,
};

class MxlWrapperInterface {
public:
    virtual ~MxlWrapperInterface() = default;

    // Renders `status` in `language` according to `flags` into `text`
    // (replaced, not appended). `text` is UTF-8 unless kMxlToCodePage is set.
    // When `result` ends up negative the text is not usable: callers show
    // their fixed fallback text. A status with code 0, or a `result` that
    // already holds an error, leaves `text` empty.
    // Thread-safe: every call builds its own translator session.
    virtual void translate(const zuerr::Status& status, uint32_t language, uint32_t flags,
                           std::string& text, zuerr::Status& result) const = 0;

    // Hook before translate(); does nothing.
    virtual void prepare(const zuerr::Status& status) const = 0;
};

class MxlWrapper final : public MxlWrapperInterface {
public:
    void translate(const zuerr::Status& status, uint32_t language, uint32_t flags,
                   std::string& text, zuerr::Status& result) const override;
    void prepare(const zuerr::Status& status) const override;

    // Description of a bare status code, as the error queries need it: builds
    // a status holding `code` with "error_constant" = "errorCode", file, line,
    // component "Tovar" and the "mxlator_Tovar" translator section, then calls
    // translate(status, language, flags | kMxlStatic, text, result).
    // Code 0 leaves `text` empty.
    void describeStatusCode(int32_t code, uint32_t language, uint32_t flags, std::string& text,
                            zuerr::Status& result) const;
};

}  // namespace miivi
