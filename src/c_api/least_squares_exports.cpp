// C exports of the least-squares polynomial model. The fit tests its two
// pointers, then unequal lengths in the model's own words before copying;
// every other test is the model's.
#include "core/least_squares_core.hpp"

#include "c_api/export_support.hpp"

using kestrava::LeastSquaresCore;
namespace api = kestrava::c_api;

namespace {
constexpr const char* kNullHandle = "least squares handle is null";
}

extern "C" {

KESTRAVA_API kestrava_least_squares* kestrava_least_squares_create(size_t degree) noexcept {
  return api::boundary([degree] {
    api::clear_last_error();
    // Every degree is taken; only a fit can find the data too few for it.
    return reinterpret_cast<kestrava_least_squares*>(new LeastSquaresCore(degree));
  });
}

KESTRAVA_API void kestrava_least_squares_destroy(kestrava_least_squares* handle) noexcept {
  api::destroy_export<LeastSquaresCore>(handle);
}

KESTRAVA_API int32_t kestrava_least_squares_fit(kestrava_least_squares* handle, const double* x_ptr, size_t x_len,
                                                const double* y_ptr, size_t y_len) noexcept {
  return api::boundary([&]() -> int32_t {
    if (handle == nullptr) return api::refuse(kNullHandle);
    if (x_ptr == nullptr || y_ptr == nullptr) return api::refuse("pointer is null");
    if (x_len != y_len) return api::refuse_unequal_xy(x_len, y_len);
    return api::status_of(
        api::core_of<LeastSquaresCore>(handle)->fit(api::copy_doubles(x_ptr, x_len), api::copy_doubles(y_ptr, y_len)));
  });
}

KESTRAVA_API int32_t kestrava_least_squares_eval(kestrava_least_squares* handle, double x, double* out_value) noexcept {
  return api::eval_export<LeastSquaresCore>(handle, kNullHandle, x, out_value);
}

KESTRAVA_API int32_t kestrava_least_squares_eval_many(kestrava_least_squares* handle, const double* x_ptr, size_t n,
                                                      double* out_ptr) noexcept {
  return api::eval_many_export<LeastSquaresCore>(handle, kNullHandle, x_ptr, n, out_ptr);
}

}  // extern "C"
