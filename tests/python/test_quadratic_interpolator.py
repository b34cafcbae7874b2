"""QuadraticInterpolator: fit, call, repr."""

import math

import numpy as np
import pytest

import kestrava
from kestrava_testing import (
    GRIDS,
    INCREASING,
    KNOT_FUNCTIONS,
    KNOT_SETS,
    PIECEWISE_SHARED_USES,
    UNEVEN_X,
    UNEVEN_Y,
    compare,
    expect_a_fit_inside_a_piecewise_call_is_refused,
    expect_a_shared_use_inside_a_piecewise_fit_is_refused,
    expect_batches_are_single_queries,
    expect_nan_queries_give_nan,
    expect_refusal_keeps,
    fitted,
    grid_queries,
    hexes,
)

QUADRATIC = kestrava.QuadraticInterpolator


def fitted_on(grid="uneven"):
    return fitted(QUADRATIC, *GRIDS[grid])


@pytest.mark.parametrize(
    "x, expected",
    [
        (None, "QuadraticInterpolator(not fitted)"),
        ([0.0, 1.0, 2.0], "QuadraticInterpolator(fitted with 3 points, x range: [0.00, 2.00])"),
        # Ties go to the even digit; 2.675 is stored just below 2.675.
        ([0.125, 1.0, 2.675], "QuadraticInterpolator(fitted with 3 points, x range: [0.12, 2.67])"),
        ([-1.005, 0.0, 1e20],
         "QuadraticInterpolator(fitted with 3 points, x range: [-1.00, 100000000000000000000.00])"),
        (list(range(12)), "QuadraticInterpolator(fitted with 12 points, x range: [0.00, 11.00])"),
    ],
)
def test_repr(x, expected):
    interp = QUADRATIC() if x is None else fitted(QUADRATIC, x, [float(i) for i in range(len(x))])
    assert repr(interp) == expected


@pytest.mark.parametrize(
    "x, y, queries",
    [
        # The parabola through three points, extrapolated on both sides.
        ([0.0, 1.0, 2.0], [0.0, 1.0, 4.0], {3.0: 9.0, -2.0: 4.0, 0.5: 0.25}),
        # Four points of a parabola: both windows are x².
        ([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0], {2.5: 6.25, -1.0: 1.0, 10.0: 100.0}),
        ([0.0, 1.0, 2.0], [1.0, 3.0, 5.0], {7.0: 15.0, -0.5: 0.0}),
    ],
)
def test_values_reproduce_the_polynomial_of_the_data(x, y, queries):
    interp = fitted(QUADRATIC, x, y)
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


def test_refit_replaces_the_model():
    before, after = 10, 5
    interp = fitted(QUADRATIC, [float(i) for i in range(before)], [1.0] * before)
    interp.fit([float(i) for i in range(after)], [float(i * i) for i in range(after)])
    assert f"fitted with {after} points" in repr(interp)
    assert interp(2.5) == pytest.approx(6.25, rel=1e-12)


def test_empty_queries_on_a_fitted_model():
    interp = fitted_on()
    assert interp([]) == []
    empty = interp(np.array([], dtype=np.float64))
    assert type(empty) is np.ndarray and empty.dtype == np.float64 and empty.shape == (0,)


FIT_REFUSALS = [
    (([0.0, 1.0], [0.0, 1.0, 2.0]), ValueError, "x and y must have the same length (2 vs 3)"),
    (([0.0, 1.0], [0.0, 1.0]), ValueError, "Quadratic interpolation requires at least 3 data points"),
    (([], []), ValueError, "Quadratic interpolation requires at least 3 data points"),
    (([0.0, 2.0, 1.0], [0.0, 1.0, 2.0]), ValueError, INCREASING),
    (([1.0, 0.0, 2.0], [0.0, 1.0, 2.0]), ValueError, INCREASING),
    (([0.0, 1.0, 1.0], [0.0, 1.0, 2.0]), ValueError, INCREASING),
    # The length check comes before the count and the order.
    (([1.0, 0.0], [0.0]), ValueError, "x and y must have the same length (2 vs 1)"),
    (("012", [0.0, 1.0, 2.0]), TypeError, "argument 'x': a str is not accepted as a sequence of floats"),
    (([0.0, 1.0, 2.0], [0.0, "a", 2.0]), TypeError, "argument 'y': must be real number, not str"),
]


@pytest.mark.parametrize("arguments, error, text", FIT_REFUSALS)
@pytest.mark.parametrize("state", ["fitted", "unfitted"])
def test_fit_refusals_leave_the_previous_model(arguments, error, text, state):
    interp = fitted_on() if state == "fitted" else QUADRATIC()
    queries = [-0.5, 0.3, 1.234, 3.5]
    expect_refusal_keeps(interp, lambda o: o.fit(*arguments), error, text, queries)
    if state == "fitted":
        assert hexes(interp(queries)) == hexes(fitted_on()(queries))


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: QUADRATIC(1), "QuadraticInterpolator.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: QUADRATIC().fit(), "QuadraticInterpolator.fit() missing 2 required positional arguments: 'x' and 'y'"),
        (lambda: QUADRATIC().fit([0.0], x=[1.0]), "QuadraticInterpolator.fit() got multiple values for argument 'x'"),
    ],
)
def test_argument_list_errors(call, text):
    with pytest.raises(TypeError) as caught:
        call()
    assert caught.value.args == (text,)


def test_keywords_are_served_like_positions():
    interp = QUADRATIC()
    interp.fit(y=UNEVEN_Y, x=UNEVEN_X)
    assert hexes(interp([0.1, 2.5])) == hexes(fitted_on()([0.1, 2.5]))
    assert interp(x=0.5) == interp(0.5)


@pytest.mark.parametrize("inner", PIECEWISE_SHARED_USES)
def test_shared_use_inside_the_conversion_of_a_fit_is_refused(inner):
    expect_a_shared_use_inside_a_piecewise_fit_is_refused(QUADRATIC, PIECEWISE_SHARED_USES[inner])


@pytest.mark.parametrize("form", ["scalar", "list"])
def test_a_fit_inside_the_conversion_of_a_call_is_refused(form):
    expect_a_fit_inside_a_piecewise_call_is_refused(QUADRATIC, form)


@pytest.mark.parametrize("seed", range(3))
@pytest.mark.parametrize("order", ["sorted", "unsorted"])
@pytest.mark.parametrize("grid", GRIDS)
def test_batches_equal_single_queries_bit_for_bit(grid, order, seed):
    # On the uneven grid the merge walk counts knots like the binary search,
    # knots included.
    queries = grid_queries(grid, order, seed, knots_too=grid == "uneven")
    expect_batches_are_single_queries(fitted_on(grid), queries)


@pytest.mark.parametrize("grid", ["uneven", "even"])
def test_nan_queries_give_nan_and_leave_the_others_alone(grid):
    expect_nan_queries_give_nan(fitted_on(grid))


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


@pytest.mark.parametrize("function", KNOT_FUNCTIONS)
@pytest.mark.parametrize("knots", KNOT_SETS)
def test_quadratic_agrees_with_the_parabolas_of_its_windows(knots, function):
    x = KNOT_SETS[knots]
    y = KNOT_FUNCTIONS[function](x)
    # Between the knots and beyond them; the knots themselves could go to
    # either neighbouring window on a uniform grid, where both agree anyway.
    queries = np.linspace(x[0] - 0.5, x[-1] + 0.5, 203) + 1e-3
    expected = quadratic_peer(x, y, queries)
    interp = fitted(QUADRATIC, x, y)  # NumPy arrays are sequences of floats too
    compare(interp(queries), expected)
    compare([interp(float(q)) for q in queries], expected)
