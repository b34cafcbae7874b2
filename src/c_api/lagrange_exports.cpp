// C exports of the barycentric Lagrange model, with its two changes of a
// fitted model that need no new fit: new y values, and one more point.
#include "core/lagrange_core.hpp"

#include "c_api/export_support.hpp"

using kestrava::LagrangeCore;
namespace api = kestrava::c_api;

namespace {
constexpr const char* kNullHandle = "lagrange handle is null";
}

extern "C" {

KESTRAVA_API kestrava_lagrange* kestrava_lagrange_create(void) noexcept {
  return api::create_export<LagrangeCore, kestrava_lagrange>();
}

KESTRAVA_API void kestrava_lagrange_destroy(kestrava_lagrange* handle) noexcept {
  api::destroy_export<LagrangeCore>(handle);
}

KESTRAVA_API int32_t kestrava_lagrange_fit(kestrava_lagrange* handle, const double* x_ptr, size_t x_len,
                                           const double* y_ptr, size_t y_len) noexcept {
  return api::fit_xy_export<LagrangeCore, kestrava::check_xy_not_empty>(handle, kNullHandle, x_ptr, x_len,
                                                                        y_ptr, y_len);
}

KESTRAVA_API int32_t kestrava_lagrange_eval(kestrava_lagrange* handle, double x, double* out_value) noexcept {
  return api::eval_export<LagrangeCore>(handle, kNullHandle, x, out_value);
}

KESTRAVA_API int32_t kestrava_lagrange_eval_many(kestrava_lagrange* handle, const double* x_ptr, size_t n,
                                                 double* out_ptr) noexcept {
  return api::eval_many_export<LagrangeCore>(handle, kNullHandle, x_ptr, n, out_ptr);
}

KESTRAVA_API int32_t kestrava_lagrange_update_y(kestrava_lagrange* handle, const double* y_ptr,
                                                size_t y_len) noexcept {
  return api::boundary([&]() -> int32_t {
    if (handle == nullptr) return api::refuse(kNullHandle);
    if (y_ptr == nullptr) return api::refuse("y_ptr must be non-null");
    // Tested here, before the model's own checks: an unfitted handle given no
    // values reports the emptiness, not the missing fit.
    if (y_len == 0) return api::refuse("y cannot be empty");
    return api::status_of(api::core_of<LagrangeCore>(handle)->update_y(api::copy_doubles(y_ptr, y_len)));
  });
}

KESTRAVA_API int32_t kestrava_lagrange_add_point(kestrava_lagrange* handle, double x_new,
                                                 double y_new) noexcept {
  return api::boundary([&]() -> int32_t {
    if (handle == nullptr) return api::refuse(kNullHandle);
    return api::status_of(api::core_of<LagrangeCore>(handle)->add_point(x_new, y_new));
  });
}

}  // extern "C"
