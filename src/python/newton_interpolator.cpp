// NewtonInterpolator: the Python class in front of NewtonCore (the Newton
// form of the interpolating polynomial, extrapolating beyond the data).
// Its docstrings are fixed here; the entry points join them when the class
// is built.

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = R"doc(NewtonInterpolator()
--

Newton Divided Differences Interpolator

A stateful interpolator that pre-computes divided difference coefficients
for efficient repeated evaluation.

# Attributes

* `x_values` - Stored x coordinates of data points
* `coefficients` - Pre-computed divided difference coefficients
* `fitted` - Whether the interpolator has been fitted)doc";

constexpr char kFitDoc[] = R"doc(fit($self, x, y)
--

Fit the interpolator with data points

Computes the divided-difference coefficients of the Newton polynomial
and stores them for efficient repeated evaluation.

Parameters
----------
x : list of float
    X coordinates of data points
y : list of float
    Y coordinates of data points

Raises
------
ValueError
    If x and y have different lengths or if either is empty

Notes
-----
The divided differences are computed once during fitting, which makes
later evaluations more efficient than Lagrange interpolation.)doc";

constexpr char kGetCoefficientsDoc[] = R"doc(get_coefficients($self)
--

Get the Newton polynomial divided difference coefficients

Returns
-------
list of float
    Divided difference coefficients [f[x₀], f[x₀,x₁], f[x₀,x₁,x₂], ...]

Raises
------
ValueError
    If the interpolator has not been fitted

Notes
-----
The i-th coefficient multiplies the term (x-x₀)(x-x₁)...(x-xᵢ₋₁))doc";

}  // namespace

}  // namespace kestrava::python
