"""NewtonInterpolator: fit, get_coefficients, call, repr."""

import math

import numpy as np
import pytest
from scipy.interpolate import KroghInterpolator

import kestrava
from kestrava_testing import (
    NEWTON_FORM_SHARED_USES,
    NODE_FUNCTIONS,
    NODES,
    compare,
    expect_a_fit_inside_a_newton_form_call_is_refused,
    expect_a_shared_use_inside_a_newton_form_fit_is_refused,
    expect_batches_are_single_queries,
    expect_refusal_keeps,
    expect_shared_uses_nest_inside_a_call,
    hexes,
    newton_form_queries,
    same_value,
)

NEWTON = kestrava.NewtonInterpolator


def newton(x, y):
    interp = kestrava.NewtonInterpolator()
    interp.fit(x, y)
    return interp


# A small fitted model; the data are not exactly representable sums, so every
# bit of a result depends on the rounding of each step.
def rough():
    return newton([0.0, 0.3, 0.7, 1.1, 1.6, 2.0], [1.0, 1.0 / 3.0, math.pi, math.e, -0.1, 0.7])


@pytest.mark.parametrize(
    "make, expected",
    [
        (kestrava.NewtonInterpolator, "NewtonInterpolator(not fitted)"),
        (lambda: newton([0, 1, 2], [1, 3, 7]), "NewtonInterpolator(fitted with 3 points)"),
        (lambda: newton([5], [2]), "NewtonInterpolator(fitted with 1 points)"),
    ],
)
def test_repr(make, expected):
    assert repr(make()) == expected


@pytest.mark.parametrize(
    "make, coefficients, queries",
    [
        (lambda: newton([0, 1, 2], [1, 3, 7]), [1.0, 2.0, 1.0], {3: 13.0, 0.5: 1.75}),
        # Unsorted: the caller's order decides the divided differences, not the values.
        (lambda: newton([2, 0, 1], [7, 1, 3]), [7.0, 3.0, 1.0], {3: 13.0, -1: 1.0}),
        (lambda: newton([5], [2]), [2.0], {-1e300: 2.0, math.inf: 2.0, math.nan: 2.0}),
        (lambda: newton([0, 1, 1], [0, 1, 2]), [0.0, 1.0, math.inf], {2: math.inf, 1: math.nan}),
    ],
)
def test_coefficients_and_values(make, coefficients, queries):
    interp = make()
    assert hexes(interp.get_coefficients()) == hexes(coefficients)
    for q, expected in queries.items():
        assert same_value(interp(q), expected), q


def test_get_coefficients_returns_a_new_copy():
    interp = rough()
    first = interp.get_coefficients()
    queries = np.linspace(-0.5, 2.5, 7)
    before = hexes(interp(queries))
    first[0] = 1e6
    first.append(3.0)
    second = interp.get_coefficients()
    assert second is not first and second[0] != 1e6
    assert hexes(second) == hexes(rough().get_coefficients())
    assert hexes(interp(queries)) == before


X3 = [0.0, 1.0, 2.0]
FIT_REFUSALS = [
    ((X3, [5.0, 6.0]), ValueError, "x and y must have the same length (3 vs 2)"),
    (([], []), ValueError, "x and y cannot be empty"),
    (("012", X3), TypeError, "argument 'x': a str is not accepted as a sequence of floats"),
    (([0.0, 1.0], 5), TypeError, "argument 'y': 'int' object cannot be cast as 'Sequence'"),
]


@pytest.mark.parametrize("arguments, error, text", FIT_REFUSALS)
@pytest.mark.parametrize("state", ["fitted", "unfitted"])
def test_fit_refusals_leave_the_previous_model(arguments, error, text, state):
    interp = rough() if state == "fitted" else NEWTON()
    expect_refusal_keeps(interp, lambda o: o.fit(*arguments), error, text, [0.25, 3.0])
    if state == "fitted":
        reference = rough()
        assert hexes(interp.get_coefficients()) == hexes(reference.get_coefficients())
        assert interp([0.25, 3.0]) == reference([0.25, 3.0])


@pytest.mark.parametrize(
    "call, function, text",
    [
        (lambda: NEWTON().fit(), "NewtonInterpolator.fit()", "missing 2 required positional arguments: 'x' and 'y'"),
        (lambda: NEWTON().fit([0.0], [1.0], [2.0]), "NewtonInterpolator.fit()",
         "takes 2 positional arguments but 3 were given"),
        (lambda: NEWTON().fit([0.0], x=[1.0]), "NewtonInterpolator.fit()", "got multiple values for argument 'x'"),
        (lambda: NEWTON(1), "NewtonInterpolator.__new__()", "takes 0 positional arguments but 1 was given"),
        (lambda: NEWTON()(), "NewtonInterpolator.__call__()", "missing 1 required positional argument: 'x'"),
    ],
)
def test_argument_list_errors(call, function, text):
    with pytest.raises(TypeError) as caught:
        call()
    assert caught.value.args == (f"{function} {text}",)


def test_get_coefficients_takes_no_arguments():
    with pytest.raises(TypeError):
        rough().get_coefficients(1)


def fit_with_item(o, item):
    o.fit([0.0, item, 1.0], [1.0, 2.0, 0.0])


@pytest.mark.parametrize("inner", NEWTON_FORM_SHARED_USES)
def test_shared_use_inside_the_conversion_of_a_fit_is_refused(inner):
    expect_a_shared_use_inside_a_newton_form_fit_is_refused(
        rough(), fit_with_item, NEWTON, NEWTON_FORM_SHARED_USES[inner])


@pytest.mark.parametrize("form", ["scalar", "list"])
def test_a_fit_inside_the_conversion_of_a_call_is_refused(form):
    expect_a_fit_inside_a_newton_form_call_is_refused(rough, fit_with_item, form)


def test_shared_uses_nest_inside_a_call_conversion():
    expect_shared_uses_nest_inside_a_call(rough())


@pytest.mark.parametrize("count", range(21))
def test_batches_equal_single_queries_bit_for_bit(count):
    expect_batches_are_single_queries(rough(), newton_form_queries(count))


@pytest.mark.parametrize("function", NODE_FUNCTIONS)
@pytest.mark.parametrize("nodes", NODES)
def test_newton_agrees_with_krogh(nodes, function):
    x = NODES[nodes]
    f, _ = NODE_FUNCTIONS[function]
    y = f(x)
    queries = np.linspace(x.min() - 0.25, x.max() + 0.25, 101)
    expected = KroghInterpolator(x, y)(queries)
    interp = newton(x, y)  # NumPy arrays are sequences of floats too
    compare(interp(queries), expected)
    compare([interp(float(q)) for q in queries], expected)
