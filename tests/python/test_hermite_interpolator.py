"""HermiteInterpolator: fit, get_coefficients, call, repr."""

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

HERMITE = kestrava.HermiteInterpolator


def hermite(x, y, dy):
    interp = kestrava.HermiteInterpolator()
    interp.fit(x, y, dy)
    return interp


# A small fitted model; the data are not exactly representable sums, so every
# bit of a result depends on the rounding of each step.
def rough():
    return hermite([0.0, 0.6, 1.3, 2.0], [0.1, 1.0 / 7.0, -math.e, 0.9], [1.0, -0.3, 0.25, math.pi])


@pytest.mark.parametrize(
    "make, expected",
    [
        (kestrava.HermiteInterpolator, "HermiteInterpolator(not fitted)"),
        (lambda: hermite([0, 1], [0, 1], [0, 0]), "HermiteInterpolator(fitted with 2 points and derivatives)"),
        (lambda: hermite([2], [5], [3]), "HermiteInterpolator(fitted with 1 points and derivatives)"),
    ],
)
def test_repr(make, expected):
    assert repr(make()) == expected


@pytest.mark.parametrize(
    "make, coefficients, queries",
    [
        (lambda: hermite([0, 1], [0, 1], [0, 0]), [0.0, 0.0, 1.0, -2.0], {0.5: 0.5, 2: -4.0}),
        (lambda: hermite([2], [5], [3]), [5.0, 3.0], {4: 11.0, 2: 5.0}),
    ],
)
def test_coefficients_and_values(make, coefficients, queries):
    interp = make()
    assert hexes(interp.get_coefficients()) == hexes(coefficients)
    for q, expected in queries.items():
        assert same_value(interp(q), expected), q


def test_hermite_slopes_at_the_nodes_are_the_given_derivatives():
    interp = hermite([0, 1], [0, 1], [0, 0])  # 3x^2 - 2x^3
    h = 1e-6
    for node in (0.0, 1.0):
        slope = (interp(node + h) - interp(node - h)) / (2 * h)
        assert abs(slope) < 1e-9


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


def test_hermite_fit_of_one_point_is_a_line():
    interp = hermite([2.0], [5.0], [3.0])
    assert interp([0.0, 4.0]) == [-1.0, 11.0]


X3 = [0.0, 1.0, 2.0]
MISMATCH = "x and y/dy must have the same length"
FIT_REFUSALS = [
    ((X3, X3, [0.0, 1.0]), ValueError, MISMATCH + " (3 vs 2)"),
    ((X3, X3 + [3.0], [0.0, 1.0]), ValueError, MISMATCH + " (3 vs 4)"),
    ((X3, [0.0, 1.0], X3), ValueError, MISMATCH + " (3 vs 2)"),
    (([], [], []), ValueError, "x, y, and dy cannot be empty"),
    (([0.0], [1.0], {2.0}), TypeError, "argument 'dy': 'set' object cannot be cast as 'Sequence'"),
]


@pytest.mark.parametrize("arguments, error, text", FIT_REFUSALS)
@pytest.mark.parametrize("state", ["fitted", "unfitted"])
def test_fit_refusals_leave_the_previous_model(arguments, error, text, state):
    interp = rough() if state == "fitted" else HERMITE()
    expect_refusal_keeps(interp, lambda o: o.fit(*arguments), error, text, [0.25, 3.0])
    if state == "fitted":
        reference = rough()
        assert hexes(interp.get_coefficients()) == hexes(reference.get_coefficients())
        assert interp([0.25, 3.0]) == reference([0.25, 3.0])


class Recorded:
    """A number that records that it was converted."""

    def __init__(self, log, value=1.0):
        self.log = log
        self.value = value

    def __float__(self):
        self.log.append(self.value)
        return self.value


def test_a_failed_conversion_ends_the_fit_before_later_arguments():
    log = []
    interp = kestrava.HermiteInterpolator()
    with pytest.raises(TypeError) as caught:
        interp.fit([0.0, 1.0], [Recorded(log), "a"], [Recorded(log, 2.0)])
    assert str(caught.value).startswith("argument 'y': ")
    assert log == [1.0]  # x, then y up to its bad item; dy never


@pytest.mark.parametrize(
    "call, function, text",
    [
        (lambda: HERMITE().fit(), "HermiteInterpolator.fit()",
         "missing 3 required positional arguments: 'x', 'y', and 'dy'"),
        (lambda: HERMITE().fit([0.0], [1.0]), "HermiteInterpolator.fit()",
         "missing 1 required positional argument: 'dy'"),
        (lambda: HERMITE().fit([0.0], [1.0], d=[2.0]), "HermiteInterpolator.fit()",
         "got an unexpected keyword argument 'd'"),
        (lambda: HERMITE(x=1), "HermiteInterpolator.__new__()", "got an unexpected keyword argument 'x'"),
    ],
)
def test_argument_list_errors(call, function, text):
    with pytest.raises(TypeError) as caught:
        call()
    assert caught.value.args == (f"{function} {text}",)


def test_get_coefficients_takes_no_arguments():
    with pytest.raises(TypeError):
        rough().get_coefficients(1)


def test_keywords_are_served_like_positions():
    by_keyword = kestrava.HermiteInterpolator()
    by_keyword.fit(dy=[1.0, 0.0], y=[0.0, 2.0], x=[0.0, 1.0])
    assert by_keyword.get_coefficients() == hermite([0.0, 1.0], [0.0, 2.0], [1.0, 0.0]).get_coefficients()
    assert by_keyword(x=0.5) == by_keyword(0.5)


def fit_with_item(o, item):
    o.fit([0.0, 1.0], [1.0, 2.0], [0.0, item])


@pytest.mark.parametrize("inner", NEWTON_FORM_SHARED_USES)
def test_shared_use_inside_the_conversion_of_a_fit_is_refused(inner):
    expect_a_shared_use_inside_a_newton_form_fit_is_refused(
        rough(), fit_with_item, HERMITE, NEWTON_FORM_SHARED_USES[inner])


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
def test_hermite_agrees_with_krogh(nodes, function):
    x = NODES[nodes][:5]
    f, df = NODE_FUNCTIONS[function]
    y, dy = f(x), df(x)
    # Krogh takes derivative data as repeated abscissae: value, then slope.
    expected_model = KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())
    queries = np.linspace(x.min() - 0.25, x.max() + 0.25, 101)
    expected = expected_model(queries)
    interp = hermite(x.tolist(), y.tolist(), dy.tolist())
    assert len(interp.get_coefficients()) == 2 * len(x)
    compare(interp(queries), expected)
