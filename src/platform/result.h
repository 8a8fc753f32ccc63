#pragma once
// Failures are values: a Result holds either a value or an error text.
#include <string>
#include <utility>
#include <variant>

namespace eng {

struct Error {
    std::string message;
    int code = 0;  // the system's error number where one caused it (ENOSPC, EACCES, ...), else 0
};

template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error e) : v_(std::move(e)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const std::string& error() const { return std::get<1>(v_).message; }
    int errorCode() const { return std::get<1>(v_).code; }

private:
    std::variant<T, Error> v_;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(Error e) : err_(std::move(e.message)), code_(e.code), failed_(true) {}
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return err_; }
    int errorCode() const { return code_; }

private:
    std::string err_;
    int code_ = 0;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace eng
