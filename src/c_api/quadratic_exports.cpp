// C exports of the piecewise-quadratic model (overlapping three-point windows).
// The fit needs at least three points and strictly increasing x values; the
// model never sorts. Outside the data the end windows extrapolate.
#include "core/quadratic_core.hpp"

#include "c_api/export_support.hpp"

using kestrava::QuadraticCore;
namespace api = kestrava::c_api;

namespace {
constexpr const char* kNullHandle = "quadratic handle is null";
}

extern "C" {

KESTRAVA_API kestrava_quadratic* kestrava_quadratic_create(void) noexcept {
  return api::create_export<QuadraticCore, kestrava_quadratic>();
}

KESTRAVA_API void kestrava_quadratic_destroy(kestrava_quadratic* handle) noexcept {
  api::destroy_export<QuadraticCore>(handle);
}

KESTRAVA_API int32_t kestrava_quadratic_fit(kestrava_quadratic* handle, const double* x_ptr, size_t x_len,
                                            const double* y_ptr, size_t y_len) noexcept {
  return api::fit_xy_export<QuadraticCore, QuadraticCore::check_point_count>(handle, kNullHandle, x_ptr, x_len,
                                                                             y_ptr, y_len);
}

KESTRAVA_API int32_t kestrava_quadratic_eval(kestrava_quadratic* handle, double x, double* out_value) noexcept {
  return api::eval_export<QuadraticCore>(handle, kNullHandle, x, out_value);
}

KESTRAVA_API int32_t kestrava_quadratic_eval_many(kestrava_quadratic* handle, const double* x_ptr, size_t n,
                                                  double* out_ptr) noexcept {
  return api::eval_many_export<QuadraticCore>(handle, kNullHandle, x_ptr, n, out_ptr);
}

}  // extern "C"
