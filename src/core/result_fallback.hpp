// Result<T> and Failure for standard libraries without std::expected (clang
// 14 over libstdc++ 12, the compiler of the fuzzing build): the part of
// std::expected<T, std::string> that the library uses, with its meaning.
// Included by core_error.hpp only; every other build uses std::expected.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kestrava {

// The error side of a Result, as std::unexpected<std::string>.
class Failure {
 public:
  explicit Failure(std::string text) : text_(std::move(text)) {}
  std::string& error() & { return text_; }
  const std::string& error() const& { return text_; }
  std::string&& error() && { return std::move(text_); }

 private:
  std::string text_;
};

template <class T>
class Result {
 public:
  Result() requires std::is_default_constructible_v<T> : state_(std::in_place_index<0>) {}
  template <class U = T>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result> &&
           !std::is_same_v<std::remove_cvref_t<U>, Failure>) Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT: implicit as in std::expected
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure).error()) {}  // NOLINT

  bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }

  std::string& error() & { return std::get<1>(state_); }
  const std::string& error() const& { return std::get<1>(state_); }
  std::string&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, std::string> state_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure).error()) {}  // NOLINT

  bool has_value() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }
  void operator*() const noexcept {}
  void value() const noexcept {}

  std::string& error() & { return *error_; }
  const std::string& error() const& { return *error_; }
  std::string&& error() && { return std::move(*error_); }

 private:
  std::optional<std::string> error_;
};

}  // namespace kestrava
