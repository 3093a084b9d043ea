// Fuzzes the in-place JSON error context: the reader (endOf, findMember, value
// readers) on arbitrary text, then a program of inserts on a status buffer,
// with and without a growth limit. After every step the buffer must still end
// in its sentinel, hold its text before it and, when the start was valid JSON,
// stay valid JSON.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zuerr/Json.h"
#include "zuerr/Status.h"

namespace {

// Growth stops at 2 kB so that the no-room paths run too.
bool cappedGrow(zuerr::Status& status, uint32_t capacity) {
    if (capacity > 2048) return false;
    return zuerr::growBuffer(status, capacity);
}

#define check(ok) checkAt((ok), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "json_context_fuzz: check at line %d failed\n", line);
        std::abort();
    }
}

void checkBuffer(const zuerr::Status& status, bool mustBeValid) {
    if (!status.text()) return;
    const uint32_t cap = status.capacity();
    check(cap >= 2 && status.text()[cap - 1] == zuerr::kSentinel);
    check(std::memchr(status.text(), '\0', cap - 1) != nullptr);
    if (mustBeValid) check(zuerr::endOf(status.text()) != nullptr);
}

void readAll(const std::string& text) {
    const char* end = zuerr::endOf(text.c_str());
    if (end) check(*end == '}' || *end == ']');
    for (const auto& member : zuerr::objectMembers(text.c_str())) {
        check(zuerr::findMember(text.c_str(), member.first.c_str()) != nullptr);
        std::string s;
        int32_t i;
        double d;
        zuerr::readString(member.second, s);
        zuerr::readInt(member.second, i);
        zuerr::readDouble(member.second, d);
        zuerr::objectMembers(member.second);
        zuerr::arrayElements(member.second);
    }
    for (const char* element : zuerr::arrayElements(text.c_str())) {
        std::string s;
        zuerr::readString(element, s);
    }
    zuerr::findMember(text.c_str(), "translator");
    zuerr::skipValue(text.c_str());
    zuerr::closingBracketOf(text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string initial = in.ConsumeRandomLengthString(2048);
    const std::string start = initial.c_str();  // texts are NUL-terminated
    readAll(start);

    const bool capped = in.ConsumeBool();
    zuerr::Status status(capped ? &cappedGrow : &zuerr::growBuffer);
    const bool valid = zuerr::endOf(start.c_str()) != nullptr;
    if (!status.assignJson(valid || in.ConsumeBool() ? start.c_str() : nullptr)) return 0;
    const bool startValid = zuerr::endOf(status.text()) != nullptr;
    checkBuffer(status, startValid);
    char* cursor = zuerr::endOf(status.text());

    while (in.remaining_bytes() > 0) {
        const std::string key = in.ConsumeRandomLengthString(64);
        // Members of objects have keys, elements of arrays have none.
        const bool inArray = cursor != nullptr && (*cursor == '[' || *cursor == ']');
        const char* k = inArray ? nullptr : key.c_str();
        const uint8_t op = in.ConsumeIntegralInRange<uint8_t>(0, 8);
        switch (op) {
            case 0: {
                const std::string value = in.ConsumeRandomLengthString(600);
                cursor = zuerr::addString(status, cursor, k, value.c_str());
                break;
            }
            case 1:
                cursor = zuerr::addInt(status, cursor, k, in.ConsumeIntegral<int32_t>());
                break;
            case 2:
                cursor = zuerr::addUInt(status, cursor, k, in.ConsumeIntegral<uint32_t>());
                break;
            case 3:
                cursor = zuerr::addObject(status, cursor, k);
                break;
            case 4:
                cursor = zuerr::addArray(status, cursor, k);
                break;
            case 5:
                cursor =
                    zuerr::addTranslatorSection(status, key.c_str(), &zuerr::initTovarTranslator);
                break;
            case 6:  // back to the end of the whole context
                cursor = status.text() ? zuerr::endOf(status.text()) : nullptr;
                break;
            case 7:  // any position inside the text: growing inserts must stay inside the buffer
                if (status.text()) {
                    const size_t len = std::strlen(status.text());
                    cursor = status.text() + in.ConsumeIntegralInRange<size_t>(0, len);
                    const std::string value = in.ConsumeRandomLengthString(32);
                    zuerr::addString(status, cursor, k, value.c_str());
                    checkBuffer(status, false);
                    return 0;  // the text may no longer be valid JSON
                }
                break;
            case 8:  // an accepted code resets the text to "{}": earlier cursors are stale
                if (status.setCode(in.ConsumeIntegral<int32_t>()))
                    cursor = zuerr::endOf(status.text());
                break;
        }
        if (std::getenv("JSON_FUZZ_TRACE"))
            std::fprintf(stderr, "op %d -> %s\n", op, status.text() ? status.text() : "(none)");
        checkBuffer(status, startValid);
    }
    if (status.text()) readAll(status.text());
    return 0;
}
