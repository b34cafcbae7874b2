// CubicSplineInterpolator: the Python class in front of CubicSplineCore (the
// natural cubic spline).
// Its docstrings are fixed here; the entry points join them when the class
// is built.

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = R"doc(CubicSplineInterpolator()
--

Natural Cubic Spline Interpolator

A stateful interpolator that pre-computes cubic spline segments
for smooth C² continuous interpolation.

# Attributes

* `x_values` - Stored x coordinates of data points
* `segments` - Pre-computed cubic polynomial segments
* `fitted` - Whether the interpolator has been fitted)doc";

constexpr char kFitDoc[] = R"doc(fit($self, x, y)
--

Fit the interpolator with data points

Computes the natural cubic spline segments. Natural boundary conditions
are used: second derivative equals zero at both endpoints.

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
    If fewer than 2 data points are provided
    If x values are not strictly increasing

Notes
-----
The spline segments are computed using the Thomas algorithm to solve
the tridiagonal system for second derivatives, which is O(n) efficient.)doc";

constexpr char kNumSegmentsDoc[] = R"doc(num_segments($self)
--

Get the number of spline segments

Returns
-------
int
    Number of cubic polynomial segments (n_points - 1)

Raises
------
ValueError
    If the interpolator has not been fitted)doc";

}  // namespace

}  // namespace kestrava::python
