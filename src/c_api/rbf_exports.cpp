// C exports of the radial-basis-function model, plus the number of centres and
// a copy of the solved weights. The create validates the kernel id (0 to 4)
// and epsilon, since the model takes both as given; the fit tests its
// pointers, then unequal lengths in the model's own words before copying,
// and leaves every other test to the model.
#include "core/rbf_core.hpp"

#include <algorithm>

#include "c_api/export_support.hpp"

using kestrava::CoreError;
using kestrava::RBFCore;
using kestrava::RBFKernel;
namespace api = kestrava::c_api;

namespace {
constexpr const char* kNullHandle = "rbf handle is null";
}

extern "C" {

KESTRAVA_API kestrava_rbf* kestrava_rbf_create(uint32_t kernel_id, double epsilon) noexcept {
  return api::boundary([&]() -> kestrava_rbf* {
    api::clear_last_error();
    if (kernel_id >= kestrava::kRBFKernelCount) {
      api::set_last_error("Unknown kernel id");
      return nullptr;
    }
    if (kestrava::Result<void> width = RBFCore::check_epsilon(epsilon); !width) {
      api::set_last_error(std::move(width.error()));
      return nullptr;
    }
    return reinterpret_cast<kestrava_rbf*>(new RBFCore(static_cast<RBFKernel>(kernel_id), epsilon));
  });
}

KESTRAVA_API void kestrava_rbf_destroy(kestrava_rbf* handle) noexcept { api::destroy_export<RBFCore>(handle); }

KESTRAVA_API int32_t kestrava_rbf_fit(kestrava_rbf* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                                      size_t y_len) noexcept {
  return api::boundary([&]() -> int32_t {
    if (handle == nullptr) return api::refuse(kNullHandle);
    if (x_ptr == nullptr) return api::refuse(api::kNullPointer);
    if (y_ptr == nullptr) return api::refuse(api::kNullPointer);
    if (x_len != y_len) return api::refuse_unequal_xy(x_len, y_len);
    // The model reads its arguments and keeps copies of its own; these
    // temporaries die with the call.
    const std::vector<double> x = api::copy_doubles(x_ptr, x_len);
    const std::vector<double> y = api::copy_doubles(y_ptr, y_len);
    return api::status_of(api::core_of<RBFCore>(handle)->fit(x, y));
  });
}

KESTRAVA_API int32_t kestrava_rbf_eval(kestrava_rbf* handle, double x, double* out_value) noexcept {
  return api::eval_export<RBFCore>(handle, kNullHandle, x, out_value);
}

KESTRAVA_API int32_t kestrava_rbf_eval_many(kestrava_rbf* handle, const double* x_ptr, size_t n,
                                            double* out_ptr) noexcept {
  return api::eval_many_export<RBFCore>(handle, kNullHandle, x_ptr, n, out_ptr);
}

KESTRAVA_API size_t kestrava_rbf_count(kestrava_rbf* handle) noexcept {
  return handle == nullptr ? 0 : api::core_of<RBFCore>(handle)->x_values.size();
}

KESTRAVA_API int32_t kestrava_rbf_weights(kestrava_rbf* handle, double* out_ptr, size_t out_len) noexcept {
  return api::boundary([&]() -> int32_t {
    if (handle == nullptr) return api::refuse(kNullHandle);
    if (out_ptr == nullptr) return api::refuse("out_ptr must be non-null");
    const RBFCore& model = *api::core_of<RBFCore>(handle);
    if (!model.fitted) return api::refuse(CoreError::message(CoreError::NotFitted{kestrava::kHintFitXY}));
    if (out_len != model.weights.size())
      return api::refuse(
          CoreError::message(CoreError::LengthMismatch{model.weights.size(), out_len, "weights", "output"}));
    std::copy(model.weights.begin(), model.weights.end(), out_ptr);
    api::clear_last_error();
    return 0;
  });
}

}  // extern "C"
