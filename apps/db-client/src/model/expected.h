/*
 * Holds either a value of T or a Failure message in one variant. Callers test ok() or the bool
 * conversion before reading value() or error(). Status is the form used when success carries
 * nothing.
 */
#pragma once
// Errors as values: a result is either a value or a display text.
#include <string>
#include <utility>
#include <variant>

namespace dbc {

struct Failure {
    std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // std::get throws std::bad_variant_access when the other alternative is held, so value() and
    // error() each need ok() checked first.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const std::string& error() const { return std::get<1>(state_).message; }

private:
    std::variant<T, Failure> state_;
};

struct Done {};
using Status = Expected<Done>;

}  // namespace dbc
