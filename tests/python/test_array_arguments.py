"""Float64 arrays given to fits and updates.

An exact one-dimensional ndarray of native float64 is read straight from its
memory; every other object is iterated. The direct read must give the values
the iteration gives, bit for bit, whatever the array's layout. A subclass
view of the same memory is always iterated, so it serves as the reference.
"""

import json

import numpy as np
import pytest

import kestrava
from kestrava_testing import ARRAY_IS_NO_FLOAT, hexes, run_python


class Iterated(np.ndarray):
    """Adds nothing: only being a subclass sends it through iteration."""


# Signalling NaN, quiet NaN with a payload and the sign set, -0.0, the
# smallest and the largest subnormal, both infinities, and plain numbers.
SPECIAL = np.array(
    [0x7FF0000000000001, 0xFFF8000000000ABC, 0x8000000000000000, 0x1, 0x000FFFFFFFFFFFFF,
     0x7FF0000000000000, 0xFFF0000000000000, 0x3FF0000000000000, 0xC00921FB54442D18],
    dtype=np.uint64,
).view(np.float64)


def read_only(values):
    array = values.copy()
    array.flags.writeable = False
    return array


def strided(values, step):
    base = np.full(len(values) * step + 1, 7.0)
    base[1::step][: len(values)] = values
    return base[1::step][: len(values)]


def reversed_view(values, step):
    return strided(values[::-1].copy(), step)[::-1]


def misaligned(values):
    array = np.frombuffer(b"\x00" + values.tobytes(), dtype=np.float64, offset=1)
    assert not array.flags.aligned
    return array


# Each layout holds exactly `values`, in order.
LAYOUTS = {
    "contiguous": lambda v: v.copy(),
    "read-only": read_only,
    "every second": lambda v: strided(v, 2),
    "every third": lambda v: strided(v, 3),
    "reversed": lambda v: reversed_view(v, 1),
    "reversed, every second": lambda v: reversed_view(v, 2),
    "misaligned": misaligned,
    "Fortran order": lambda v: np.asfortranarray(v),
}


def read_back(y):
    """The y values a Lagrange fit took, bit for bit: a query at a node
    returns that node's value exactly."""
    interp = kestrava.LagrangeInterpolator()
    interp.fit(np.arange(float(len(y))), y)
    return hexes(interp([float(k) for k in range(len(y))]))


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_every_layout_gives_the_values_iteration_gives(layout):
    array = layout(SPECIAL)
    assert type(array) is np.ndarray
    assert read_back(array) == read_back(array.view(Iterated)) == hexes(SPECIAL)


def test_a_broadcast_array_of_stride_zero():
    array = np.broadcast_to(SPECIAL[1:2], (4,))
    assert array.strides == (0,)
    assert read_back(array) == read_back(array.view(Iterated)) == hexes([SPECIAL[1]] * 4)


def test_empty_arrays_reach_the_models_checks():
    for empty in (np.array([]), np.arange(6.0)[3:3], np.arange(6.0)[::-2][:0]):
        with pytest.raises(ValueError, match=r"^x and y cannot be empty$"):
            kestrava.LagrangeInterpolator().fit(empty, empty)


# Every entry point that takes a sequence of floats, with the queries whose
# values show what it took.
QUERIES = [-0.5, 0.25, 1.5, 2.75, 3.0, 4.5]


def entry_points():
    def fitted(cls, *args):
        interp = cls()
        interp.fit(*args)
        return interp

    def chebyshev(y):
        interp = kestrava.ChebyshevInterpolator(n_points=len(y), x_min=-1.0, x_max=5.0)
        interp.fit(y)
        return interp

    def least_squares(x, y):
        interp = kestrava.LeastSquaresInterpolator(degree=2)
        interp.fit(x, y)
        return interp

    def updated(cls, x, y, new_y):
        interp = fitted(cls, x, y)
        interp.update_y(new_y)
        return interp

    x = np.array([0.0, 1.0, 2.5, 3.0, 4.0])
    y = np.array([1.0, -2.0, 0.5, 3.0, 2.0])
    dy = np.array([0.0, 1.0, -1.0, 2.0, 0.5])
    knots = [0.0, 1.0, 2.0, 3.0, 4.0]
    cases = {
        "Linear.fit": (lambda x, y: fitted(kestrava.LinearInterpolator, x, y), (x[::-1], y)),
        "Linear.update_y": (lambda y: updated(kestrava.LinearInterpolator, knots, knots, y), (y,)),
        "Lagrange.update_y": (lambda y: updated(kestrava.LagrangeInterpolator, knots, knots, y), (y,)),
        "Newton.fit": (lambda x, y: fitted(kestrava.NewtonInterpolator, x, y), (x, y)),
        "Hermite.fit": (lambda x, y, dy: fitted(kestrava.HermiteInterpolator, x, y, dy), (x, y, dy)),
        "Quadratic.fit": (lambda x, y: fitted(kestrava.QuadraticInterpolator, x, y), (x, y)),
        "CubicSpline.fit": (lambda x, y: fitted(kestrava.CubicSplineInterpolator, x, y), (x, y)),
        "LeastSquares.fit": (least_squares, (x, y)),
        "RBF.fit": (lambda x, y: fitted(kestrava.RBFInterpolator, x, y), (x, y)),
        "Chebyshev.fit": (chebyshev, (y,)),
    }
    return [pytest.param(build, arrays, id=name) for name, (build, arrays) in cases.items()]


# A misaligned array is copied, never read as doubles in place: the
# sanitizer run of this suite checks every access for alignment.
@pytest.mark.parametrize("build, arrays", entry_points())
@pytest.mark.parametrize(
    "layout",
    [LAYOUTS["contiguous"], lambda a: reversed_view(a, 2), LAYOUTS["misaligned"]],
    ids=["contiguous", "reversed", "misaligned"],
)
def test_every_entry_point_takes_the_same_values_from_an_array(build, arrays, layout):
    views = [layout(a) for a in arrays]
    direct = build(*views)
    iterated = build(*(v.view(Iterated) for v in views))
    listed = build(*(a.tolist() for a in arrays))
    expected = hexes(listed(QUERIES))
    assert hexes(direct(QUERIES)) == hexes(iterated(QUERIES)) == expected


# The spline fits two contiguous arrays from their memory: it refuses what
# the fit of lists refuses, with the same text, and keeps the model it had.
@pytest.mark.parametrize("x, y", [
    ([0.0, 1.0, 2.0], [1.0, 2.0]),
    ([], []),
    ([1.0], [2.0]),
    ([0.0, 2.0, 1.0, 3.0], [0.0, 1.0, 2.0, 3.0]),
    ([0.0, 1.0, 1.0, 3.0], [0.0, 1.0, 2.0, 3.0]),
], ids=["lengths", "empty", "one point", "unsorted", "repeated"])
def test_the_spline_refuses_arrays_as_it_refuses_lists(x, y):
    def refusal(*args):
        interp = kestrava.CubicSplineInterpolator()
        interp.fit([0.0, 1.0, 2.0, 4.0], [1.0, 0.0, 2.0, 5.0])
        with pytest.raises(ValueError) as raised:
            interp.fit(*args)
        return str(raised.value), hexes(interp(QUERIES))

    assert refusal(np.array(x), np.array(y)) == refusal(x, y)


class Rewrites:
    """Converts to 1.0 and meanwhile rewrites the knots given beside it."""

    def __init__(self, knots):
        self.knots = knots

    def __float__(self):
        self.knots[:] = np.arange(10.0, 14.0)
        return 1.0


def test_an_array_beside_another_object_is_taken_as_it_was_when_converted():
    x = np.array([0.0, 1.0, 2.0, 3.0])
    y = [0.0, Rewrites(x), 4.0, 9.0]
    interp = kestrava.CubicSplineInterpolator()
    interp.fit(x, y)
    expected = kestrava.CubicSplineInterpolator()
    expected.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0])
    assert hexes(interp(QUERIES)) == hexes(expected(QUERIES))


class Doubled(np.ndarray):
    def __iter__(self):
        return (2.0 * v for v in np.asarray(self))


# Arrays that are not read directly, and what their iteration gives.
ITERATED = [
    np.array([1.0, 2.0, 3.0], dtype=">f8"),
    np.array([1.0, 2.0, 3.0], dtype=np.float32),
    np.array([1, 2, 3], dtype=np.int64),
    np.array([True, False, True]),
    np.array([1.0, 2.0, 3.0], dtype=object),
    np.array([1.0, 2.0, 3.0]).view(Iterated),
]


@pytest.mark.parametrize("array", ITERATED, ids=lambda a: f"{type(a).__name__}-{a.dtype.str}")
def test_other_arrays_are_iterated(array):
    assert read_back(array) == hexes([float(v) for v in array])


def test_a_subclass_that_iterates_otherwise_is_iterated():
    assert read_back(np.array([1.0, 2.0, 3.0]).view(Doubled)) == hexes([2.0, 4.0, 6.0])


# The linear and spline fits read exact contiguous arrays from their memory;
# a subclass, as x, as y or as both, is iterated like any other sequence.
@pytest.mark.parametrize("cls", [kestrava.LinearInterpolator, kestrava.CubicSplineInterpolator],
                         ids=["Linear.fit", "CubicSpline.fit"])
@pytest.mark.parametrize("subclassed", [("x",), ("y",), ("x", "y")], ids=["x", "y", "x and y"])
def test_the_in_place_fits_iterate_a_subclass(cls, subclassed):
    given = {"x": np.array([0.0, 1.0, 2.5, 3.0, 4.0]), "y": np.array([1.0, -2.0, 0.5, 3.0, 2.0])}
    iterated = {name: array.tolist() for name, array in given.items()}
    for name in subclassed:
        given[name] = given[name].view(Doubled)
        iterated[name] = [2.0 * v for v in iterated[name]]
    interp, expected = cls(), cls()
    interp.fit(given["x"], given["y"])
    expected.fit(iterated["x"], iterated["y"])
    assert hexes(interp(QUERIES)) == hexes(expected(QUERIES))


def iteration_error(array):
    with pytest.raises(TypeError) as caught:
        iter(array)
    return str(caught.value)


# A two-dimensional array is iterated, and its rows are no floats on any
# NumPy; a zero-dimensional one cannot be iterated.
@pytest.mark.parametrize(
    "array, message",
    [
        (np.zeros((2, 2)), ARRAY_IS_NO_FLOAT),
        (np.zeros((2, 1)), ARRAY_IS_NO_FLOAT),
        (np.array(1.5), iteration_error(np.array(1.5))),
    ],
    ids=["two dimensions", "column", "zero dimensions"],
)
def test_arrays_of_other_dimensions_fail_as_their_iteration_does(array, message):
    with pytest.raises(TypeError) as caught:
        kestrava.LinearInterpolator().fit(array, [0.0, 1.0])
    assert str(caught.value) == f"argument 'x': {message}"


def test_fits_from_arrays_neither_load_nor_need_numpys_table():
    # The table is loaded by the first call that reaches the array test; a
    # fit never does, with lists or with arrays. With NumPy's import made to
    # fail, fits and updates from arrays still work, and the first call that
    # reaches the array test then fails to load the table.
    done = run_python(
        """
        import json, sys
        import numpy as np
        import kestrava

        x = np.array([0.0, 1.0, 2.0])[::-1]
        sys.modules["numpy"] = None  # `import numpy` now fails
        interp = kestrava.LinearInterpolator()
        interp.fit(x, x * 10.0)
        interp.update_y(x[::-1] * 20.0)
        lagrange = kestrava.LagrangeInterpolator()
        lagrange.fit(x, x)
        lagrange.update_y(x * 3.0)
        report = {"scalar": [interp(0.5), lagrange(1.0)]}
        try:
            interp([0.5])
        except BaseException as fault:
            report["fault"] = str(fault)
        print(json.dumps(report))
        """
    )
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout.strip().splitlines()[-1])
    assert report["scalar"] == [10.0, 3.0]
    assert report["fault"].startswith("Failed to access NumPy array API capsule")
