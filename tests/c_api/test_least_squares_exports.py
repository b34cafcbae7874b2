"""The kestrava_least_squares_* exports: the create that takes any degree, the
fit whose length tests are the model's, the last error after every call, and
values against numpy.polyfit."""
import math

import numpy as np
import pytest

from conftest import GROUPS, doubles, fail_once, hexes, last_error

LEAST_SQUARES = GROUPS["least_squares"]
NULL_HANDLE = LEAST_SQUARES.null_text
SIZE_MAX = 2**64 - 1


fit, ev, ev_many = LEAST_SQUARES.fit, LEAST_SQUARES.eval, LEAST_SQUARES.eval_many


@pytest.fixture
def make(handles):
    return lambda degree: handles(LEAST_SQUARES, degree)


@pytest.mark.parametrize("degree", [0, 1, 7, SIZE_MAX])
def test_create_takes_any_degree_and_empties_the_message(lib, make, degree):
    fail_once(lib)
    assert make(degree)
    assert last_error(lib) == ""


X, Y = [0.0, 1.0, 2.0], [1.0, 3.0, 5.0]


# (degree, handle given, x, x_len, y, y_len, expected text)
@pytest.mark.parametrize("degree, use_handle, x, x_len, y, y_len, text", [
    (1, False, None, 3, None, 3, NULL_HANDLE),
    (1, False, X, 3, Y, 2, NULL_HANDLE),
    (1, True, None, 3, None, 3, "pointer is null"),
    (1, True, None, 3, Y, 3, "pointer is null"),
    (1, True, X, 3, None, 3, "pointer is null"),
    (1, True, None, 0, Y, 0, "pointer is null"),
    (1, True, X, 0, None, 0, "pointer is null"),
    (1, True, None, 3, Y, 2, "pointer is null"),  # pointers before lengths
    (1, True, X, 3, Y, 2, "x and y must have the same length (3 vs 2)"),
    (1, True, X, 0, Y, 3, "x and y must have the same length (0 vs 3)"),
    (1, True, X, 0, Y, 0, "x and y cannot be empty"),
    (5, True, X, 0, Y, 0, "x and y cannot be empty"),  # emptiness before the point count
    (2, True, X[:2], 2, Y[:2], 2, "Need at least 3 points for degree 2 polynomial"),
    (3, True, X, 3, Y, 3, "Need at least 4 points for degree 3 polynomial"),
    (SIZE_MAX, True, X, 3, Y, 3,
     "Need at least 18446744073709551616 points for degree 18446744073709551615 polynomial"),
    (1, True, [2.0, 2.0, 2.0], 3, Y, 3, "Singular matrix near pivot 1"),
])
def test_fit_refusals_in_order_keep_the_previous_model(lib, make, degree, use_handle, x, x_len, y, y_len, text):
    h = make(degree)
    probes = [-1.0, 0.5, 4.0]
    good_x = [0.0, 1.0, 2.0, 3.0, 4.0, 5.0]
    if degree < len(good_x):
        assert fit(lib, h, good_x, [math.cos(v) for v in good_x]) == 0
        before = ev_many(lib, h, probes)
    status = fit(lib, h if use_handle else None, x, y, lengths=(x_len, y_len))
    assert (status, last_error(lib)) == (-1, text)
    if degree < len(good_x):
        assert ev_many(lib, h, probes) == before
    else:
        assert ev(lib, h, 0.0) == (-1, -7.0)


def test_a_successful_fit_empties_the_message_and_replaces_the_model(lib, make):
    h = make(0)
    assert fit(lib, h, [0.0, 1.0], [2.0, 4.0]) == 0
    fail_once(lib)
    assert fit(lib, h, [5.0, 6.0, 7.0], [-1.0, -1.0, -1.0]) == 0
    assert last_error(lib) == ""
    assert ev(lib, h, 100.0) == (0, -1.0)


def test_fit_copies_the_callers_arrays(lib, make):
    h = make(2)
    x, y = doubles([0.0, 1.0, 2.0, 3.0]), doubles([1.0, 0.0, 2.0, 5.0])
    assert lib.kestrava_least_squares_fit(h, x, 4, y, 4) == 0
    before = ev_many(lib, h, [-1.0, 1.5, 9.0])
    for i in range(4):
        x[i], y[i] = 1e9, -1e9
    assert ev_many(lib, h, [-1.0, 1.5, 9.0]) == before


def test_a_line_through_collinear_points_is_exact(lib, make):
    h = make(1)
    fail_once(lib)
    assert fit(lib, h, X, Y) == 0
    assert last_error(lib) == ""
    fail_once(lib)
    assert ev(lib, h, 3.0) == (0, 7.0)
    assert last_error(lib) == ""
    assert ev_many(lib, h, [3.0, -1.0, 0.5]) == (0, [7.0, -1.0, 2.0])


def test_degree_zero_is_the_mean(lib, make):
    h = make(0)
    assert fit(lib, h, [3.0, -1.0, 10.0, 0.0], [1.0, 2.0, 4.0, 5.0]) == 0
    assert ev_many(lib, h, [-1e300, 0.0, 1e300]) == (0, [3.0, 3.0, 3.0])


@pytest.mark.parametrize("degree", [0, 1, 3])
@pytest.mark.parametrize("q", [math.inf, -math.inf, math.nan])
def test_non_finite_queries_give_nan(lib, make, degree, q):
    h = make(degree)
    assert fit(lib, h, [0.0, 1.0, 2.0, 3.0, 4.0], [1.0, -1.0, 2.0, 0.5, 3.0]) == 0
    status, value = ev(lib, h, q)
    assert status == 0 and math.isnan(value)
    status, values = ev_many(lib, h, [q])
    assert status == 0 and math.isnan(values[0])
    assert last_error(lib) == ""


@pytest.mark.parametrize("count", list(range(0, 14)) + [17, 64, 1001])
def test_eval_many_equals_eval_bit_for_bit(lib, make, count):
    rng = np.random.default_rng(count)
    h = make(4)
    x = rng.uniform(-2, 2, 30)
    assert fit(lib, h, x.tolist(), (np.sin(x) + rng.normal(scale=0.1, size=30)).tolist()) == 0
    qs = rng.uniform(-3, 3, count).tolist()
    if count > 5:
        qs[1], qs[3], qs[5] = math.nan, -0.0, 1e150
    status, values = ev_many(lib, h, qs)
    assert status == 0 and last_error(lib) == ""
    assert hexes(values) == hexes(ev(lib, h, q)[1] for q in qs)


@pytest.mark.parametrize("degree", [0, 1, 2, 3, 5])
@pytest.mark.parametrize("seed", range(2))
def test_values_match_numpy_polyfit(lib, make, degree, seed):
    rng = np.random.default_rng(seed)
    n = 40
    x = rng.uniform(-1.5, 1.5, n)
    y = np.exp(x) + rng.normal(scale=0.05, size=n)
    h = make(degree)
    assert fit(lib, h, x.tolist(), y.tolist()) == 0
    q = np.linspace(-2.0, 2.0, 81)
    status, values = ev_many(lib, h, q.tolist())
    assert status == 0
    np.testing.assert_allclose(values, np.polyval(np.polyfit(x, y, degree), q), rtol=1e-9, atol=1e-9)


def test_exactly_degree_plus_one_points_interpolate(lib, make):
    h = make(3)
    x, y = [-1.0, 0.0, 1.0, 2.0], [4.0, -2.0, 0.0, 7.0]
    assert fit(lib, h, x, y) == 0
    status, values = ev_many(lib, h, x)
    assert status == 0
    np.testing.assert_allclose(values, y, rtol=1e-12, atol=1e-12)
