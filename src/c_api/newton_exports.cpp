// C exports of the Newton divided-difference model.
#include "core/newton_core.hpp"

#include "c_api/export_support.hpp"

using kestrava::NewtonCore;
namespace api = kestrava::c_api;

namespace {
// Refusal text for a null handle in fit, eval and eval_many.
constexpr const char* kNullHandle = "newton handle is null";
}

extern "C" {

KESTRAVA_API kestrava_newton* kestrava_newton_create(void) noexcept {
  return api::create_export<NewtonCore, kestrava_newton>();
}

KESTRAVA_API void kestrava_newton_destroy(kestrava_newton* handle) noexcept {
  api::destroy_export<NewtonCore>(handle);
}

KESTRAVA_API int32_t kestrava_newton_fit(kestrava_newton* handle, const double* x_ptr, size_t x_len,
                                         const double* y_ptr, size_t y_len) noexcept {
  // Unequal lengths are refused in the face's own text before check_xy_not_empty gives the model's
  // text for an empty pair; only then are both arrays copied and handed to the model's fit.
  return api::fit_xy_export<NewtonCore, kestrava::check_xy_not_empty>(handle, kNullHandle, x_ptr, x_len,
                                                                      y_ptr, y_len);
}

KESTRAVA_API int32_t kestrava_newton_eval(kestrava_newton* handle, double x, double* out_value) noexcept {
  // out_value is written only when the evaluation succeeds; on failure it keeps its old contents
  // and the model's text becomes the last error.
  return api::eval_export<NewtonCore>(handle, kNullHandle, x, out_value);
}

KESTRAVA_API int32_t kestrava_newton_eval_many(kestrava_newton* handle, const double* x_ptr, size_t n,
                                               double* out_ptr) noexcept {
  return api::eval_many_export<NewtonCore>(handle, kNullHandle, x_ptr, n, out_ptr);
}

}  // extern "C"
