"""CubicSplineInterpolator: fit, num_segments, call, repr."""

import math

import numpy as np
import pytest
from scipy.interpolate import CubicSpline

import kestrava
from kestrava_testing import (
    GRIDS,
    INCREASING,
    KNOT_FUNCTIONS,
    KNOT_SETS,
    PIECEWISE_SHARED_USES,
    UNEVEN_X,
    UNEVEN_Y,
    call_with_array,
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

SPLINE = kestrava.CubicSplineInterpolator


def fitted_on(grid="uneven"):
    return fitted(SPLINE, *GRIDS[grid])


@pytest.mark.parametrize(
    "x, expected",
    [
        (None, "CubicSplineInterpolator(not fitted)"),
        ([0.0, 1.0, 2.0, 3.0], "CubicSplineInterpolator(fitted with 4 points, 3 segments, x range: [0.00, 3.00])"),
        ([-4.0, 7.5], "CubicSplineInterpolator(fitted with 2 points, 1 segments, x range: [-4.00, 7.50])"),
        # Ties go to the even digit; 2.675 is stored just below 2.675.
        ([0.125, 1.0, 2.675], "CubicSplineInterpolator(fitted with 3 points, 2 segments, x range: [0.12, 2.67])"),
        ([-math.inf, 0.0, math.inf], "CubicSplineInterpolator(fitted with 3 points, 2 segments, x range: [-inf, inf])"),
    ],
)
def test_repr(x, expected):
    interp = SPLINE() if x is None else fitted(SPLINE, x, [float(i) for i in range(len(x))])
    assert repr(interp) == expected


@pytest.mark.parametrize(
    "x, y, queries",
    [
        ([0.0, 1.0], [1.0, 3.0], {-1.0: -1.0, 0.5: 2.0, 6.0: 13.0}),
        ([0.0, 1.0, 2.0], [0.0, 1.0, 4.0], {2.5: 6.25, -1.0: 1.0}),
        # Not-a-knot ends reproduce a cubic, also beyond the data.
        ([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 8.0, 27.0], {0.5: 0.125, 4.0: 64.0, -1.5: -3.375}),
        ([0.0, 0.4, 1.0, 1.5, 2.2, 3.0], [0.0, 0.064, 1.0, 3.375, 10.648, 27.0], {2.6: 17.576, -1.0: -1.0}),
        # The second derivative at the first knot is 2, not 0.
        ([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0], {0.5: 0.25, -1.0: 1.0}),
    ],
)
def test_values_reproduce_the_polynomial_of_the_data(x, y, queries):
    interp = fitted(SPLINE, x, y)
    for q, expected in queries.items():
        assert interp(q) == pytest.approx(expected, rel=1e-13, abs=1e-13)


def test_spline_single_query_at_an_interior_knot_is_exact_while_a_batch_takes_the_left_piece():
    interp = fitted(SPLINE, [2.0, 3.0, 8.0, 18.0], [6.0, 5.0, 6.0, 3.0])
    assert interp(8.0) == 6.0
    assert interp([8.0]) == [6.000000000000001]
    assert call_with_array(interp, [8.0]).tolist() == [6.000000000000001]


@pytest.mark.parametrize("before, after, segments", [(10, 5, 4), (3, 8, 7)])
def test_refit_replaces_the_model(before, after, segments):
    interp = fitted(SPLINE, [float(i) for i in range(before)], [1.0] * before)
    interp.fit([float(i) for i in range(after)], [float(i * i) for i in range(after)])
    assert f"fitted with {after} points" in repr(interp)
    assert interp.num_segments() == segments
    assert interp(2.5) == pytest.approx(6.25, rel=1e-12)


def test_num_segments_counts_the_pieces():
    for n in (2, 3, 4, 17):
        assert fitted(SPLINE, [float(i) for i in range(n)], [0.0] * n).num_segments() == n - 1
    assert type(fitted_on().num_segments()) is int


def test_empty_queries_on_a_fitted_model():
    interp = fitted_on()
    assert interp([]) == []
    empty = interp(np.array([], dtype=np.float64))
    assert type(empty) is np.ndarray and empty.dtype == np.float64 and empty.shape == (0,)


FIT_REFUSALS = [
    (([0.0, 1.0, 2.0], [0.0, 1.0, 2.0, 3.0]), ValueError, "x and y must have the same length (3 vs 4)"),
    (([1.0], [1.0]), ValueError, "Cubic spline interpolation requires at least 2 data points"),
    (([], []), ValueError, "Cubic spline interpolation requires at least 2 data points"),
    (([0.0, 2.0, 1.0], [0.0, 1.0, 2.0]), ValueError, INCREASING),
    (([1.0, 0.0, 2.0], [0.0, 1.0, 2.0]), ValueError, INCREASING),
    (([-0.0, 0.0], [0.0, 1.0]), ValueError, INCREASING),
    (("01", [0.0, 1.0]), TypeError, "argument 'x': a str is not accepted as a sequence of floats"),
    (([0.0, 1.0], 5), TypeError, "argument 'y': 'int' object cannot be cast as 'Sequence'"),
]


@pytest.mark.parametrize("arguments, error, text", FIT_REFUSALS)
@pytest.mark.parametrize("state", ["fitted", "unfitted"])
def test_fit_refusals_leave_the_previous_model(arguments, error, text, state):
    interp = fitted_on() if state == "fitted" else SPLINE()
    queries = [-0.5, 0.3, 1.234, 3.5]
    expect_refusal_keeps(interp, lambda o: o.fit(*arguments), error, text, queries)
    if state == "fitted":
        assert hexes(interp(queries)) == hexes(fitted_on()(queries))


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: SPLINE(x=1), "CubicSplineInterpolator.__new__() got an unexpected keyword argument 'x'"),
        (lambda: SPLINE().fit([0.0, 1.0]), "CubicSplineInterpolator.fit() missing 1 required positional argument: 'y'"),
        (lambda: SPLINE().fit([0.0], [1.0], [2.0]),
         "CubicSplineInterpolator.fit() takes 2 positional arguments but 3 were given"),
        (lambda: SPLINE()(), "CubicSplineInterpolator.__call__() missing 1 required positional argument: 'x'"),
    ],
)
def test_argument_list_errors(call, text):
    with pytest.raises(TypeError) as caught:
        call()
    assert caught.value.args == (text,)


def test_num_segments_takes_no_arguments():
    with pytest.raises(TypeError):
        fitted_on().num_segments(1)


def test_keywords_are_served_like_positions():
    interp = SPLINE()
    interp.fit(y=UNEVEN_Y, x=UNEVEN_X)
    assert hexes(interp([0.1, 2.5])) == hexes(fitted_on()([0.1, 2.5]))
    assert interp(x=0.5) == interp(0.5)


SHARED_USES = {**PIECEWISE_SHARED_USES, "num_segments": lambda o: o.num_segments()}


@pytest.mark.parametrize("inner", SHARED_USES)
def test_shared_use_inside_the_conversion_of_a_fit_is_refused(inner):
    expect_a_shared_use_inside_a_piecewise_fit_is_refused(SPLINE, SHARED_USES[inner])


@pytest.mark.parametrize("form", ["scalar", "list"])
def test_a_fit_inside_the_conversion_of_a_call_is_refused(form):
    expect_a_fit_inside_a_piecewise_call_is_refused(SPLINE, form)


@pytest.mark.parametrize("seed", range(3))
@pytest.mark.parametrize("order", ["sorted", "unsorted"])
@pytest.mark.parametrize("grid", GRIDS)
def test_batches_equal_single_queries_bit_for_bit(grid, order, seed):
    queries = grid_queries(grid, order, seed, knots_too=False)
    expect_batches_are_single_queries(fitted_on(grid), queries)


def test_nan_queries_give_nan_and_leave_the_others_alone():
    expect_nan_queries_give_nan(fitted_on("even"))


@pytest.mark.parametrize("function", KNOT_FUNCTIONS)
@pytest.mark.parametrize("knots", [*KNOT_SETS, "two"])
def test_spline_agrees_with_a_not_a_knot_spline(knots, function):
    x = np.array([0.3, 1.4]) if knots == "two" else KNOT_SETS[knots]
    y = KNOT_FUNCTIONS[function](x)
    queries = np.linspace(x[0] - 0.5, x[-1] + 0.5, 203)
    expected = CubicSpline(x, y, bc_type="not-a-knot")(queries)
    interp = fitted(SPLINE, x.tolist(), y.tolist())
    compare(interp(queries), expected)
    shuffled = np.random.default_rng(7).permutation(len(queries))
    compare(interp(queries[shuffled]), expected[shuffled])
    compare([interp(float(q)) for q in queries], expected)
