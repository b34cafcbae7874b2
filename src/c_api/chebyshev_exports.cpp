// C exports of the Chebyshev model on a fixed interval. Unlike the other
// groups: create takes the model's parameters and can refuse them, the fit
// reads the caller's values in place, eval tests out_value before the handle,
// and eval_many has one text for both pointers and no shortcut for n = 0 (so
// an unfitted handle fails also with no queries).
#include "core/chebyshev_core.hpp"

#include <span>
#include <utility>

#include "c_api/export_support.hpp"

using kestrava::ChebyshevCore;
namespace api = kestrava::c_api;

namespace {
constexpr const char* kNullHandle = "chebyshev handle is null";
}  // namespace

extern "C" {

KESTRAVA_API kestrava_chebyshev* kestrava_chebyshev_create(size_t n_points, double x_min, double x_max,
                                                           bool use_clenshaw) noexcept {
  return api::boundary([&]() -> kestrava_chebyshev* {
    api::clear_last_error();
    kestrava::Result<ChebyshevCore> model = ChebyshevCore::create(n_points, x_min, x_max, use_clenshaw);
    if (!model) {
      api::set_last_error(std::move(model.error()));
      return nullptr;
    }
    return reinterpret_cast<kestrava_chebyshev*>(new ChebyshevCore(std::move(*model)));
  });
}

KESTRAVA_API void kestrava_chebyshev_destroy(kestrava_chebyshev* handle) noexcept {
  api::destroy_export<ChebyshevCore>(handle);
}

KESTRAVA_API int32_t kestrava_chebyshev_fit(kestrava_chebyshev* handle, const double* y_ptr, size_t y_len) noexcept {
  return api::boundary([&]() -> int32_t {
    if (handle == nullptr) return api::refuse(kNullHandle);
    if (y_ptr == nullptr) return api::refuse(api::kNullPointer);
    // Read in place: the model keeps only the coefficients it computes.
    return api::status_of(api::core_of<ChebyshevCore>(handle)->fit(std::span<const double>(y_ptr, y_len)));
  });
}

KESTRAVA_API int32_t kestrava_chebyshev_eval(kestrava_chebyshev* handle, double x, double* out_value) noexcept {
  return api::boundary([&]() -> int32_t {
    if (out_value == nullptr) return api::refuse(api::kNullOutValue);
    if (handle == nullptr) return api::refuse(kNullHandle);
    const ChebyshevCore& core = *api::core_of<ChebyshevCore>(handle);
    return api::value_status(core.evaluate_single(x), out_value);
  });
}

KESTRAVA_API int32_t kestrava_chebyshev_eval_many(kestrava_chebyshev* handle, const double* x_ptr, size_t n,
                                                  double* out_ptr) noexcept {
  return api::boundary([&]() -> int32_t {
    if (handle == nullptr) return api::refuse(kNullHandle);
    if (x_ptr == nullptr || out_ptr == nullptr) return api::refuse(api::kNullPointer);
    return api::status_of(api::core_of<ChebyshevCore>(handle)->fill_many(std::span<const double>(x_ptr, n),
                                                                         std::span<double>(out_ptr, n)));
  });
}

}  // extern "C"
