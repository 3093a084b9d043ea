#pragma once
// Session-less error queries: the calling thread's engine error information
// described through the message translator.

#include <cstdint>
#include <string>

namespace miivi {

class IviWrapperInterface;
class MxlWrapper;

class ErrorAccessorInterface {
public:
    virtual ~ErrorAccessorInterface() = default;
    // Description of statusCode appended to a 256-byte message buffer.
    virtual void getErrorMessage(uint32_t language, int32_t statusCode, char* message,
                                 uint32_t flags) = 0;
    // The engine's error information of the wrapper's handle, described into
    // description (bufferSize 0: size query, information kept; otherwise the
    // information is read and cleared). Returns the needed size for a size
    // query with something to describe, else 0, or a negative engine status.
    virtual int32_t getError(uint32_t language, IviWrapperInterface& engine,
                             bool filterParameterErrors, int32_t* errorCode, int32_t bufferSize,
                             char* description, uint32_t flags) = 0;
};

class ErrorAccessor final : public ErrorAccessorInterface {
public:
    explicit ErrorAccessor(const MxlWrapper& translator) : translator_(translator) {}

    void getErrorMessage(uint32_t language, int32_t statusCode, char* message,
                         uint32_t flags) override;
    int32_t getError(uint32_t language, IviWrapperInterface& engine, bool filterParameterErrors,
                     int32_t* errorCode, int32_t bufferSize, char* description,
                     uint32_t flags) override;

    // Like getError with a buffer, but leaves the engine's error information
    // in place: what a trace records must not change what the caller sees.
    void peekError(uint32_t language, IviWrapperInterface& engine, char* description,
                   int32_t bufferSize, uint32_t flags);

    // Appends the description of code to text ("Could not retrieve error
    // description" when translation fails).
    void describeStatusCode(uint32_t language, int32_t code, std::string& text, uint32_t flags);

private:
    int32_t describe(uint32_t language, IviWrapperInterface& engine, bool filterParameterErrors,
                     bool consume, int32_t* errorCode, int32_t bufferSize, char* description,
                     uint32_t flags);

    const MxlWrapper& translator_;
};

}  // namespace miivi
