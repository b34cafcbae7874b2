// C exports of the not-a-knot cubic spline model. The fit needs at least two
// points and strictly increasing x values; the model never sorts. Outside the
// data the end pieces extrapolate.
#include "core/cubic_spline_core.hpp"

#include "c_api/export_support.hpp"

using kestrava::CubicSplineCore;
namespace api = kestrava::c_api;

namespace {
constexpr const char* kNullHandle = "cubic_spline handle is null";
}

extern "C" {

KESTRAVA_API kestrava_cubic_spline* kestrava_cubic_spline_create(void) noexcept {
  return api::create_export<CubicSplineCore, kestrava_cubic_spline>();
}

KESTRAVA_API void kestrava_cubic_spline_destroy(kestrava_cubic_spline* handle) noexcept {
  api::destroy_export<CubicSplineCore>(handle);
}

KESTRAVA_API int32_t kestrava_cubic_spline_fit(kestrava_cubic_spline* handle, const double* x_ptr, size_t x_len,
                                               const double* y_ptr, size_t y_len) noexcept {
  // The model reads both arrays during the call and copies x as it goes,
  // which spares the two copies' passes over memory.
  return api::fit_xy_export_by<CubicSplineCore, CubicSplineCore::check_point_count>(
      handle, kNullHandle, x_ptr, x_len, y_ptr, y_len,
      [](CubicSplineCore& core, std::span<const double> x, std::span<const double> y) { return core.fit_from(x, y); });
}

KESTRAVA_API int32_t kestrava_cubic_spline_eval(kestrava_cubic_spline* handle, double x, double* out_value) noexcept {
  return api::eval_export<CubicSplineCore>(handle, kNullHandle, x, out_value);
}

KESTRAVA_API int32_t kestrava_cubic_spline_eval_many(kestrava_cubic_spline* handle, const double* x_ptr, size_t n,
                                                     double* out_ptr) noexcept {
  return api::eval_many_export<CubicSplineCore>(handle, kNullHandle, x_ptr, n, out_ptr);
}

}  // extern "C"
