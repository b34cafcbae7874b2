// QuadraticInterpolator: the Python class in front of QuadraticCore
// (piecewise quadratics through overlapping triplets of points).
// Its docstrings are fixed here; the entry points join them when the class
// is built.

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = R"doc(QuadraticInterpolator()
--

Piecewise Quadratic Interpolator

A stateful interpolator that performs piecewise quadratic interpolation
using overlapping triplets of data points.

The coefficients are pre-computed at fit time and stored in one flat
array of doubles for cache-friendly access during evaluation.

# Attributes

* `x_values` - Stored x coordinates of data points
* `coefficients` - Pre-computed (a, b, c) per segment, flat layout [a0,b0,c0, a1,b1,c1, ...]
* `fitted` - Whether the interpolator has been fitted)doc";

constexpr char kFitDoc[] = R"doc(fit($self, x, y)
--

Fit the interpolator with data points

Pre-computes quadratic coefficients for all segments at fit time,
enabling O(log n) evaluation via binary search + direct lookup.

Parameters
----------
x : list of float
    X coordinates of data points (must be strictly increasing)
y : list of float
    Y coordinates of data points

Raises
------
ValueError
    If x and y have different lengths
    If fewer than 3 data points are provided
    If x values are not strictly increasing)doc";

}  // namespace

}  // namespace kestrava::python
