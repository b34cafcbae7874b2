// RBFInterpolator: the Python class in front of RBFCore (radial basis
// functions with one of five kernels).
//
// The kernel is chosen by name at construction and kept as its id. fit solves
// the n×n kernel system, O(n^3); the call answers a float by the direct sum,
// O(n) kernel values, and an array or a list by one batch (the gaussian on a
// uniform grid by a recurrence with at most three exponentials per query).
// fit holds the object exclusively; get_weights, the call and repr share it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/number_format.hpp"
#include "core/rbf_core.hpp"
#include "python/binding/class_spec.hpp"
#include "python/classes.hpp"

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = R"doc(RBFInterpolator(kernel="gaussian", epsilon=1.0)
--

A thin Python layer around the shared RBF core implementation.)doc";

constexpr char kFitDoc[] = "fit($self, x, y)\n--\n\n";
constexpr char kGetWeightsDoc[] = "get_weights($self)\n--\n\n";

// ---- Kernel names ------------------------------------------------------------------

struct KernelSpelling {
  const char* text;
  RBFKernel kernel;
};

// Compared byte for byte after trimming and lowercasing; a single space may
// stand for the underscores of the multi-word names, nothing else.
constexpr KernelSpelling kKernelSpellings[] = {
    {"gaussian", RBFKernel::gaussian},
    {"multiquadric", RBFKernel::multiquadric},
    {"inverse_multiquadric", RBFKernel::inverse_multiquadric},
    {"inverse multiquadric", RBFKernel::inverse_multiquadric},
    {"thin_plate_spline", RBFKernel::thin_plate_spline},
    {"thin plate spline", RBFKernel::thin_plate_spline},
    {"linear", RBFKernel::linear},
};

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at byte `at` of valid UTF-8 text (the
// interpreter's own encoding of a str), and its length in bytes.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
  return {c, length};
}

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [c, length] = code_point_at(text, begin);
    if (!is_white_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && is_continuation_byte(text[start])) --start;
    if (!is_white_space(code_point_at(text, start).first)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// The full Unicode lowercase mapping with the final-sigma context rule is the
// interpreter's str.lower; it matters only for the text of the refusal, as
// every accepted spelling is ASCII.
std::string lowercase(std::string_view text) {
  const binding::Ref str =
      binding::Ref::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
  if (!str) binding::internal_fault_from_pending("could not decode the kernel name");
  const binding::Ref method = binding::interned("lower");
  const binding::Ref lower =
      method ? binding::Ref::steal(PyObject_CallMethodNoArgs(str.get(), method.get())) : binding::Ref();
  if (!lower) binding::internal_fault_from_pending("could not lowercase the kernel name");
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(lower.get(), &size);
  if (utf8 == nullptr) binding::internal_fault_from_pending("could not encode the kernel name");
  return std::string(utf8, static_cast<std::size_t>(size));
}

[[nodiscard]] Result<RBFKernel> parse_kernel(std::string_view text) {
  const std::string name = lowercase(trim_white_space(text));
  for (const KernelSpelling& spelling : kKernelSpellings) {
    if (name == spelling.text) return spelling.kernel;
  }
  std::string refusal = "Unknown kernel type '" + name + "'. Available: ";
  for (std::uint32_t id = 0; id < kRBFKernelCount; ++id) {
    if (id > 0) refusal += ", ";
    refusal += kRBFKernelNames[id];
  }
  return fail(std::move(refusal));
}

// ---- Entry points ------------------------------------------------------------------

constexpr binding::Signature<2> kNew{"__new__", {"kernel", "epsilon"}, 0};
constexpr binding::Signature<2> kFit{"fit", {"x", "y"}};
constexpr binding::Signature<0> kGetWeights{"get_weights", {}};

// Both conversions come first (the binding layer's order), then the name,
// then epsilon: a bad name is reported before a non-positive epsilon.
[[nodiscard]] Result<RBFCore> new_model(std::optional<std::string> kernel, std::optional<double> epsilon) {
  const Result<RBFKernel> parsed = parse_kernel(kernel ? std::string_view(*kernel) : "gaussian");
  if (!parsed) return fail(parsed.error());
  const double width = epsilon.value_or(1.0);
  if (Result<void> checked = RBFCore::check_epsilon(width); !checked) return fail(checked.error());
  return RBFCore(*parsed, width);
}

[[nodiscard]] Result<void> fit(RBFCore& core, std::vector<double> x, std::vector<double> y) {
  return core.fit(x, y);
}

// ---- Method table ------------------------------------------------------------------

struct RBFInterpolatorClass;
using binding::Use;

PyMethodDef kMethodTable[] = {
    binding::method<RBFInterpolatorClass, Use::exclusive, kFit, fit>(kFitDoc),
    binding::method<RBFInterpolatorClass, Use::shared, kGetWeights,
                    binding::fitted_sequence<&RBFCore::weights, kHintFitXY>>(kGetWeightsDoc),
    binding::kMethodTableEnd,
};

// ---- Slots -----------------------------------------------------------------------------

std::string repr_text(const RBFCore& core) {
  std::string text = std::string("RBFInterpolator(kernel='") +
                     kRBFKernelNames[static_cast<std::uint32_t>(core.kernel)] +
                     "', epsilon=" + format_fixed(core.epsilon, 2);
  if (!core.fitted) return text + ", not fitted)";
  return text + ", fitted with " + std::to_string(core.x_values.size()) + " points)";
}

// ---- Type spec --------------------------------------------------------------------------

struct RBFInterpolatorClass {
  using Core = RBFCore;
  static constexpr const char* kName = "RBFInterpolator";
  static constexpr const char* kDoc = kClassDoc;
  static constexpr const auto& kNewSignature = kNew;
  static constexpr auto construct = new_model;
  static constexpr auto repr = repr_text;
  static constexpr PyMethodDef* kMethods = kMethodTable;
};

}  // namespace

PyTypeObject* rbf_interpolator_class() { return binding::class_object<RBFInterpolatorClass>(); }

}  // namespace kestrava::python
