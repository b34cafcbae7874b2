"""The kestrava_least_squares_* exports: the create that takes any degree, the
last error after every call, and values against numpy.polyfit. What the group
shares with others (its fit's refusals, whose length tests are the model's,
the copy of the caller's arrays) is in test_export_conventions.py."""
import math

import numpy as np
import pytest

from conftest import GROUPS, SIZE_MAX, fail_once, hexes, last_error

LEAST_SQUARES = GROUPS["least_squares"]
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
