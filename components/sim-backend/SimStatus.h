// Status codes reported by the simulated instrument and the exception that carries them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace simbackend {

using Status = std::int32_t;

constexpr Status kIviErrorBase = static_cast<Status>(0xBFFA0000u);

// Engine-level (inherent) statuses.
constexpr Status kErrCannotOpenFile = kIviErrorBase + 0x02;
constexpr Status kErrReadingFile = kIviErrorBase + 0x03;
constexpr Status kErrWritingFile = kIviErrorBase + 0x04;
constexpr Status kErrInvalidAttribute = kIviErrorBase + 0x0C;
constexpr Status kErrAttrNotWritable = kIviErrorBase + 0x0D;
constexpr Status kErrAttrNotReadable = kIviErrorBase + 0x0E;
constexpr Status kErrInvalidParameter = kIviErrorBase + 0x0F;
constexpr Status kErrInvalidValue = kIviErrorBase + 0x10;
constexpr Status kErrFunctionNotSupported = kIviErrorBase + 0x11;
constexpr Status kErrAttributeNotSupported = kIviErrorBase + 0x12;
constexpr Status kErrValueNotSupported = kIviErrorBase + 0x13;
constexpr Status kErrTypesDoNotMatch = kIviErrorBase + 0x15;
constexpr Status kErrUnknownChannelName = kIviErrorBase + 0x20;
constexpr Status kErrChannelNameRequired = kIviErrorBase + 0x44;
constexpr Status kErrBadOptionValue = kIviErrorBase + 0x4C;
constexpr Status kErrOutOfMemory = kIviErrorBase + 0x56;
constexpr Status kErrNullPointer = kIviErrorBase + 0x58;
constexpr Status kErrFileNotFound = kIviErrorBase + 0x5B;
constexpr Status kErrInvalidFileFormat = kIviErrorBase + 0x5C;
// Generation did not complete within the caller's maximum time.
constexpr Status kErrMaxTimeExceeded = kIviErrorBase + 0x1003;
// No instrument answers at the resource (the I/O library's "resource not found").
constexpr Status kErrResourceNotFound = static_cast<Status>(0xBFFF0011u);

// Statuses of this instrument family.
constexpr Status kErrNotConfigurable = static_cast<Status>(0xBFFA2001u);
constexpr Status kErrNotGenerating = static_cast<Status>(0xBFFA2002u);
constexpr Status kErrInvalidMode = static_cast<Status>(0xBFFA2003u);
constexpr Status kErrNoWfmsAvailable = static_cast<Status>(0xBFFA2004u);
constexpr Status kErrInvalidWfmLength = static_cast<Status>(0xBFFA2005u);
constexpr Status kErrInvalidWfmElement = static_cast<Status>(0xBFFA2006u);
constexpr Status kErrInvalidWaveform = static_cast<Status>(0xBFFA2007u);
constexpr Status kErrWfmInUse = static_cast<Status>(0xBFFA2008u);
constexpr Status kErrNoSeqsAvailable = static_cast<Status>(0xBFFA2009u);
constexpr Status kErrInvalidSeqLength = static_cast<Status>(0xBFFA200Au);
constexpr Status kErrInvalidLoopCount = static_cast<Status>(0xBFFA200Bu);
constexpr Status kErrInvalidSequence = static_cast<Status>(0xBFFA200Cu);
constexpr Status kErrSeqInUse = static_cast<Status>(0xBFFA200Du);
constexpr Status kErrInvalidFreqList = static_cast<Status>(0xBFFA4009u);
constexpr Status kErrNoFreqListsAvailable = static_cast<Status>(0xBFFA400Au);
constexpr Status kErrInvalidFreqListLength = static_cast<Status>(0xBFFA400Bu);
constexpr Status kErrInvalidSampleCount = static_cast<Status>(0xBFFA400Du);
constexpr Status kErrInvalidMarker = static_cast<Status>(0xBFFA400Eu);
constexpr Status kErrInvalidFrequency = static_cast<Status>(0xBFFA400Fu);
constexpr Status kErrInvalidDuration = static_cast<Status>(0xBFFA4010u);

// One detail of a failure for the translator: a dictionary key ("kUsageTypeValue") and
// its value, shown as "<term in the session's language>: <value>".
struct Detail {
    std::string key;
    std::vector<std::string> values;  // several values are shown as a list
    bool number = false;              // an attribute id, shown in hexadecimal
    std::int32_t n = 0;
    bool sentence = false;  // a whole sentence (the key's text), no value

    // A sentence that explains the failure, shown before the labelled details (a second
    // one, such as the reason after a general sentence, on a line of its own).
    static Detail explanation(std::string key) {
        Detail d;
        d.key = std::move(key);
        d.sentence = true;
        return d;
    }

    static Detail of(std::string key, std::string value) {
        Detail d;
        d.key = std::move(key);
        d.values.push_back(std::move(value));
        return d;
    }
    static Detail attributeId(std::uint32_t id) {
        Detail d;
        d.key = "kUsageTypeAttributeId";
        d.number = true;
        d.n = static_cast<std::int32_t>(id);
        return d;
    }
    static Detail list(std::string key, std::vector<std::string> values) {
        Detail d;
        d.key = std::move(key);
        d.values = std::move(values);
        return d;
    }
};

// A failure of the simulated instrument: a status, a readable English sentence (what the
// instrument's own error queue reports) and, where the failure has them, details that are
// translated into the session's language for the error queries.
class SimError : public std::runtime_error {
public:
    SimError(Status status, const std::string& message, std::vector<Detail> details)
        : std::runtime_error(message), status_(status), details_(std::move(details)) {}
    Status status() const { return status_; }
    const std::vector<Detail>& details() const { return details_; }

private:
    Status status_;
    std::vector<Detail> details_;
};

// A failure: `message` is the instrument's English sentence for its error queue, `details`
// what the error queries show, translated into the session's language.
[[noreturn]] inline void fail(Status status, const std::string& message,
                              std::vector<Detail> details) {
    throw SimError(status, message, std::move(details));
}

// A real value in messages: up to nine significant digits ("2e+07", "0.001").
inline std::string formatReal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

}  // namespace simbackend
