"""LinearInterpolator: fitting, updates, insertion, evaluation and repr."""

import math

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import kestrava
from kestrava_testing import hexes


def fitted_with(x, y):
    interp = kestrava.LinearInterpolator()
    interp.fit(x, y)
    return interp


@pytest.mark.parametrize(
    "x, y, expected",
    [
        (None, None, "LinearInterpolator(not fitted)"),
        ([2.0, 0.0, 1.0], [4.0, 0.0, 1.0], "LinearInterpolator(fitted with 3 points, x range: [0.00, 2.00])"),
        ([4.0], [7.0], "LinearInterpolator(fitted with 1 points, x range: [4.00, 4.00])"),
        ([0.125, 2.675], [0.0, 1.0], "LinearInterpolator(fitted with 2 points, x range: [0.12, 2.67])"),
        (
            [-1.005, 1e20],
            [0.0, 1.0],
            "LinearInterpolator(fitted with 2 points, x range: [-1.00, 100000000000000000000.00])",
        ),
        ([-math.inf, 0.0, math.inf], [0.0, 1.0, 2.0], "LinearInterpolator(fitted with 3 points, x range: [-inf, inf])"),
    ],
)
def test_repr(x, y, expected):
    interp = kestrava.LinearInterpolator() if x is None else fitted_with(x, y)
    assert repr(interp) == expected


def test_fit_sorts_the_points_by_x():
    interp = fitted_with([2.0, 0.0, 1.0], [4.0, 0.0, 1.0])
    assert interp(0.5) == 0.5
    assert interp([1.5, 0.25]) == [2.5, 0.25]


@pytest.mark.parametrize(
    "x, y, message",
    [
        ([0.0, 1.0, 2.0], [5.0, 6.0], "x and y must have the same length (3 vs 2)"),
        ([0.0, 1.0, 2.0], [5.0], "x and y must have the same length (3 vs 1)"),
        ([], [], "x and y cannot be empty"),
        ([0.0, 1.0, 1.0], [1.0, 2.0, 3.0], "x values must be distinct"),
        ([1.0, 0.0, 1.0], [1.0, 2.0, 3.0], "x values must be distinct"),
        ([-0.0, 0.0], [1.0, 2.0], "x values must be distinct"),
    ],
)
def test_fit_errors_keep_the_previous_model(x, y, message):
    interp = fitted_with([0.0, 10.0], [0.0, 100.0])
    with pytest.raises(ValueError) as caught:
        interp.fit(x, y)
    assert caught.value.args == (message,)
    assert interp(2.5) == 25.0
    assert repr(interp) == "LinearInterpolator(fitted with 2 points, x range: [0.00, 10.00])"


def test_update_y():
    interp = fitted_with([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
    interp.update_y([0.0, 2.0, 6.0])
    assert interp(0.5) == 1.0
    with pytest.raises(ValueError) as caught:
        interp.update_y([1.0, 2.0])
    assert caught.value.args == ("y must have length 3 (same as x), got 2",)
    assert interp(1.5) == 4.0


def test_update_y_follows_the_sorted_order():
    interp = fitted_with([2.0, 0.0, 1.0], [0.0, 0.0, 0.0])
    interp.update_y([0.0, 10.0, 20.0])  # for x = 0, 1, 2
    assert interp([0.5, 1.5]) == [5.0, 15.0]


def test_add_point():
    interp = fitted_with([0.0, 2.0, 4.0], [0.0, 4.0, 8.0])
    interp.add_point(1.0, 1.0)
    assert interp(0.5) == 0.5
    assert repr(interp) == "LinearInterpolator(fitted with 4 points, x range: [0.00, 4.00])"
    with pytest.raises(ValueError) as caught:
        interp.add_point(2.0, 5.0)
    assert caught.value.args == ("x_new = 2 already exists in the data",)
    interp.add_point(0.1 + 0.2, 5.0)
    with pytest.raises(ValueError) as caught:
        interp.add_point(0.30000000000000004, 6.0)
    assert caught.value.args == ("x_new = 0.30000000000000004 already exists in the data",)
    interp.add_point(-2, True)  # ints and bools convert as floats
    assert repr(interp) == "LinearInterpolator(fitted with 6 points, x range: [-2.00, 4.00])"
    assert interp(-1.0) == 0.5


@pytest.mark.parametrize(
    "call, name", [(lambda o: o.update_y("ab"), "y"), (lambda o: o.add_point("a", 2.0), "x_new")]
)
def test_conversion_errors_come_before_the_not_fitted_check(call, name):
    with pytest.raises(TypeError) as caught:
        call(kestrava.LinearInterpolator())
    assert str(caught.value).startswith(f"argument '{name}': ")


def test_values_are_held_constant_beyond_the_data():
    interp = fitted_with([0.0, 1.0, 3.0], [2.0, 10.0, 30.0])
    assert interp([-1e300, -1.0, 0.0, 3.0, 4.0, math.inf, -math.inf]) == [2.0, 2.0, 2.0, 30.0, 30.0, 30.0, 2.0]
    assert interp(2.0) == 20.0  # found by search: no uniform grid


def test_one_point_is_a_constant_model():
    interp = fitted_with([4.0], [7.0])
    assert interp(-1.0) == interp(4.0) == interp(1e9) == 7.0
    assert interp(np.array([0.0, 5.0, 1.0])).tolist() == [7.0, 7.0, 7.0]


def test_empty_batches_on_a_fitted_object():
    interp = fitted_with([0.0, 1.0], [0.0, 1.0])
    assert interp([]) == []
    empty = interp(np.array([]))
    assert type(empty) is np.ndarray and empty.dtype == np.float64 and empty.shape == (0,)


def test_nan_queries_give_nan():
    uniform = fitted_with([0.0, 1.0, 2.0], [0.0, 1.0, 2.0])
    assert math.isnan(uniform(math.nan))
    values = uniform([0.5, math.nan, 1.5])
    assert values[0] == 0.5 and math.isnan(values[1]) and values[2] == 1.5


def test_a_knot_hit_by_a_single_query_returns_its_value_exactly():
    x = [0.0, 0.1, 0.3, 0.7, 1.5]
    y = [1.0 / 3.0, 1.0 / 7.0, math.pi, math.e, -0.1]
    interp = fitted_with(x, y)  # not uniform: found by binary search
    assert hexes([interp(v) for v in x]) == hexes(y)


def test_sorted_batch_takes_the_segment_left_of_an_interior_knot():
    x = [0.0, 0.1, 0.3, 0.7]
    y = [1.0 / 3.0, 1.0 / 7.0, math.pi, math.e]
    interp = fitted_with(x, y)
    left = [(x[j] - x[j - 1]) * ((y[j] - y[j - 1]) / (x[j] - x[j - 1])) + y[j - 1] for j in (1, 2)]
    assert hexes(interp(np.array([x[1], x[2]]))) == hexes(left)


def test_unsorted_batch_on_a_uniform_grid_equals_single_queries_bit_for_bit():
    x = np.linspace(-2.0, 5.0, 71)
    interp = fitted_with(x, np.cos(x))
    queries = np.random.default_rng(3).uniform(-3.0, 6.0, 1000)
    assert hexes(interp(queries)) == hexes([interp(float(q)) for q in queries])


def merged_model(x, y, x_new, y_new):
    order = np.argsort(np.append(x, x_new), kind="stable")
    return fitted_with(np.append(x, x_new)[order], np.append(y, y_new)[order])


@pytest.mark.parametrize("x_new", [-1.0, 0.35, 1.0 / 3.0, 2.5, 9.0])
def test_add_point_builds_the_model_a_fit_of_the_merged_data_builds(x_new):
    x = np.array([0.0, 0.5, 1.0, 1.5, 2.0])
    y = np.sin(x)
    queries = np.random.default_rng(11).uniform(-2.0, 10.0, 400)
    interp = fitted_with(x, y)
    interp.add_point(x_new, 0.75)
    reference = merged_model(x, y, x_new, 0.75)
    assert repr(interp) == repr(reference)
    assert hexes(interp(queries)) == hexes(reference(queries))
    assert hexes(interp(np.sort(queries))) == hexes(reference(np.sort(queries)))


def test_update_y_builds_the_model_a_refit_builds():
    x = np.array([0.0, 0.2, 0.9, 1.4])
    queries = np.random.default_rng(5).uniform(-1.0, 2.0, 300)
    interp = fitted_with(x, np.zeros(4))
    interp.update_y(np.exp(x))
    assert hexes(interp(queries)) == hexes(fitted_with(x, np.exp(x))(queries))


# Knots at least 1/64 apart: the slopes stay finite, as in any real table.
knot = st.integers(min_value=-(10**8), max_value=10**8).map(lambda k: k / 64.0)
finite = st.floats(min_value=-1e6, max_value=1e6, allow_nan=False)


@settings(max_examples=200, deadline=None)
@given(
    knots=st.lists(knot, min_size=1, max_size=40, unique=True),
    values=st.lists(finite, min_size=40, max_size=40),
    queries=st.lists(st.floats(min_value=-2e6, max_value=2e6, allow_nan=False), min_size=1, max_size=60),
    uniform=st.booleans(),
)
def test_values_agree_with_numpy_interp(knots, values, queries, uniform):
    x = np.linspace(-50.0, 80.0, len(knots)) if uniform else np.array(knots)
    y = np.array(values[: len(x)])
    interp = fitted_with(x.tolist(), y.tolist())
    order = np.argsort(x)
    expected = np.interp(queries, x[order], y[order])
    tolerance = 1e-9 * (np.max(np.abs(y)) + 1.0)
    ascending = np.sort(queries)
    assert np.allclose(interp(np.array(queries)), expected, rtol=0.0, atol=tolerance)
    assert np.allclose(interp(queries), expected, rtol=0.0, atol=tolerance)
    assert np.allclose([interp(q) for q in queries], expected, rtol=0.0, atol=tolerance)
    assert np.allclose(interp(ascending), np.interp(ascending, x[order], y[order]), rtol=0.0, atol=tolerance)
