// LagrangeInterpolator: the Python class in front of LagrangeCore (the
// interpolating polynomial in barycentric form, with updates of the values
// and insertion of points).
// Its docstrings are fixed here; the entry points join them when the class
// is built.

namespace kestrava::python {

namespace {

// ---- Docstrings ------------------------------------------------------------------

constexpr char kClassDoc[] = "LagrangeInterpolator()\n--\n\n";

constexpr char kFitDoc[] = "fit($self, x, y)\n--\n\n";
constexpr char kUpdateYDoc[] = "update_y($self, y)\n--\n\n";
constexpr char kAddPointDoc[] = "add_point($self, x_new, y_new)\n--\n\n";

}  // namespace

}  // namespace kestrava::python
