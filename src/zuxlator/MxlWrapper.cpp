/*
 * Adapts a zuerr::Status to the zuxlator translate call. Each call translates into a local
 * zuxlator::Result and turns an escaping std::exception into a memory-full error. A nonzero code
 * is then merged into the caller's result, and its JSON context is copied only when setCode
 * accepts that code. describeStatusCode wraps a bare code in a status and forces the static flag.
 */
#include "zuxlator/MxlWrapper.h"

#include <exception>

#include "zuerr/Raise.h"
#include "zuerr/Status.h"
#include "zuxlator/Manager.h"

namespace miivi {

void MxlWrapper::translate(const zuerr::Status& status, uint32_t language, uint32_t flags,
                           std::string& text, zuerr::Status& result) const {
    text.clear();
    // A negative result stops the call early, so an earlier error is never overwritten and the
    // text stays empty.
    if (status.code() == 0 || result.code() < 0) return;
    zuxlator::Result r;
    try {
        zuxlator::translate(status.code(), status.context(), language, flags, text, r);
    } catch (const std::exception&) {  // allocation failure: the translator never throws
        text.clear();
        ZUXLATOR_FAIL(r, zuxlator::kErrMemoryFull, "zuxlator_debug",
                      "{\"debug\":\"failed to allocate Session memory\"}");
    }
    if (r.code != 0 && result.setCode(r.code))
        result.assignJson(r.context.empty() ? nullptr : r.context.c_str());
}

void MxlWrapper::prepare(const zuerr::Status&) const {}

void MxlWrapper::describeStatusCode(int32_t code, uint32_t language, uint32_t flags,
                                    std::string& text, zuerr::Status& result) const {
    zuerr::Status status;
    if (code != 0) zuerr::tagError(status, code, "errorCode", __FILE__, __LINE__);
    translate(status, language, flags | kMxlStatic, text, result);
}

}  // namespace miivi
