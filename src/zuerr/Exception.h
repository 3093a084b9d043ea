#pragma once
#include <exception>

#include "zuerr/Status.h"

namespace zuerr {

// Base of every exception that carries a status. Copying moves the status out of
// the source (the status is never duplicated).
class ExceptionBase {
public:
    explicit ExceptionBase(Status&& status) noexcept : status_(std::move(status)) {}
    ExceptionBase(const ExceptionBase& other) noexcept : status_(std::move(other.status_)) {}
    ExceptionBase& operator=(const ExceptionBase&) = delete;
    virtual ~ExceptionBase();

    // The error-context text, "" when the status has no buffer.
    virtual const char* errorContext() const noexcept;

    ViStatus code() const noexcept { return status_.code(); }
    Status& status() const noexcept { return status_; }

private:
    mutable Status status_;
};

// The exception thrown by every raise site; caught as ExceptionBase& or
// std::exception&. what() returns the error-context text.
class Exception : public virtual ExceptionBase, public virtual std::exception {
public:
    explicit Exception(Status&& status) noexcept : ExceptionBase(std::move(status)) {}
    Exception(const Exception& other) noexcept : ExceptionBase(other), std::exception(other) {}
    ~Exception() override;
    const char* what() const noexcept override;
};

}  // namespace zuerr
