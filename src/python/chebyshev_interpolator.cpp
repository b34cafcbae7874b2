// ChebyshevInterpolator: the Python class in front of ChebyshevCore (a
// Chebyshev series on a fixed interval, fitted from values at its own nodes).
// Its docstrings are fixed here; the entry points join them when the class
// is built.

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

// The text signature shows x_min's default as "...": the default applied
// is -1.0.
constexpr char kClassDoc[] = "ChebyshevInterpolator(n_points=10, x_min=..., x_max=1.0, use_clenshaw=True)\n--\n\n";

constexpr char kGetNodesDoc[] = "get_nodes($self)\n--\n\n";
constexpr char kFitDoc[] = "fit($self, y)\n--\n\n";
constexpr char kFitFunctionDoc[] = "fit_function($self, func)\n--\n\n";
constexpr char kGetCoefficientsDoc[] = "get_coefficients($self)\n--\n\n";
constexpr char kSetMethodDoc[] = "set_method($self, use_clenshaw)\n--\n\n";

}  // namespace

}  // namespace kestrava::python
