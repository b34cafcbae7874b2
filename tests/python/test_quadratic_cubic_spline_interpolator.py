"""QuadraticInterpolator and CubicSplineInterpolator: fit, num_segments, call, repr."""

import math

import numpy as np
import pytest
from scipy.interpolate import CubicSpline

import kestrava
from kestrava_testing import Reenters, call_with_array, expect_refusal_keeps, hexes

QUADRATIC = kestrava.QuadraticInterpolator
SPLINE = kestrava.CubicSplineInterpolator
CLASSES = {"quadratic": QUADRATIC, "spline": SPLINE}


def fitted(cls, x, y):
    interp = cls()
    interp.fit(x, y)
    return interp


# Knots that are not a uniform grid and values that are not exact sums, so
# every bit of a result depends on each rounded step.
UNEVEN_X = [0.0, 0.3, 0.7, 1.1, 1.6, 2.0, 2.9]
UNEVEN_Y = [1.0, 1.0 / 3.0, math.pi, math.e, -0.1, 0.7, 1.0 / 7.0]
EVEN_X = [0.5 * i for i in range(7)]
GRIDS = {"uneven": (UNEVEN_X, UNEVEN_Y), "even": (EVEN_X, UNEVEN_Y)}


def fitted_on(name, grid="uneven"):
    return fitted(CLASSES[name], *GRIDS[grid])


@pytest.mark.parametrize(
    "cls, x, expected",
    [
        (QUADRATIC, None, "QuadraticInterpolator(not fitted)"),
        (SPLINE, None, "CubicSplineInterpolator(not fitted)"),
        (QUADRATIC, [0.0, 1.0, 2.0], "QuadraticInterpolator(fitted with 3 points, x range: [0.00, 2.00])"),
        (SPLINE, [0.0, 1.0, 2.0, 3.0],
         "CubicSplineInterpolator(fitted with 4 points, 3 segments, x range: [0.00, 3.00])"),
        (SPLINE, [-4.0, 7.5], "CubicSplineInterpolator(fitted with 2 points, 1 segments, x range: [-4.00, 7.50])"),
        # Ties go to the even digit; 2.675 is stored just below 2.675.
        (QUADRATIC, [0.125, 1.0, 2.675], "QuadraticInterpolator(fitted with 3 points, x range: [0.12, 2.67])"),
        (SPLINE, [0.125, 1.0, 2.675],
         "CubicSplineInterpolator(fitted with 3 points, 2 segments, x range: [0.12, 2.67])"),
        (QUADRATIC, [-1.005, 0.0, 1e20],
         "QuadraticInterpolator(fitted with 3 points, x range: [-1.00, 100000000000000000000.00])"),
        (SPLINE, [-math.inf, 0.0, math.inf],
         "CubicSplineInterpolator(fitted with 3 points, 2 segments, x range: [-inf, inf])"),
        (QUADRATIC, list(range(12)), "QuadraticInterpolator(fitted with 12 points, x range: [0.00, 11.00])"),
    ],
)
def test_repr(cls, x, expected):
    interp = cls() if x is None else fitted(cls, x, [float(i) for i in range(len(x))])
    assert repr(interp) == expected


@pytest.mark.parametrize(
    "cls, x, y, queries",
    [
        # The parabola through three points, extrapolated on both sides.
        (QUADRATIC, [0.0, 1.0, 2.0], [0.0, 1.0, 4.0], {3.0: 9.0, -2.0: 4.0, 0.5: 0.25}),
        # Four points of a parabola: both windows are x².
        (QUADRATIC, [0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0], {2.5: 6.25, -1.0: 1.0, 10.0: 100.0}),
        (QUADRATIC, [0.0, 1.0, 2.0], [1.0, 3.0, 5.0], {7.0: 15.0, -0.5: 0.0}),
        (SPLINE, [0.0, 1.0], [1.0, 3.0], {-1.0: -1.0, 0.5: 2.0, 6.0: 13.0}),
        (SPLINE, [0.0, 1.0, 2.0], [0.0, 1.0, 4.0], {2.5: 6.25, -1.0: 1.0}),
        # Not-a-knot ends reproduce a cubic, also beyond the data.
        (SPLINE, [0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 8.0, 27.0], {0.5: 0.125, 4.0: 64.0, -1.5: -3.375}),
        (SPLINE, [0.0, 0.4, 1.0, 1.5, 2.2, 3.0], [0.0, 0.064, 1.0, 3.375, 10.648, 27.0], {2.6: 17.576, -1.0: -1.0}),
        # The second derivative at the first knot is 2, not 0.
        (SPLINE, [0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0], {0.5: 0.25, -1.0: 1.0}),
    ],
)
def test_values_reproduce_the_polynomial_of_the_data(cls, x, y, queries):
    interp = fitted(cls, x, y)
    for q, expected in queries.items():
        assert interp(q) == pytest.approx(expected, rel=1e-13, abs=1e-13)


def test_quadratic_window_with_close_abscissae_is_the_line_through_its_first_two_points():
    interp = fitted(QUADRATIC, [0.0, 1e-5, 2e-5], [0.0, 1.0, 5.0])
    assert interp(2e-5) == pytest.approx(2.0, rel=1e-12)
    assert interp(-1e-5) == pytest.approx(-1.0, rel=1e-12)


@pytest.mark.parametrize(
    "q, window",
    [(2.0, 1), (1.999, 0), (3.5, 2), (100.0, 2), (-100.0, 0), (0.0, 0), (3.0, 2)],
)
@pytest.mark.parametrize("grid", ["uniform", "shifted"])
def test_quadratic_query_takes_the_window_centred_on_the_knot_below(q, window, grid):
    # Each window is a different parabola, so the value tells which one served.
    x = [0.0, 1.0, 2.0, 3.0, 4.0] if grid == "uniform" else [0.0, 1.0, 2.0, 3.0, 4.5]
    y = [0.0, 1.0, -1.0, 2.0, 5.0]
    lo = window
    expected = sum(
        y[lo + i] * math.prod((q - x[lo + j]) / (x[lo + i] - x[lo + j]) for j in range(3) if j != i) for i in range(3)
    )
    assert fitted(QUADRATIC, x, y)(q) == pytest.approx(expected, rel=1e-12, abs=1e-12)


def test_spline_single_query_at_an_interior_knot_is_exact_while_a_batch_takes_the_left_piece():
    interp = fitted(SPLINE, [2.0, 3.0, 8.0, 18.0], [6.0, 5.0, 6.0, 3.0])
    assert interp(8.0) == 6.0
    assert interp([8.0]) == [6.000000000000001]
    assert call_with_array(interp, [8.0]).tolist() == [6.000000000000001]


@pytest.mark.parametrize(
    "name, before, after, segments",
    [("quadratic", 10, 5, None), ("spline", 10, 5, 4), ("spline", 3, 8, 7)],
)
def test_refit_replaces_the_model(name, before, after, segments):
    interp = fitted(CLASSES[name], [float(i) for i in range(before)], [1.0] * before)
    interp.fit([float(i) for i in range(after)], [float(i * i) for i in range(after)])
    assert f"fitted with {after} points" in repr(interp)
    if segments is not None:
        assert interp.num_segments() == segments
    assert interp(2.5) == pytest.approx(6.25, rel=1e-12)


def test_num_segments_counts_the_pieces():
    for n in (2, 3, 4, 17):
        assert fitted(SPLINE, [float(i) for i in range(n)], [0.0] * n).num_segments() == n - 1
    assert type(fitted_on("spline").num_segments()) is int


@pytest.mark.parametrize("name", CLASSES)
def test_empty_queries_on_a_fitted_model(name):
    interp = fitted_on(name)
    assert interp([]) == []
    empty = interp(np.array([], dtype=np.float64))
    assert type(empty) is np.ndarray and empty.dtype == np.float64 and empty.shape == (0,)


INCREASING = "x values must be strictly increasing"
FIT_REFUSALS = [
    ("quadratic", ([0.0, 1.0], [0.0, 1.0, 2.0]), ValueError, "x and y must have the same length (2 vs 3)"),
    ("quadratic", ([0.0, 1.0], [0.0, 1.0]), ValueError, "Quadratic interpolation requires at least 3 data points"),
    ("quadratic", ([], []), ValueError, "Quadratic interpolation requires at least 3 data points"),
    ("quadratic", ([0.0, 2.0, 1.0], [0.0, 1.0, 2.0]), ValueError, INCREASING),
    ("quadratic", ([1.0, 0.0, 2.0], [0.0, 1.0, 2.0]), ValueError, INCREASING),
    ("quadratic", ([0.0, 1.0, 1.0], [0.0, 1.0, 2.0]), ValueError, INCREASING),
    # The length check comes before the count and the order.
    ("quadratic", ([1.0, 0.0], [0.0]), ValueError, "x and y must have the same length (2 vs 1)"),
    ("spline", ([0.0, 1.0, 2.0], [0.0, 1.0, 2.0, 3.0]), ValueError, "x and y must have the same length (3 vs 4)"),
    ("spline", ([1.0], [1.0]), ValueError, "Cubic spline interpolation requires at least 2 data points"),
    ("spline", ([], []), ValueError, "Cubic spline interpolation requires at least 2 data points"),
    ("spline", ([0.0, 2.0, 1.0], [0.0, 1.0, 2.0]), ValueError, INCREASING),
    ("spline", ([1.0, 0.0, 2.0], [0.0, 1.0, 2.0]), ValueError, INCREASING),
    ("spline", ([-0.0, 0.0], [0.0, 1.0]), ValueError, INCREASING),
    ("quadratic", ("012", [0.0, 1.0, 2.0]), TypeError, "argument 'x': a str is not accepted as a sequence of floats"),
    ("spline", ("01", [0.0, 1.0]), TypeError, "argument 'x': a str is not accepted as a sequence of floats"),
    ("spline", ([0.0, 1.0], 5), TypeError, "argument 'y': 'int' object cannot be cast as 'Sequence'"),
    ("quadratic", ([0.0, 1.0, 2.0], [0.0, "a", 2.0]), TypeError, "argument 'y': must be real number, not str"),
]


@pytest.mark.parametrize("name, arguments, error, text", FIT_REFUSALS)
@pytest.mark.parametrize("state", ["fitted", "unfitted"])
def test_fit_refusals_leave_the_previous_model(name, arguments, error, text, state):
    interp = fitted_on(name) if state == "fitted" else CLASSES[name]()
    queries = [-0.5, 0.3, 1.234, 3.5]
    expect_refusal_keeps(interp, lambda o: o.fit(*arguments), error, text, queries)
    if state == "fitted":
        assert hexes(interp(queries)) == hexes(fitted_on(name)(queries))


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: QUADRATIC(1), "QuadraticInterpolator.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: SPLINE(x=1), "CubicSplineInterpolator.__new__() got an unexpected keyword argument 'x'"),
        (lambda: QUADRATIC().fit(), "QuadraticInterpolator.fit() missing 2 required positional arguments: 'x' and 'y'"),
        (lambda: SPLINE().fit([0.0, 1.0]), "CubicSplineInterpolator.fit() missing 1 required positional argument: 'y'"),
        (lambda: SPLINE().fit([0.0], [1.0], [2.0]),
         "CubicSplineInterpolator.fit() takes 2 positional arguments but 3 were given"),
        (lambda: QUADRATIC().fit([0.0], x=[1.0]), "QuadraticInterpolator.fit() got multiple values for argument 'x'"),
        (lambda: SPLINE()(), "CubicSplineInterpolator.__call__() missing 1 required positional argument: 'x'"),
    ],
)
def test_argument_list_errors(call, text):
    with pytest.raises(TypeError) as caught:
        call()
    assert caught.value.args == (text,)


def test_num_segments_takes_no_arguments():
    with pytest.raises(TypeError):
        fitted_on("spline").num_segments(1)


@pytest.mark.parametrize("name", CLASSES)
def test_keywords_are_served_like_positions(name):
    interp = CLASSES[name]()
    interp.fit(y=UNEVEN_Y, x=UNEVEN_X)
    assert hexes(interp([0.1, 2.5])) == hexes(fitted_on(name)([0.1, 2.5]))
    assert interp(x=0.5) == interp(0.5)


SHARED_USES = {
    "call": lambda o: o(0.5),
    "call-list": lambda o: o([0.5, 1.5]),
    "repr": repr,
    "num_segments": lambda o: o.num_segments(),
}


@pytest.mark.parametrize(
    "name, inner",
    [(name, inner) for name in CLASSES for inner in SHARED_USES if name == "spline" or inner != "num_segments"],
)
def test_shared_use_inside_the_conversion_of_a_fit_is_refused(name, inner):
    interp = fitted_on(name)
    item = Reenters(lambda: SHARED_USES[inner](interp), value=2.5)
    interp.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, item, 4.0])
    kind, error = item.outcome
    assert kind == "raised" and type(error) is RuntimeError and error.args == ("Already mutably borrowed",)
    # The fit went on with the item's value, and the object is free again.
    reference = fitted(CLASSES[name], [0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 2.5, 4.0])
    assert hexes(interp([0.25, 1.5, 2.75])) == hexes(reference([0.25, 1.5, 2.75]))
    interp.fit(UNEVEN_X, UNEVEN_Y)


@pytest.mark.parametrize("form", ["scalar", "list"])
@pytest.mark.parametrize("name", CLASSES)
def test_a_fit_inside_the_conversion_of_a_call_is_refused(name, form):
    interp = fitted_on(name)
    item = Reenters(lambda: interp.fit([0.0, 1.0, 2.0], [5.0, 6.0, 8.0]), value=0.25)
    result = interp(item) if form == "scalar" else interp([item])[0]
    assert result == fitted_on(name)(0.25)
    kind, error = item.outcome
    assert kind == "raised" and type(error) is RuntimeError and error.args == ("Already borrowed",)
    assert repr(interp) == repr(fitted_on(name))


def queries_for(name, grid, order, seed):
    x = GRIDS[grid][0]
    rng = np.random.default_rng(seed)
    queries = rng.uniform(x[0] - 1.0, x[-1] + 1.0, 40)
    if name == "quadratic" and grid == "uneven":
        # The merge walk counts knots like the binary search, knots included.
        queries = np.concatenate([queries, x])
    queries = np.sort(queries) if order == "sorted" else rng.permutation(queries)
    return queries


@pytest.mark.parametrize("seed", range(3))
@pytest.mark.parametrize("order", ["sorted", "unsorted"])
@pytest.mark.parametrize("grid", GRIDS)
@pytest.mark.parametrize("name", CLASSES)
def test_batches_equal_single_queries_bit_for_bit(name, grid, order, seed):
    interp = fitted_on(name, grid)
    queries = queries_for(name, grid, order, seed)
    singles = hexes(interp(float(q)) for q in queries)
    from_array = interp(queries)
    from_list = interp(queries.tolist())
    assert type(from_array) is np.ndarray and from_array.dtype == np.float64
    assert type(from_list) is list
    assert hexes(from_array) == singles
    assert hexes(from_list) == singles
    assert hexes(interp(tuple(queries))) == singles


@pytest.mark.parametrize(
    "name, grid",
    [("quadratic", "uneven"), ("quadratic", "even"), ("spline", "even")],
)
def test_nan_queries_give_nan_and_leave_the_others_alone(name, grid):
    interp = fitted_on(name, grid)
    assert math.isnan(interp(math.nan))
    queries = [0.4, math.nan, 1.3, 2.2]
    batch = interp(queries)
    assert math.isnan(batch[1])
    assert hexes(batch[::2] + batch[3:]) == hexes(interp(q) for q in [0.4, 1.3, 2.2])


def quadratic_peer(x, y, queries):
    """Each query through the Lagrange form of its window's three points."""
    x, y = np.asarray(x), np.asarray(y)
    windows = np.clip(np.searchsorted(x, queries, side="right") - 2, 0, len(x) - 3)
    out = np.zeros(len(queries))
    for i in range(3):
        xi, yi = x[windows + i], y[windows + i]
        basis = np.ones(len(queries))
        for j in range(3):
            if j != i:
                basis *= (queries - x[windows + j]) / (xi - x[windows + j])
        out += yi * basis
    return out


KNOT_SETS = {
    "uniform-9": np.linspace(-1.0, 3.0, 9),
    "uneven-8": np.array([-1.0, -0.6, -0.45, 0.1, 0.9, 1.0, 2.2, 3.0]),
    "clustered-6": np.array([0.0, 0.05, 0.1, 1.5, 1.55, 3.0]),
    "three": np.array([0.2, 1.1, 1.7]),
    "four": np.array([0.0, 0.7, 1.2, 2.4]),
}
FUNCTIONS = {"sin": np.sin, "exp": np.exp, "rational": lambda t: 1.0 / (2.5 + t)}


def compare(values, expected):
    # 1e-12 of the data's magnitude: some forty times the rounding differences
    # of the two methods on these knots, far below the error of a wrong window,
    # piece or end condition.
    np.testing.assert_allclose(values, expected, rtol=0.0, atol=1e-12 * np.max(np.abs(expected)))


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("knots", KNOT_SETS)
def test_quadratic_agrees_with_the_parabolas_of_its_windows(knots, function):
    x = KNOT_SETS[knots]
    y = FUNCTIONS[function](x)
    # Between the knots and beyond them; the knots themselves could go to
    # either neighbouring window on a uniform grid, where both agree anyway.
    queries = np.linspace(x[0] - 0.5, x[-1] + 0.5, 203) + 1e-3
    expected = quadratic_peer(x, y, queries)
    interp = fitted(QUADRATIC, x, y)  # NumPy arrays are sequences of floats too
    compare(interp(queries), expected)
    compare([interp(float(q)) for q in queries], expected)


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("knots", [*KNOT_SETS, "two"])
def test_spline_agrees_with_a_not_a_knot_spline(knots, function):
    x = np.array([0.3, 1.4]) if knots == "two" else KNOT_SETS[knots]
    y = FUNCTIONS[function](x)
    queries = np.linspace(x[0] - 0.5, x[-1] + 0.5, 203)
    expected = CubicSpline(x, y, bc_type="not-a-knot")(queries)
    interp = fitted(SPLINE, x.tolist(), y.tolist())
    compare(interp(queries), expected)
    shuffled = np.random.default_rng(7).permutation(len(queries))
    compare(interp(queries[shuffled]), expected[shuffled])
    compare([interp(float(q)) for q in queries], expected)
