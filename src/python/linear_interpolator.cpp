// LinearInterpolator: the Python class in front of LinearCore.
//
// Piecewise-linear through the fitted points, held constant beyond them. The
// call serves a float by the fitted check and the core's single query (O(1)
// on a uniform grid, O(log n) otherwise) and an array or a list by one
// batch, O(n + m) when the queries are sorted. fit, update_y and add_point
// hold the object exclusively; the call and repr share it.
#include <string>

#include "core/linear_core.hpp"
#include "core/number_format.hpp"
#include "python/binding/class_spec.hpp"
#include "python/classes.hpp"

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = R"doc(LinearInterpolator()
--

Linear Interpolator

A stateful interpolator that performs piecewise linear interpolation
through data points.

# Attributes

* `x_values` - Stored x coordinates of data points
* `y_values` - Stored y coordinates of data points
* `fitted` - Whether the interpolator has been fitted with data)doc";

// The first line and the "--" separator follow CPython's text-signature convention, so help() and
// inspect show fit(x, y). Any change to the parameters of kFit must be mirrored here, or the shown
// signature and the accepted keywords disagree.
constexpr char kFitDoc[] = R"doc(fit($self, x, y)
--

Fit the interpolator with data points

The data points are stored for later evaluation. Unsorted x values are
sorted together with their corresponding y values.
No pre-computation is needed for linear interpolation.

Parameters
----------
x : list of float
    X coordinates of data points (will be sorted if necessary)
y : list of float
    Y coordinates of data points

Raises
------
ValueError
    If x and y have different lengths
    If x or y is empty

Notes
-----
If the x values are not in strictly increasing order, both x and y are
sorted by x before they are stored. The order of the stored points
may be reordered, but the final interpolation remains mathematically correct.

Examples
--------
>>> interp = LinearInterpolator()
>>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0]))doc";

// update_y keeps the x values and their order, so the new y must match the stored point count, not
// any earlier input.
constexpr char kUpdateYDoc[] = R"doc(update_y($self, y)
--

Replace the data values and recompute slopes

The slopes depend on both x and y, so all of them are recomputed in O(n);
the x values and their sorted order are preserved.

Parameters
----------
y : list of float
    New data values. Must have the same length as the original x.

Raises
------
ValueError
    If the interpolator has not been fitted, or if the length
    of y does not match the number of points

Examples
--------
>>> interp = LinearInterpolator()
>>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
>>> interp(0.5)
0.5
>>> interp.update_y([0.0, 2.0, 6.0])
>>> interp(0.5)
1.0)doc";

constexpr char kAddPointDoc[] = R"doc(add_point($self, x_new, y_new)
--

Add a new data point, inserting at the correct sorted position

A binary search finds the insertion index, and only the 1–2 slopes
next to the new point are recomputed.

Parameters
----------
x_new : float
    The new x coordinate. Must be distinct from all existing x values.
y_new : float
    The data value at the new point

Raises
------
ValueError
    If the interpolator has not been fitted
    If x_new duplicates an existing x value

Examples
--------
>>> interp = LinearInterpolator()
>>> interp.fit([0.0, 2.0, 4.0], [0.0, 4.0, 8.0])
>>> interp.add_point(1.0, 1.0)
>>> interp(0.5)
0.5)doc";

// ---- Entry points ------------------------------------------------------------------

constexpr binding::Signature<2> kFit{"fit", {"x", "y"}};
// Each signature's names are the keywords Python callers may use, and the template count must
// equal the number of names.
constexpr binding::Signature<1> kUpdateY{"update_y", {"y"}};
constexpr binding::Signature<2> kAddPoint{"add_point", {"x_new", "y_new"}};

// ---- Method table ------------------------------------------------------------------

struct LinearInterpolatorClass;
using binding::Use;

// All three methods change the stored points, so each is bound with exclusive use; no call or repr
// can run in the middle of one of them. The terminating entry is the sentinel CPython needs to
// find the end of the table.
PyMethodDef kMethodTable[] = {
    binding::method<LinearInterpolatorClass, Use::exclusive, kFit, &LinearCore::fit_from>(kFitDoc),
    binding::method<LinearInterpolatorClass, Use::exclusive, kUpdateY, &LinearCore::update_y>(kUpdateYDoc),
    binding::method<LinearInterpolatorClass, Use::exclusive, kAddPoint, &LinearCore::add_point>(kAddPointDoc),
    binding::kMethodTableEnd,
};

// ---- Slots -----------------------------------------------------------------------------

std::string repr_text(const LinearCore& core) {
  // This check must come first: an unfitted core may have empty x_values, and front() or back() on
  // an empty vector is undefined.
  if (!core.fitted) return "LinearInterpolator(not fitted)";
  // The range taken from the first and last stored x is only the true minimum and maximum while
  // fit and add_point keep x_values in ascending order.
  return "LinearInterpolator(fitted with " + std::to_string(core.x_values.size()) +
         " points, x range: " + format_interval(core.x_values.front(), core.x_values.back(), 2) + ")";
}

// ---- Type spec --------------------------------------------------------------------------

struct LinearInterpolatorClass {
  using Core = LinearCore;
  // kName is the class name Python sees in type() and in error messages; Core is the state each
  // instance holds.
  static constexpr const char* kName = "LinearInterpolator";
  static constexpr const char* kDoc = kClassDoc;
  // repr gets the core by const reference, matching the shared use it has alongside the call.
  static constexpr auto repr = repr_text;
  // The table is a namespace-scope array, so the pointer stays valid for as long as the class
  // object is kept.
  static constexpr PyMethodDef* kMethods = kMethodTable;
};

}  // namespace

// This is the only name this file exports; the docstrings, signatures, table and spec stay in the
// anonymous namespace.
PyTypeObject* linear_interpolator_class() { return binding::class_object<LinearInterpolatorClass>(); }

}  // namespace kestrava::python
