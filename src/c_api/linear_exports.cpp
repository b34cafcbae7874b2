// C exports of the piecewise-linear model. The fit reads the caller's arrays
// in place and copies them once its checks have passed.
#include "core/linear_core.hpp"

#include "c_api/export_support.hpp"

using kestrava::LinearCore;
namespace api = kestrava::c_api;

namespace {
constexpr const char* kNullHandle = "linear handle is null";
}

extern "C" {

KESTRAVA_API kestrava_linear* kestrava_linear_create(void) noexcept {
  return api::create_export<LinearCore, kestrava_linear>();
}

// Deleting a null pointer does nothing, so destroy accepts a null handle.
KESTRAVA_API void kestrava_linear_destroy(kestrava_linear* handle) noexcept { api::destroy_export<LinearCore>(handle); }

KESTRAVA_API int32_t kestrava_linear_fit(kestrava_linear* handle, const double* x_ptr, size_t x_len,
                                         const double* y_ptr, size_t y_len) noexcept {
  // fit_from gets the caller's arrays as spans, not copies, and only after fit_xy_export_by has
  // refused a null handle or pointer, unequal lengths and an empty pair, and has ended the process
  // on a length beyond a vector's max_size.
  return api::fit_xy_export_by<LinearCore, kestrava::check_xy_not_empty>(
      handle, kNullHandle, x_ptr, x_len, y_ptr, y_len,
      [](LinearCore& core, std::span<const double> x, std::span<const double> y) { return core.fit_from(x, y); });
}

KESTRAVA_API int32_t kestrava_linear_eval(kestrava_linear* handle, double x, double* out_value) noexcept {
  return api::eval_export<LinearCore>(handle, kNullHandle, x, out_value);
}

KESTRAVA_API int32_t kestrava_linear_eval_many(kestrava_linear* handle, const double* x_ptr, size_t n,
                                               double* out_ptr) noexcept {
  // With n of 0 and both pointers non-null, the call returns 0 and clears the last error without
  // asking the model, even on an unfitted handle.
  return api::eval_many_export<LinearCore>(handle, kNullHandle, x_ptr, n, out_ptr);
}

}  // extern "C"
