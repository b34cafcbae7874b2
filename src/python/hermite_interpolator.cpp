// HermiteInterpolator: the Python class in front of HermiteCore (the
// polynomial matching values and first derivatives at every point).
// Its docstrings are fixed here; the entry points join them when the class
// is built.

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = R"doc(HermiteInterpolator()
--

Hermite Polynomial Interpolator)doc";

constexpr char kFitDoc[] = "fit($self, x, y, dy)\n--\n\n";
constexpr char kGetCoefficientsDoc[] = "get_coefficients($self)\n--\n\n";

}  // namespace

}  // namespace kestrava::python
