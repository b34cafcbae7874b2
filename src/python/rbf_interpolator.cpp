// RBFInterpolator: the Python class in front of RBFCore (radial basis
// functions with one of five kernels).
// Its docstrings are fixed here; the entry points join them when the class
// is built.

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = R"doc(RBFInterpolator(kernel="gaussian", epsilon=1.0)
--

A thin Python layer around the shared RBF core implementation.)doc";

constexpr char kFitDoc[] = "fit($self, x, y)\n--\n\n";
constexpr char kGetWeightsDoc[] = "get_weights($self)\n--\n\n";

}  // namespace

}  // namespace kestrava::python
