#pragma once
// Conversion of the exception in flight at an entry point into the returned
// status and the engine's error information, and the error texts the trace
// records.

#include <cstddef>
#include <cstdint>
#include <string>

#include "zuxlator/Flags.h"

namespace zuerr {
class Status;
}
namespace miivi {
class IviWrapperInterface;
class LanguageAccessor;
class MxlWrapper;
class ErrorAccessor;
}  // namespace miivi

namespace Tovar {

// Flags of every translation the entry points ask for.
inline constexpr uint32_t kTranslationFlags = miivi::kMxlToCodePage;
// Flags of the description stored with the engine when an exception is reported.
inline constexpr uint32_t kReportFlags =
    miivi::kMxlToCodePage | miivi::kMxlDynamic | miivi::kMxlNested;

// The process-wide translator and error accessor.
const miivi::MxlWrapper& translator();
miivi::ErrorAccessor& errorAccessor();

// Called inside a catch block: converts the exception into status, translates
// it in the language the accessor gives for the engine's handle and records it
// as the handle's engine error information. Never throws.
void reportCurrentException(zuerr::Status& status, miivi::IviWrapperInterface& engine,
                            miivi::LanguageAccessor& languages) noexcept;

// The same with an explicit language.
void reportCurrentException(zuerr::Status& status, miivi::IviWrapperInterface& engine,
                            uint32_t language) noexcept;

// What Tovar_GetError gives for a failure had it been recorded: the code's description,
// a blank line, then the details of its error context (the language's code page).
// "Could not retrieve error description" when translation fails. Never throws.
std::string describeFailure(const zuerr::Status& failure, uint32_t language) noexcept;

// Which engine error records (the session's, the calling thread's) hold an error when a
// traced call starts: only an error that appears during the call is the call's own.
struct PendingErrors {
    bool session = false;
    bool thread = false;
};
PendingErrors pendingErrors(uint32_t vi) noexcept;

// The description of the failure of one traced call, in UTF-8, for its trace record:
// the exception it raised (translated again from `raised`), else the error that
// appeared in the session's or the thread's record during the call (read, not taken:
// it stays for the application). When an older unread error kept the back-end's
// from being stored, a note that says so. Never throws.
void describeCallError(const zuerr::Status& raised, uint32_t vi, const PendingErrors& before,
                       uint32_t language, char* description, size_t size) noexcept;

}  // namespace Tovar
