/*
 * Declares the text-conversion exception family: each type fixes a message and a numeric error
 * code and inherits the base constructor that records the raising line and file.
 */
#pragma once
#include <cstdint>
#include <exception>

namespace zu::dsc::exception {

// Base of the text-conversion exceptions: carries the raise site.
class Exception : public std::exception {
public:
    // Stores the file pointer without copying it, so the text must outlive the exception, as
    // __FILE__ does. A null file reads back as an empty string.
    Exception(int32_t line, const char* file) noexcept : line_(line), file_(file ? file : "") {}
    ~Exception() override;
    const char* what() const noexcept override;
    // Overridden by each subclass; the base returns -1.
    virtual int32_t errorCode() const noexcept;
    int32_t line() const noexcept { return line_; }
    const char* file() const noexcept { return file_; }

private:
    int32_t line_;
    const char* file_;
};

class InvalidArgument : public Exception {
public:
    using Exception::Exception;
    const char* what() const noexcept override;
    int32_t errorCode() const noexcept override;
};

class OutOfRange : public Exception {
public:
    using Exception::Exception;
    const char* what() const noexcept override;
    int32_t errorCode() const noexcept override;
};

class BufferOverflow : public Exception {
public:
    using Exception::Exception;
    const char* what() const noexcept override;
    int32_t errorCode() const noexcept override;
};

class InvalidSequence : public Exception {
public:
    using Exception::Exception;
    const char* what() const noexcept override;
    int32_t errorCode() const noexcept override;
};

}  // namespace zu::dsc::exception
