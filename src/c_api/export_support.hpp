// What every export of the C face does the same way: the no-unwinding
// boundary, status results with the last-error convention, copies of the
// caller's arrays, the face's own fixed texts that several groups use, and
// the create / destroy / eval / eval_many steps that all groups but the
// Chebyshev one share. A check that the face must make before the model's
// own (its order of checks) calls the model's check, so every text that the
// core forms is formed by the core alone.
#pragma once

#include <cstdint>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "c_api/last_error.hpp"
#include "core/core_error.hpp"
#include "core/core_trait.hpp"
#include "kestrava.h"

namespace kestrava::c_api {

// Fixed texts of the face that stand in more than one group.
inline constexpr const char* kNullOutValue = "out_value must be non-null";
inline constexpr const char* kNullPointer = "pointer must not be null";

// Runs an export's body; nothing unwinds into the host. Running out of memory
// (also a length whose copy size cannot be represented) ends the process.
template <class Body>
[[nodiscard]] auto boundary(Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    abort_out_of_memory();
  } catch (const std::length_error&) {
    abort_out_of_memory();
  } catch (...) {
    std::terminate();  // the core throws nothing else
  }
}

[[nodiscard]] inline std::int32_t refuse(const char* fixed_text) {
  set_last_error(fixed_text);
  return -1;
}

// A text just formed in the model's words, taken over.
[[nodiscard]] inline std::int32_t refuse(std::string&& message) {
  set_last_error(std::move(message));
  return -1;
}

// A check of the model's that the face makes before the model's turn, in the
// model's words; call it with the check's failure.
[[nodiscard]] inline std::int32_t refuse(Result<void> failed) { return refuse(std::move(failed.error())); }

[[nodiscard]] inline std::int32_t status_of(Result<void> result) {
  if (!result) return refuse(std::move(result));
  clear_last_error();
  return 0;
}

// Out of line, so that a single evaluation's success path keeps no frame
// for moving an error text.
[[gnu::cold, gnu::noinline]] inline std::int32_t refuse_value(Result<double>& failed) {
  set_last_error(std::move(failed.error()));
  return -1;
}

// A single evaluation's status: its value written through out_value on
// success only.
[[nodiscard]] inline std::int32_t value_status(Result<double> value, double* out_value) {
  if (!value) [[unlikely]]
    return refuse_value(value);
  *out_value = *value;
  clear_last_error();
  return 0;
}

// Unequal lengths of x and y, refused in the model's own words before either
// array is copied: one of the two lengths is wrong, and a copy by it could
// read past the caller's array or ask for more memory than exists.
[[nodiscard]] inline std::int32_t refuse_unequal_xy(std::size_t x_len, std::size_t y_len) {
  return refuse(check_xy_lengths(x_len, y_len));
}

[[nodiscard]] inline std::vector<double> copy_doubles(const double* data, std::size_t n) {
  if (n > std::vector<double>().max_size()) abort_out_of_memory();
  return std::vector<double>(data, data + n);
}

// The model behind a handle; the header's opaque handle types are never defined.
template <class Core, class Handle>
[[nodiscard]] Core* core_of(Handle* handle) {
  return reinterpret_cast<Core*>(handle);
}

template <class Core, class Handle>
[[nodiscard]] Handle* create_export() {
  return boundary([] {
    clear_last_error();
    return reinterpret_cast<Handle*>(new Core());
  });
}

template <class Core, class Handle>
void destroy_export(Handle* handle) {
  boundary([handle] { delete core_of<Core>(handle); });
}

// The fit of the models fitted from x and y alone: handle, then both pointers,
// then equal lengths (the face's text, without the lengths), then the model's
// own point-count check (emptiness, or its minimum), then `fit` gives the
// model the caller's two arrays.
template <class Core, auto check_point_count, class Handle, class Fit>
[[nodiscard]] std::int32_t fit_xy_export_by(Handle* handle, const char* null_handle_text, const double* x_ptr,
                                            std::size_t x_len, const double* y_ptr, std::size_t y_len, Fit&& fit) {
  return boundary([&]() -> std::int32_t {
    if (handle == nullptr) return refuse(null_handle_text);
    if (x_ptr == nullptr || y_ptr == nullptr) return refuse("x_ptr and y_ptr must be non-null");
    if (x_len != y_len) return refuse("x and y must have the same length");
    if (Result<void> counted = check_point_count(x_len); !counted) return refuse(std::move(counted));
    // The copying fits meet a length whose copy cannot be represented as memory
    // exhaustion before they read a value; so do the fits that read in place,
    // which would otherwise read past the caller's arrays first.
    if (x_len > std::vector<double>().max_size()) abort_out_of_memory();
    return status_of(
        fit(*core_of<Core>(handle), std::span<const double>(x_ptr, x_len), std::span<const double>(y_ptr, y_len)));
  });
}

// The same with copies of both arrays handed over to the model's fit.
template <class Core, auto check_point_count, class Handle>
[[nodiscard]] std::int32_t fit_xy_export(Handle* handle, const char* null_handle_text, const double* x_ptr,
                                         std::size_t x_len, const double* y_ptr, std::size_t y_len) {
  return fit_xy_export_by<Core, check_point_count>(
      handle, null_handle_text, x_ptr, x_len, y_ptr, y_len,
      [](Core& core, std::span<const double> x, std::span<const double> y) {
        return core.fit(copy_doubles(x.data(), x.size()), copy_doubles(y.data(), y.size()));
      });
}

template <InterpolationCore Core, class Handle>
[[nodiscard]] std::int32_t eval_export(Handle* handle, const char* null_handle_text, double x, double* out_value) {
  return boundary([&]() -> std::int32_t {
    if (handle == nullptr) [[unlikely]]
      return refuse(null_handle_text);
    if (out_value == nullptr) [[unlikely]]
      return refuse(kNullOutValue);
    const Core& core = *core_of<Core>(handle);
    return value_status(core.evaluate_single(x), out_value);
  });
}

template <InterpolationCore Core, class Handle>
[[nodiscard]] std::int32_t eval_many_export(Handle* handle, const char* null_handle_text, const double* x_ptr,
                                            std::size_t n, double* out_ptr) {
  return boundary([&]() -> std::int32_t {
    if (handle == nullptr) return refuse(null_handle_text);
    if (x_ptr == nullptr || out_ptr == nullptr) return refuse("x_ptr and out_ptr must be non-null");
    if (n == 0) return status_of({});
    return status_of(
        core_of<Core>(handle)->fill_many(std::span<const double>(x_ptr, n), std::span<double>(out_ptr, n)));
  });
}

}  // namespace kestrava::c_api
