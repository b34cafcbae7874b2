// The core's error vocabulary: five kinds of failure and the one function that
// turns them into the message texts both faces pass on unchanged.
//
// Core operations never hand a CoreError out: they build one where a check
// fails, convert it with CoreError::message and return the text.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <version>

#if defined(__cpp_lib_expected)
#include <expected>

namespace kestrava {
// Every fallible core operation returns its result or an error text.
template <class T>
using Result = std::expected<T, std::string>;
using Failure = std::unexpected<std::string>;
}  // namespace kestrava
#else
#include "core/result_fallback.hpp"
#endif

namespace kestrava {

// Not-fitted hints: the closed set the models and faces use.
inline constexpr const char* kHintFitXY = "Call fit(x, y) first.";
inline constexpr const char* kHintFitXYDy = "Call fit(x, y, dy) first.";
inline constexpr const char* kHintFitY = "Call fit(y) first.";

class CoreError {
 public:
  struct NotFitted {
    const char* hint;
  };
  struct LengthMismatch {
    std::uint64_t first_len;
    std::uint64_t second_len;
    const char* first_name;
    const char* second_name;
  };
  struct EmptyInput {
    const char* name;
  };
  struct NotDistinct {
    const char* name;
  };
  struct Custom {
    std::string message;
  };

  using Kind = std::variant<NotFitted, LengthMismatch, EmptyInput, NotDistinct, Custom>;

  // Implicit from each kind, so `fail(CoreError::EmptyInput{"x and y"})` reads as it means.
  template <class K>
    requires std::constructible_from<Kind, K&&>
  CoreError(K&& kind) : kind_(std::forward<K>(kind)) {}  // NOLINT(google-explicit-constructor)

  // The single conversion of an error kind to its text; consumes the error.
  [[nodiscard]] static std::string message(CoreError error);

 private:
  Kind kind_;
};

// Shorthand for `return fail(CoreError::NotFitted{hint});` in Result-returning code.
[[nodiscard]] inline Failure fail(CoreError error) { return Failure(CoreError::message(std::move(error))); }
[[nodiscard]] inline Failure fail(std::string text) { return Failure(std::move(text)); }

// Memory exhaustion convention of both faces: a message on standard error, then
// the process ends. Never returns and never throws.
[[noreturn]] void abort_out_of_memory() noexcept;

}  // namespace kestrava
