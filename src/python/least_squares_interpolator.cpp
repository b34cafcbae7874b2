// LeastSquaresInterpolator: the Python class in front of LeastSquaresCore
// (the least-squares polynomial of a chosen degree).
// Its docstrings are fixed here; the entry points join them when the class
// is built.

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = "LeastSquaresInterpolator(degree=2)\n--\n\n";

constexpr char kFitDoc[] = "fit($self, x, y)\n--\n\n";
constexpr char kGetCoefficientsDoc[] = "get_coefficients($self)\n--\n\n";
constexpr char kGetDegreeDoc[] = "get_degree($self)\n--\n\n";
constexpr char kRSquaredDoc[] = "r_squared($self)\n--\n\n";

}  // namespace

}  // namespace kestrava::python
