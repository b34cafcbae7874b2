// C exports of the Hermite model (values and first derivatives).
#include "core/hermite_core.hpp"

#include "c_api/export_support.hpp"

using kestrava::HermiteCore;
namespace api = kestrava::c_api;

namespace {
// Refusal text for a null handle, shared by fit, eval and eval_many so each of them reports the
// same words.
constexpr const char* kNullHandle = "hermite handle is null";
}

extern "C" {

// Clears the thread's last error and returns a new unfitted model; running out of memory ends the
// process instead of returning null.
KESTRAVA_API kestrava_hermite* kestrava_hermite_create(void) noexcept {
  return api::create_export<HermiteCore, kestrava_hermite>();
}

KESTRAVA_API void kestrava_hermite_destroy(kestrava_hermite* handle) noexcept {
  api::destroy_export<HermiteCore>(handle);
}

// Checks run in order: handle, the three pointers, both lengths against x_len, then the model's
// point-count check, so the copies below start only once all three lengths are equal and accepted.
KESTRAVA_API int32_t kestrava_hermite_fit(kestrava_hermite* handle, const double* x_ptr, size_t x_len,
                                          const double* y_ptr, size_t y_len, const double* dy_ptr,
                                          size_t dy_len) noexcept {
  return api::boundary([&]() -> int32_t {
    if (handle == nullptr) return api::refuse(kNullHandle);
    if (x_ptr == nullptr || y_ptr == nullptr || dy_ptr == nullptr) {
      return api::refuse("x_ptr, y_ptr, and dy_ptr must be non-null");
    }
    if (y_len != x_len || dy_len != x_len) return api::refuse("x, y, and dy must all have the same length");
    if (kestrava::Result<void> counted = HermiteCore::check_point_count(x_len); !counted) {
      return api::refuse(std::move(counted));
    }
    std::vector<double> x = api::copy_doubles(x_ptr, x_len);
    std::vector<double> y = api::copy_doubles(y_ptr, y_len);
    std::vector<double> dy = api::copy_doubles(dy_ptr, dy_len);
    // The model takes over the three copies; status_of stores its error text on failure or, on
    // success, empties the last error.
    return api::status_of(api::core_of<HermiteCore>(handle)->fit(std::move(x), std::move(y), std::move(dy)));
  });
}

KESTRAVA_API int32_t kestrava_hermite_eval(kestrava_hermite* handle, double x, double* out_value) noexcept {
  return api::eval_export<HermiteCore>(handle, kNullHandle, x, out_value);
}

KESTRAVA_API int32_t kestrava_hermite_eval_many(kestrava_hermite* handle, const double* x_ptr, size_t n,
                                                double* out_ptr) noexcept {
  return api::eval_many_export<HermiteCore>(handle, kNullHandle, x_ptr, n, out_ptr);
}

}  // extern "C"
