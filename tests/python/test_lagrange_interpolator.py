"""LagrangeInterpolator: fit, update_y, add_point, call, repr."""

import math

import numpy as np
import pytest
from scipy.interpolate import BarycentricInterpolator

import kestrava
from kestrava_testing import Reenters, call_with_array, expect_refusal_keeps, hexes, same_value


def lagrange(x, y):
    interp = kestrava.LagrangeInterpolator()
    interp.fit(x, y)
    return interp


def three_points():
    return lagrange([0, 1, 2], [1, 2, 3])


def with_added_point():
    interp = three_points()
    interp.add_point(3, 4)
    return interp


# Data whose weights and sums are all rounded, so every bit of a value
# depends on the order of the arithmetic.
ROUGH_X = [0.0, 0.3, 0.7, 1.1, 1.6, 2.0, -0.45]
ROUGH_Y = [1.0, 1.0 / 3.0, math.pi, math.e, -0.1, 0.7, 0.25]
ROUGH_QUERIES = [-1.3, -0.45, 0.05, 0.3, 0.5, 0.7, 0.9, 1.1, 1.35, 2.0, 2.7, 1e-300, -0.0]


@pytest.mark.parametrize(
    "make, expected",
    [
        (kestrava.LagrangeInterpolator, "LagrangeInterpolator(barycentric, not fitted)"),
        (three_points, "LagrangeInterpolator(barycentric, fitted with 3 points)"),
        (lambda: lagrange([5.0], [2.0]), "LagrangeInterpolator(barycentric, fitted with 1 points)"),
        (with_added_point, "LagrangeInterpolator(barycentric, fitted with 4 points)"),
        (lambda: lagrange(list(range(12)), [0.0] * 12), "LagrangeInterpolator(barycentric, fitted with 12 points)"),
    ],
)
def test_repr(make, expected):
    assert repr(make()) == expected


def test_a_later_fit_replaces_added_points():
    interp = with_added_point()
    interp.fit([0.0, 1.0], [0.0, 1.0])
    assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 2 points)"
    assert interp(0.5) == 0.5


@pytest.mark.parametrize(
    "make, queries",
    [
        (three_points, {0.5: 1.5, 1: 2.0, 0: 1.0, 3: 4.000000000000001, -0.0: 1.0}),
        (with_added_point, {2.5: 3.5, 3: 4.0}),
        (lambda: lagrange([0.0], [0.1]), {0: 0.1, 7: 0.10000000000000002}),
        # Repeated abscissae: the first point's value on a hit, NaN elsewhere.
        (lambda: lagrange([0, 1, 1], [0, 1, 2]), {1: 1.0, 0: 0.0, 2: math.nan}),
        (three_points, {math.inf: math.nan, -math.inf: math.nan, math.nan: math.nan}),
    ],
)
def test_values(make, queries):
    interp = make()
    for q, expected in queries.items():
        assert same_value(interp(q), expected), q


@pytest.mark.parametrize(
    "make",
    [
        lambda: lagrange(ROUGH_X, ROUGH_Y),
        lambda: lagrange([0.1], [math.pi]),
        lambda: lagrange([0.0, 1.0, 1.0], [0.0, 1.0, 2.0]),
    ],
    ids=["rough", "one-point", "repeated-x"],
)
@pytest.mark.parametrize("count", [0, 1, 2, 5, len(ROUGH_QUERIES)])
def test_batch_equals_single_calls_bit_for_bit(make, count):
    interp = make()
    queries = ROUGH_QUERIES[:count]
    singles = hexes(interp(q) for q in queries)
    as_list = interp(list(queries))
    as_tuple = interp(tuple(queries))
    assert type(as_list) is list and type(as_tuple) is list
    assert hexes(as_list) == singles
    assert hexes(as_tuple) == singles
    assert hexes(call_with_array(interp, queries)) == singles


def test_values_agree_with_an_independent_barycentric_form():
    # Chebyshev points keep the polynomial well conditioned, so both
    # implementations stay within a few ulps of the exact values.
    n = 15
    x = np.cos(np.pi * (2 * np.arange(n) + 1) / (2 * n))
    y = np.sin(3 * x) + x**2
    interp = lagrange(list(x), list(y))
    queries = np.linspace(-1.2, 1.2, 101)
    np.testing.assert_allclose(interp(queries), BarycentricInterpolator(x, y)(queries), rtol=1e-11, atol=1e-12)


def chebyshev_points(n, a, b):
    return (a + b) / 2 + (b - a) / 2 * np.cos(np.pi * (2 * np.arange(n) + 1) / (2 * n))


# Weights whose products leave the range of doubles: points close together,
# or many of them. The common scale of the weights cancels in the formula.
WIDE_RANGE = [
    pytest.param(100, 0.0, 0.001, id="100-points-on-0-0.001"),
    pytest.param(1000, -1.0, 1.0, id="1000-points-on-the-unit-interval"),
]


@pytest.mark.parametrize("n, a, b", WIDE_RANGE)
def test_weights_out_of_range_still_give_the_interpolant(n, a, b):
    x = chebyshev_points(n, a, b)
    y = np.sin(7 * (x - a) / (b - a)) + 1 / (1 + 25 * ((x - a) / (b - a) - 0.5) ** 2)
    interp = lagrange(list(x), list(y))
    queries = np.linspace(a, b, 257)  # extrapolation at this degree magnifies every rounding
    peer = BarycentricInterpolator(x, y)
    np.testing.assert_allclose(interp(queries), peer(queries), rtol=0, atol=1e-13)
    assert hexes(interp(list(x[::9]))) == hexes(y[::9])  # exact hits stay exact

    new_y = np.cos(5 * (x - a) / (b - a))
    interp.update_y(list(new_y))
    peer.set_yi(new_y)
    np.testing.assert_allclose(interp(queries), peer(queries), rtol=0, atol=1e-13)

    # Points added to a model whose weights carry a scale join that scale.
    extra = a + (b - a) * np.array([0.123, 0.5001, 0.987])
    for xe in extra:
        interp.add_point(float(xe), float(np.cos(5 * (xe - a) / (b - a))))
    x_all = np.concatenate([x, extra])
    peer = BarycentricInterpolator(x_all, np.cos(5 * (x_all - a) / (b - a)))
    np.testing.assert_allclose(interp(queries), peer(queries), rtol=0, atol=1e-13)
    assert interp(float(extra[1])) == float(np.cos(5 * (extra[1] - a) / (b - a)))


def test_a_point_that_pushes_the_weights_out_of_range_is_added_with_a_scale():
    # The fit's weights are normal numbers; the far point's weight 1/p is not
    # (p overflows), so the insertion forms every weight with a common scale.
    interp = lagrange([0.0, 1.0], [1.0, 3.0])
    interp.add_point(2.0**600, 5.0)
    peer = BarycentricInterpolator([0.0, 1.0, 2.0**600], [1.0, 3.0, 5.0])
    queries = [-2.0, 0.25, 0.5, 3.0, 1e6]
    np.testing.assert_allclose(interp(queries), peer(queries), rtol=1e-13)
    assert interp(2.0**600) == 5.0


def test_update_y_keeps_the_abscissae_and_takes_the_new_values():
    interp = three_points()
    assert interp.update_y([3, 2, 1]) is None
    assert interp(3) == 0.0
    assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 3 points)"


def test_update_y_gives_the_bits_of_a_fresh_fit():
    # The weights depend on x alone, so new values over kept weights are a refit.
    new_y = [math.e * v - 0.3 for v in ROUGH_Y]
    interp = lagrange(ROUGH_X, ROUGH_Y)
    interp.update_y(new_y)
    assert hexes(interp(ROUGH_QUERIES)) == hexes(lagrange(ROUGH_X, new_y)(ROUGH_QUERIES))


def test_add_point_is_close_to_a_refit_over_the_enlarged_data():
    interp = lagrange(ROUGH_X[:-1], ROUGH_Y[:-1])
    assert interp.add_point(ROUGH_X[-1], ROUGH_Y[-1]) is None
    refit = lagrange(ROUGH_X, ROUGH_Y)
    np.testing.assert_allclose(interp(ROUGH_QUERIES), refit(ROUGH_QUERIES), rtol=1e-12, atol=1e-12)
    assert interp(ROUGH_X[-1]) == ROUGH_Y[-1]


@pytest.mark.parametrize(
    "x, y, x_new, y_new, query, expected",
    [
        ([0, 2], [0, 4], True, 2, 1.0, 2.0),  # a bool is a float-convertible 1
        ([0, 1], [0, 1], 1e-15, 7.0, 1e-15, 7.0),  # outside machine epsilon of 0
        ([0, 1], [0, 1], np.float32(0.5), np.int64(3), 0.5, 3.0),
    ],
)
def test_add_point_converts_and_adds(x, y, x_new, y_new, query, expected):
    interp = lagrange(x, y)
    interp.add_point(x_new, y_new)
    assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 3 points)"
    assert hexes([interp(query)]) == hexes([expected])


@pytest.mark.parametrize(
    "make, x_new, text",
    [
        (with_added_point, 1, "x_new 1 already exists"),
        (with_added_point, 3.0, "x_new 3 already exists"),
        (lambda: lagrange([0, 1], [0, 1]), 1e-17, "x_new 0.00000000000000001 already exists"),
        (lambda: lagrange([0, 1], [0, 1]), -1e-16, "x_new -0.0000000000000001 already exists"),
        (lambda: lagrange([0.5, 1], [0, 1]), 0.5 + 2**-53, "x_new 0.5000000000000001 already exists"),
    ],
)
def test_add_point_refuses_a_present_abscissa_and_keeps_the_model(make, x_new, text):
    expect_refusal_keeps(make(), lambda o: o.add_point(x_new, 5.0), ValueError, text, ROUGH_QUERIES)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda o: o.update_y([1, 2]), ValueError, "New y must have the same length as x"),
        (lambda o: o.update_y([1, 2, 3, 4]), ValueError, "New y must have the same length as x"),
        (lambda o: o.update_y(5), TypeError, "argument 'y': 'int' object cannot be cast as 'Sequence'"),
        (lambda o: o.update_y([1, None, 3]), TypeError, None),
        (lambda o: o.fit([0, 1, 2], [5, 6]), ValueError, "x and y must have the same length (3 vs 2)"),
        (lambda o: o.fit([], []), ValueError, "x and y cannot be empty"),
        (lambda o: o.fit({0.0}, [1.0]), TypeError, "argument 'x': 'set' object cannot be cast as 'Sequence'"),
        (lambda o: o.fit([0.0], None), TypeError, "argument 'y': 'NoneType' object cannot be cast as 'Sequence'"),
        (lambda o: o.add_point("1", 2.0), TypeError, None),
        (lambda o: o.add_point(1.5, [2.0]), TypeError, None),
    ],
    ids=["short-y", "long-y", "y-int", "y-item", "mismatch", "empty", "x-set", "y-none", "x_new-str", "y_new-list"],
)
def test_refusals_leave_the_fitted_model(call, error, text):
    interp = three_points()
    expect_refusal_keeps(interp, call, error, text, ROUGH_QUERIES)
    assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 3 points)"


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda o: o.update_y([1, None]), "y"),
        (lambda o: o.add_point("a", 1.0), "x_new"),
        (lambda o: o.add_point(1.0, object()), "y_new"),
        (lambda o: o.fit([0.0, "a"], [1.0, 2.0]), "x"),
    ],
)
def test_conversion_errors_name_the_parameter(call, name):
    with pytest.raises(TypeError) as caught:
        call(three_points())
    assert type(caught.value) is TypeError
    assert str(caught.value).startswith(f"argument '{name}': ")


def test_update_y_converts_before_the_fitted_check():
    with pytest.raises(TypeError) as caught:
        kestrava.LagrangeInterpolator().update_y(5)
    assert caught.value.args == ("argument 'y': 'int' object cannot be cast as 'Sequence'",)


def test_fitted_empty_queries_give_empty_results():
    interp = three_points()
    assert interp([]) == []
    empty = interp(np.array([], dtype=np.float64))
    assert type(empty) is np.ndarray and empty.dtype == np.float64 and empty.shape == (0,)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: kestrava.LagrangeInterpolator(1),
         "LagrangeInterpolator.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: kestrava.LagrangeInterpolator(x=1),
         "LagrangeInterpolator.__new__() got an unexpected keyword argument 'x'"),
        (lambda: three_points().add_point(1.5),
         "LagrangeInterpolator.add_point() missing 1 required positional argument: 'y_new'"),
        (lambda: three_points().update_y(),
         "LagrangeInterpolator.update_y() missing 1 required positional argument: 'y'"),
        (lambda: three_points().fit([0.0], [1.0], [2.0]),
         "LagrangeInterpolator.fit() takes 2 positional arguments but 3 were given"),
        (lambda: three_points().fit([0.0], x=[1.0]),
         "LagrangeInterpolator.fit() got multiple values for argument 'x'"),
        (lambda: three_points()(),
         "LagrangeInterpolator.__call__() missing 1 required positional argument: 'x'"),
    ],
)
def test_argument_list_errors(call, text):
    with pytest.raises(TypeError) as caught:
        call()
    assert caught.value.args == (text,)


def test_every_method_takes_its_arguments_by_keyword():
    interp = kestrava.LagrangeInterpolator()
    interp.fit(y=[1, 2, 3], x=[0, 1, 2])
    interp.update_y(y=[3, 2, 1])
    interp.add_point(y_new=0.0, x_new=3.0)
    assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 4 points)"
    assert interp(x=[1.0, 3.0]) == [2.0, 0.0]


@pytest.mark.parametrize(
    "inner, text",
    [
        (lambda o: o(0.5), "Already mutably borrowed"),
        (lambda o: repr(o), "Already mutably borrowed"),
        (lambda o: o.fit([0.0], [1.0]), "Already borrowed"),
        (lambda o: o.add_point(9.0, 1.0), "Already borrowed"),
    ],
    ids=["call", "repr", "fit", "add_point"],
)
@pytest.mark.parametrize(
    "outer, query, expected",
    [
        (lambda o, r: o.fit([0.0, 1.0, r], [1.0, 2.0, 3.0]), 2.5, 3.0),
        (lambda o, r: o.update_y([1.0, r, 3.0]), 1.0, 2.5),
        (lambda o, r: o.add_point(r, 5.0), 2.5, 5.0),
    ],
    ids=["fit", "update_y", "add_point"],
)
def test_conversions_run_while_the_object_is_held_exclusively(outer, query, expected, inner, text):
    interp = three_points()
    number = Reenters(lambda: inner(interp), value=2.5)
    outer(interp, number)
    kind, error = number.outcome
    assert kind == "raised" and type(error) is RuntimeError and error.args == (text,)
    # The inner use changed nothing; the outer operation went through.
    assert interp(query) == expected


def test_the_object_is_free_after_a_failed_conversion():
    interp = three_points()
    with pytest.raises(TypeError):
        interp.fit([0.0, "a"], [1.0, 2.0])
    interp.add_point(3, 4)
    assert interp(2.5) == 3.5
