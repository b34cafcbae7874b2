"""The kestrava_lagrange_* exports: the y update and point insertion, their
order of checks and the last error after them, values at the stored abscissae,
and values against BarycentricInterpolator. What the Lagrange group shares
with others (its fit's refusals, the copy of the caller's arrays) is in
test_export_conventions.py."""
import math

import numpy as np
import pytest
from scipy.interpolate import BarycentricInterpolator

from conftest import GROUPS, doubles, fail_once, group_fixture, hexes, last_error

LAGRANGE = GROUPS["lagrange"]
NULL_HANDLE, NOT_FITTED = LAGRANGE.null_text, LAGRANGE.not_fitted
fit, ev, ev_many = LAGRANGE.fit, LAGRANGE.eval, LAGRANGE.eval_many
group = group_fixture("lagrange")


PROBES = [-1.0, 0.5, 2.0, 4.0]


# (fit first, handle given, y values or None, y_len, expected text)
@pytest.mark.parametrize("fit_first, use_handle, y, y_len, text", [
    (True, False, None, 0, NULL_HANDLE),
    (True, False, [1.0, 2.0, 3.0], 3, NULL_HANDLE),
    (True, True, None, 0, "y_ptr must be non-null"),
    (True, True, None, 3, "y_ptr must be non-null"),
    (False, True, None, 3, "y_ptr must be non-null"),
    (True, True, [1.0], 0, "y cannot be empty"),
    (False, True, [1.0], 0, "y cannot be empty"),  # the export's own test before the fitted state
    (False, True, [1.0, 2.0, 3.0], 3, NOT_FITTED),
    (True, True, [1.0, 2.0], 2, "New y must have the same length as x"),
    (True, True, [1.0, 2.0, 3.0, 4.0], 4, "New y must have the same length as x"),
])
def test_update_y_refusals_in_order_keep_the_model(lib, handle, fit_first, use_handle, y, y_len, text):
    if fit_first:
        assert fit(lib, handle, [0.0, 1.0, 3.0], [1.0, 2.0, -1.0]) == 0
        before = ev_many(lib, handle, PROBES)
    status = lib.kestrava_lagrange_update_y(handle if use_handle else None,
                                            None if y is None else doubles(y), y_len)
    assert (status, last_error(lib)) == (-1, text)
    if fit_first:
        assert ev_many(lib, handle, PROBES) == before
    else:
        assert ev(lib, handle, 0.5) == (-1, -7.0)


def test_update_y_gives_the_model_of_a_fresh_fit_with_the_new_values(lib, handles, handle):
    x = [0.0, 0.7, 1.9, 3.0, -2.5]
    assert fit(lib, handle, x, [1.0, 2.0, 3.0, 4.0, 5.0]) == 0
    new_y = [-3.0, 0.25, 8.0, 1e-3, 2.0]
    fail_once(lib)
    y = doubles(new_y)
    assert lib.kestrava_lagrange_update_y(handle, y, len(new_y)) == 0
    assert last_error(lib) == ""
    for i in range(len(new_y)):
        y[i] = 1e9  # the update copied the values
    fresh = handles(LAGRANGE)
    assert fit(lib, fresh, x, new_y) == 0
    qs = [-3.0, 0.0, 0.5, 1.9, 2.2, 10.0]
    # Same abscissae, same weights: the same bits as the fresh fit.
    assert hexes(ev_many(lib, handle, qs)[1]) == hexes(ev_many(lib, fresh, qs)[1])
    assert ev(lib, handle, 0.7) == (0, 0.25)


@pytest.mark.parametrize("fit_first, use_handle, x_new, text", [
    (True, False, 5.0, NULL_HANDLE),
    (False, False, 5.0, NULL_HANDLE),
    (False, True, 5.0, NOT_FITTED),
    (True, True, 1.0, "x_new 1 already exists"),
    (True, True, 0.0, "x_new 0 already exists"),
    (True, True, -0.0, "x_new -0 already exists"),
    (True, True, 0.9999999999999999, "x_new 0.9999999999999999 already exists"),  # within 2^-52
    (True, True, 1e-17, "x_new 0.00000000000000001 already exists"),
])
def test_add_point_refusals_keep_the_model(lib, handle, fit_first, use_handle, x_new, text):
    if fit_first:
        assert fit(lib, handle, [0.0, 1.0], [0.0, 1.0]) == 0
        before = ev_many(lib, handle, PROBES)
    status = lib.kestrava_lagrange_add_point(handle if use_handle else None, x_new, 4.0)
    assert (status, last_error(lib)) == (-1, text)
    if fit_first:
        assert ev_many(lib, handle, PROBES) == before
        # Still the two-point line: a third point would bend it.
        status, value = ev(lib, handle, 10.0)
        assert status == 0 and value == pytest.approx(10.0, rel=1e-14)


def test_add_point_makes_the_parabola_through_three_points(lib, handle):
    assert fit(lib, handle, [0.0, 1.0], [0.0, 1.0]) == 0
    fail_once(lib)
    assert lib.kestrava_lagrange_add_point(handle, 2.0, 4.0) == 0
    assert last_error(lib) == ""
    assert ev(lib, handle, 2.0) == (0, 4.0)  # exact hit on the new point
    assert ev_many(lib, handle, [2.0]) == (0, [4.0])
    status, value = ev(lib, handle, 3.0)
    assert status == 0 and value == pytest.approx(9.0, rel=1e-15)
    status, values = ev_many(lib, handle, [-1.5, 0.5, 3.0])
    np.testing.assert_allclose(values, [2.25, 0.25, 9.0], rtol=1e-14)


def test_a_spacing_of_one_ulp_is_not_a_repeat(lib, handle):
    assert fit(lib, handle, [0.0, 1.0], [0.0, 1.0]) == 0
    x_new = math.nextafter(1.0, 2.0)  # exactly 2.220446049250313e-16 away
    assert lib.kestrava_lagrange_add_point(handle, x_new, 5.0) == 0
    assert ev(lib, handle, x_new) == (0, 5.0)


def test_points_added_one_by_one_match_barycentric_interpolator(lib, handle):
    rng = np.random.default_rng(3)
    x = rng.permutation(np.cos((2 * np.arange(9) + 1) * np.pi / 18))
    y = rng.normal(size=9)
    assert fit(lib, handle, x[:2].tolist(), y[:2].tolist()) == 0
    for xi, yi in zip(x[2:], y[2:]):
        assert lib.kestrava_lagrange_add_point(handle, float(xi), float(yi)) == 0
    q = np.concatenate([rng.uniform(-1.2, 1.2, 101), x])
    status, values = ev_many(lib, handle, q.tolist())
    assert status == 0
    np.testing.assert_allclose(values, BarycentricInterpolator(x, y)(q), rtol=1e-11, atol=1e-12)


@pytest.mark.parametrize("x_new, y_new", [(math.nan, 1.0), (2.0, math.inf), (2.0, math.nan)])
def test_add_point_passes_non_finite_values_on(lib, handle, x_new, y_new):
    assert fit(lib, handle, [0.0, 1.0], [0.0, 1.0]) == 0
    assert lib.kestrava_lagrange_add_point(handle, x_new, y_new) == 0
    assert last_error(lib) == ""
    status, value = ev(lib, handle, 0.5)
    assert status == 0 and not math.isfinite(value)


@pytest.mark.parametrize("x, y", [
    ([0.0, 1.0, 3.0], [1.0, 2.0, -1.0]),
    ([3.0, -1.0, 0.5, 2.0], [4.0, -0.5, 0.0, 1e300]),
    ([-0.0], [7.0]),
])
def test_eval_at_a_stored_abscissa_returns_its_y_exactly(lib, handle, x, y):
    assert fit(lib, handle, x, y) == 0
    for xi, yi in zip(x, y):
        assert ev(lib, handle, xi) == (0, yi)
    assert ev_many(lib, handle, x) == (0, y)


def test_repeated_abscissae_are_accepted(lib, handle):
    fail_once(lib)
    assert fit(lib, handle, [0.0, 1.0, 1.0], [5.0, 6.0, 7.0]) == 0
    assert last_error(lib) == ""
    assert ev(lib, handle, 0.0) == (0, 5.0)
    assert ev(lib, handle, 1.0) == (0, 6.0)  # the first stored point wins
    status, value = ev(lib, handle, 0.5)
    assert status == 0 and math.isnan(value)


def test_a_single_point_is_a_constant(lib, handle):
    assert fit(lib, handle, [2.0], [3.5]) == 0
    status, values = ev_many(lib, handle, [-1e300, 2.0, 7.0])
    assert status == 0 and values[1] == 3.5
    np.testing.assert_allclose(values, 3.5, rtol=1e-15)
    status, value = ev(lib, handle, math.inf)
    assert status == 0 and math.isnan(value)


@pytest.mark.parametrize("count", list(range(0, 12)) + [63, 64, 1001])
def test_eval_many_equals_eval_bit_for_bit(lib, handle, count):
    rng = np.random.default_rng(count)
    x = rng.uniform(-2, 2, 11)
    assert fit(lib, handle, x.tolist(), rng.normal(size=11).tolist()) == 0
    qs = rng.uniform(-3, 3, count).tolist()
    if count > 6:
        qs[1], qs[4], qs[5], qs[6] = math.nan, float(x[3]), math.inf, float(x[0])
    status, values = ev_many(lib, handle, qs)
    assert status == 0 and last_error(lib) == ""
    assert hexes(values) == hexes(ev(lib, handle, q)[1] for q in qs)


@pytest.mark.parametrize("seed", range(3))
def test_values_match_barycentric_interpolator(lib, handle, seed):
    rng = np.random.default_rng(seed)
    n = 12
    x = rng.permutation(np.cos((2 * np.arange(n) + 1) * np.pi / (2 * n)))
    y = rng.normal(size=n)
    assert fit(lib, handle, x.tolist(), y.tolist()) == 0
    q = np.concatenate([rng.uniform(-1, 1, 200), rng.uniform(-1.5, 1.5, 50)])
    status, values = ev_many(lib, handle, q.tolist())
    assert status == 0
    np.testing.assert_allclose(values, BarycentricInterpolator(x, y)(q), rtol=1e-10, atol=1e-10)
