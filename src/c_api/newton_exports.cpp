// C exports of the Newton divided-difference model.
#include "core/newton_core.hpp"

#include "c_api/export_support.hpp"

using kestrava::NewtonCore;
namespace api = kestrava::c_api;

namespace {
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
  return api::boundary([&]() -> int32_t {
    if (handle == nullptr) return api::refuse(kNullHandle);
    if (x_ptr == nullptr || y_ptr == nullptr) return api::refuse("x_ptr and y_ptr must be non-null");
    if (x_len != y_len) return api::refuse("x and y must have the same length");
    if (x_len == 0) return api::refuse("x and y cannot be empty");
    return api::status_of(
        api::core_of<NewtonCore>(handle)->fit(api::copy_doubles(x_ptr, x_len), api::copy_doubles(y_ptr, y_len)));
  });
}

KESTRAVA_API int32_t kestrava_newton_eval(kestrava_newton* handle, double x, double* out_value) noexcept {
  return api::eval_export<NewtonCore>(handle, kNullHandle, x, out_value);
}

KESTRAVA_API int32_t kestrava_newton_eval_many(kestrava_newton* handle, const double* x_ptr, size_t n,
                                               double* out_ptr) noexcept {
  return api::eval_many_export<NewtonCore>(handle, kNullHandle, x_ptr, n, out_ptr);
}

}  // extern "C"
