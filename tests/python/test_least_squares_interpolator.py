"""LeastSquaresInterpolator: construction, fit, accessors, call, repr."""

import math

import numpy as np
import pytest
from numpy.polynomial import polynomial

import kestrava
from kestrava_testing import Reenters, expect_batch_is_single, expect_refusal_keeps, hexes

LS = kestrava.LeastSquaresInterpolator
MAX_DEGREE = 2**64 - 1


def fitted(degree, x, y):
    interp = LS(degree)
    interp.fit(x, y)
    return interp


def line():
    return fitted(1, [0.0, 1.0, 2.0, 3.0], [1.0, 3.0, 2.0, 5.0])


# Rounded data, so every bit of a value depends on the order of the arithmetic.
ROUGH_X = [-0.9, -0.35, 0.1, 0.45, 0.8, 1.3, 1.7, 2.05, 2.6]
ROUGH_Y = [math.sin(3 * v) + v / 7 for v in ROUGH_X]
QUERIES = [-2.5, -0.9, -1e-300, -0.0, 0.0, 0.3, 1.0 / 3.0, 1.3, 2.2, 5.75, 1e5, -math.pi]


@pytest.mark.parametrize(
    "make, expected",
    [
        (LS, "LeastSquaresInterpolator(degree=2, not fitted)"),
        (lambda: LS(0), "LeastSquaresInterpolator(degree=0, not fitted)"),
        (lambda: LS(MAX_DEGREE), "LeastSquaresInterpolator(degree=18446744073709551615, not fitted)"),
        (line, "LeastSquaresInterpolator(degree=1, fitted with 4 points, R\u00b2=0.6914)"),
        (lambda: fitted(1, [0, 1, 2], [2, 2, 2]), "LeastSquaresInterpolator(degree=1, fitted with 3 points, R\u00b2=1.0000)"),
        (lambda: fitted(0, [1, 1, 1, 2], [1, 2, 3, 4]),
         "LeastSquaresInterpolator(degree=0, fitted with 4 points, R\u00b2=0.0000)"),
        (lambda: fitted(1, [0, 1, 2], [0, math.nan, 1]),
         "LeastSquaresInterpolator(degree=1, fitted with 3 points, R\u00b2=NaN)"),
    ],
)
def test_repr(make, expected):
    assert repr(make()) == expected


@pytest.mark.parametrize(
    "arguments, degree",
    [
        ((), 2),
        ((5,), 5),
        ((0,), 0),
        ((True,), 1),
        ((np.int64(7),), 7),
        ((MAX_DEGREE,), MAX_DEGREE),
    ],
)
def test_construction_stores_the_degree(arguments, degree):
    interp = LS(*arguments)
    assert interp.get_degree() == degree and type(interp.get_degree()) is int
    assert LS(degree=degree).get_degree() == degree


@pytest.mark.parametrize(
    "arguments, error, text",
    [
        ((-1,), OverflowError, None),
        ((2**64,), OverflowError, None),
        ((2.0,), TypeError, "argument 'degree': 'float' object cannot be interpreted as an integer"),
        ((None,), TypeError, "argument 'degree': 'NoneType' object cannot be interpreted as an integer"),
        (("2",), TypeError, "argument 'degree': 'str' object cannot be interpreted as an integer"),
        ((2, 3), TypeError, "LeastSquaresInterpolator.__new__() takes from 0 to 1 positional arguments but 2 were given"),
        ((), TypeError, "LeastSquaresInterpolator.__new__() got an unexpected keyword argument 'deg'"),
    ],
)
def test_construction_refusals(arguments, error, text):
    kwargs = {"deg": 2} if not arguments else {}
    with pytest.raises(error) as caught:
        LS(*arguments, **kwargs)
    assert type(caught.value) is error
    if text is not None:
        assert caught.value.args == (text,)


@pytest.mark.parametrize(
    "make, coefficients, r_squared, queries",
    [
        (line, [1.1, 1.1], 0.69142857142857, {0.0: 1.1, 2.0: 3.3}),
        (lambda: fitted(0, [0.0, 1.0, 2.0], [1.0, 2.0, 6.0]), [3.0], 0.0, {-7.0: 3.0, 1e300: 3.0, 0.5: 3.0}),
        (lambda: fitted(2, [0, 1, 2], [1, 3, 5]), [1.0, 2.0, 0.0], 1.0, {3.0: 7.0}),
        (lambda: fitted(2, [2, 0, 1], [4, 0, 1]), [0.0, 0.0, 1.0], 1.0, {3.0: 9.0, -2.0: 4.0}),
        (lambda: fitted(2, [0, 0.001, 0.002, 0.003], [1, 2, 0, 5]), None, None, {}),
    ],
)
def test_coefficients_r_squared_and_values(make, coefficients, r_squared, queries):
    interp = make()
    got = interp.get_coefficients()
    assert type(got) is list and all(type(c) is float for c in got)
    assert len(got) == interp.get_degree() + 1
    if coefficients is not None:
        np.testing.assert_allclose(got, coefficients, rtol=1e-12, atol=1e-12)
    if r_squared is not None:
        assert type(interp.r_squared()) is float
        assert interp.r_squared() == pytest.approx(r_squared, rel=1e-12, abs=1e-12)
    for q, expected in queries.items():
        assert interp(q) == pytest.approx(expected, rel=1e-12, abs=1e-12)


def test_degree_zero_is_the_mean_exactly():
    interp = fitted(0, [0.0, 1.0, 2.0], [1.0, 2.0, 6.0])
    assert interp.get_coefficients() == [3.0]
    assert interp([0.0, -4.0, 1e9]) == [3.0, 3.0, 3.0]


@pytest.mark.parametrize("degree", [0, 1, 3])
@pytest.mark.parametrize("query", [math.inf, -math.inf, math.nan])
def test_infinite_and_nan_queries_give_nan(degree, query):
    interp = fitted(degree, ROUGH_X, ROUGH_Y)
    assert math.isnan(interp(query))
    assert math.isnan(interp([query])[0])


@pytest.mark.parametrize("degree", [0, 1, 2, 4, 6])
@pytest.mark.parametrize("count", [0, 1, 3, 4, 7, 8, 9, 12])
def test_batch_equals_single_calls_bit_for_bit(degree, count):
    # Counts around the groups of eight and four, and their remainders.
    interp = fitted(degree, ROUGH_X, ROUGH_Y)
    expect_batch_is_single(interp, QUERIES[:count])


@pytest.mark.parametrize("degree", [1, 2, 3, 5])
def test_agrees_with_an_independent_least_squares_fit(degree):
    # A well-conditioned problem: the normal equations and an orthogonal
    # solver agree far below this tolerance.
    rng = np.random.default_rng(1234 + degree)
    x = np.linspace(-1.0, 1.0, 40)
    y = np.cos(2 * x) + 0.05 * rng.standard_normal(x.size)
    interp = fitted(degree, list(x), list(y))
    reference = polynomial.polyfit(x, y, degree)
    np.testing.assert_allclose(interp.get_coefficients(), reference, rtol=1e-8, atol=1e-9)
    queries = np.linspace(-1.5, 1.5, 31)
    np.testing.assert_allclose(interp(queries), polynomial.polyval(queries, reference), rtol=1e-8, atol=1e-9)
    predicted = polynomial.polyval(x, reference)
    expected_r2 = 1.0 - np.sum((y - predicted) ** 2) / np.sum((y - y.mean()) ** 2)
    assert interp.r_squared() == pytest.approx(expected_r2, rel=1e-9)


def test_r_squared_of_a_refit_follows_the_new_data():
    interp = line()
    interp.fit([0.0, 1.0, 2.0, 3.0], [1.0, 2.0, 3.0, 4.0])
    assert interp.r_squared() == pytest.approx(1.0, abs=1e-12)
    assert repr(interp) == "LeastSquaresInterpolator(degree=1, fitted with 4 points, R\u00b2=1.0000)"


def test_get_coefficients_returns_a_new_copy():
    interp = line()
    first = interp.get_coefficients()
    before = hexes(interp(np.array(QUERIES)))
    first[0] = 1e6
    first.append(3.0)
    second = interp.get_coefficients()
    assert hexes(second) == hexes(line().get_coefficients())
    assert hexes(interp(np.array(QUERIES))) == before


@pytest.mark.parametrize(
    "degree, arguments, error, text",
    [
        (3, ([0.0, 1.0, 2.0], [1.0, 2.0, 3.0]), ValueError, "Need at least 4 points for degree 3 polynomial"),
        (2, ([0.0, 1.0], [1.0, 2.0]), ValueError, "Need at least 3 points for degree 2 polynomial"),
        (MAX_DEGREE, ([0.0, 1.0], [1.0, 2.0]), ValueError,
         "Need at least 18446744073709551616 points for degree 18446744073709551615 polynomial"),
        (2, ([], []), ValueError, "x and y cannot be empty"),
        (5, ([0.0, 1.0, 2.0], [1.0, 2.0]), ValueError, "x and y must have the same length (3 vs 2)"),
        (1, ([1.0, 1.0, 1.0], [1.0, 2.0, 3.0]), ValueError, "Singular matrix near pivot 1"),
        (2, ([0.0, 0.0001, 0.0002, 0.0003], [1.0, 2.0, 3.0, 5.0]), ValueError, "Singular matrix near pivot 2"),
        (1, (5, [1.0]), TypeError, "argument 'x': 'int' object cannot be cast as 'Sequence'"),
        (1, ([0.0, 1.0], {1.0, 2.0}), TypeError, "argument 'y': 'set' object cannot be cast as 'Sequence'"),
        (1, ([0.0, None], [1.0, 2.0]), TypeError, None),
    ],
)
@pytest.mark.parametrize("state", ["fitted", "unfitted"])
def test_fit_refusals_leave_the_previous_model(degree, arguments, error, text, state):
    interp = LS(degree)
    if state == "fitted" and degree < len(ROUGH_X):
        interp.fit(ROUGH_X, ROUGH_Y)
    expect_refusal_keeps(interp, lambda o: o.fit(*arguments), error, text, QUERIES)
    if "not fitted" not in repr(interp):
        reference = fitted(degree, ROUGH_X, ROUGH_Y)
        assert hexes(interp.get_coefficients()) == hexes(reference.get_coefficients())
        assert hexes(interp(QUERIES)) == hexes(reference(QUERIES))


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda o: o.fit(), "LeastSquaresInterpolator.fit() missing 2 required positional arguments: 'x' and 'y'"),
        (lambda o: o.fit([0.0], y=[1.0], z=1), "LeastSquaresInterpolator.fit() got an unexpected keyword argument 'z'"),
        (lambda o: o.get_degree(1), None),
        (lambda o: o.r_squared(x=1), None),
        (lambda o: o(), "LeastSquaresInterpolator.__call__() missing 1 required positional argument: 'x'"),
    ],
)
def test_argument_list_errors(call, text):
    with pytest.raises(TypeError) as caught:
        call(line())
    if text is not None:
        assert caught.value.args == (text,)


def test_fit_takes_keywords():
    interp = LS(degree=1)
    interp.fit(y=[1.0, 3.0, 2.0, 5.0], x=[0.0, 1.0, 2.0, 3.0])
    assert repr(interp) == repr(line())


@pytest.mark.parametrize(
    "inner, text",
    [
        (lambda o: o.get_degree(), "Already mutably borrowed"),
        (lambda o: o.get_coefficients(), "Already mutably borrowed"),
        (lambda o: o.r_squared(), "Already mutably borrowed"),
        (lambda o: o(0.5), "Already mutably borrowed"),
        (lambda o: repr(o), "Already mutably borrowed"),
        (lambda o: o.fit([0.0, 1.0], [0.0, 1.0]), "Already borrowed"),
    ],
    ids=["get_degree", "get_coefficients", "r_squared", "call", "repr", "fit"],
)
def test_fit_holds_the_object_while_converting(inner, text):
    interp = line()
    number = Reenters(lambda: inner(interp), value=5.0)
    interp.fit([0.0, 1.0, 2.0, 3.0], [1.0, 3.0, 2.0, number])
    kind, error = number.outcome
    assert kind == "raised" and type(error) is RuntimeError and error.args == (text,)
    # The outer fit went through and the object is free again.
    assert hexes(interp.get_coefficients()) == hexes(line().get_coefficients())
