"""The kestrava_quadratic_* exports: order of checks, messages, the last error
after every call, batch against single evaluation, and values against
numpy.polyfit."""
import math

import numpy as np
import pytest

from conftest import GROUPS, doubles, fail_once, group_fixture, hexes, last_error

INCREASING = "x values must be strictly increasing"
QUADRATIC = GROUPS["quadratic"]
X, Y = QUADRATIC.data
group = group_fixture("quadratic")


# (handle given, x, x_len, y, y_len, expected): "null", "ptr", "len" and "count"
# stand for the group's own texts; None arrays are null pointers.
FIT_REFUSALS = [
    (False, None, 3, None, 3, "null"),
    (False, X, 4, Y, 3, "null"),
    (True, None, 0, Y, 0, "ptr"),
    (True, X, 0, None, 0, "ptr"),
    (True, None, 4, Y, 3, "ptr"),  # pointers before lengths
    (True, X, 3, Y, 4, "len"),  # lengths before the count
    (True, X, 4, Y, 3, "len"),
    (True, X, 0, Y, 4, "len"),
    (True, X, 0, Y, 0, "count"),  # no emptiness test of its own
    (True, X, 1, Y, 1, "count"),
    (True, [0.0, 2.0, 1.0], 3, Y, 3, INCREASING),
    (True, [0.0, 1.0, 1.0, 2.0], 4, Y, 4, INCREASING),
    (True, [3.0, 2.0, 1.0, 0.0], 4, Y, 4, INCREASING),
]


@pytest.mark.parametrize("use_handle, x, x_len, y, y_len, which", FIT_REFUSALS)
def test_fit_refusals_in_order_keep_the_previous_model(lib, group, fitted, use_handle, x, x_len, y,
                                                       y_len, which):
    before = group.eval_many(lib, fitted, [-1.0, 0.5, 3.0, 9.0])
    text = {"null": group.null_text, "ptr": group.fit_pointers_text, "len": group.fit_length_text,
            "count": group.count_text}.get(which, which)
    status = group.fit(lib, fitted if use_handle else None, x, y, lengths=(x_len, y_len))
    assert (status, last_error(lib)) == (-1, text)
    assert group.eval_many(lib, fitted, [-1.0, 0.5, 3.0, 9.0]) == before


@pytest.mark.parametrize("n, status", [(2, -1), (3, 0)])
def test_minimum_number_of_points(lib, handles, n, status):
    h = handles(QUADRATIC)
    fail_once(lib)
    assert QUADRATIC.fit(lib, h, X[:n], Y[:n]) == status
    assert last_error(lib) == ("" if status == 0 else QUADRATIC.count_text)


def test_a_successful_fit_empties_the_message_and_replaces_the_model(lib, group, fitted):
    fail_once(lib)
    assert group.fit(lib, fitted, [10.0, 11.0, 12.0], [5.0, 5.0, 5.0]) == 0
    assert last_error(lib) == ""
    status, value = group.eval(lib, fitted, 11.5)
    assert status == 0 and value == pytest.approx(5.0, abs=1e-12)


def test_fit_copies_the_callers_arrays(lib, group, handle):
    x, y = doubles(X), doubles(Y)
    assert group.fn(lib, "fit")(handle, x, 4, y, 4) == 0
    before = group.eval_many(lib, handle, [0.5, 1.5, 3.0])
    for i in range(4):
        x[i], y[i] = 1e9 + i, -1e9
    assert group.eval_many(lib, handle, [0.5, 1.5, 3.0]) == before


# (x, y, query, value): values that hold exactly, extrapolation included.
EXACT = [
    ([0, 1, 2], [0, 1, 4], 3.0, 9.0),
    ([0, 1, 2], [0, 1, 4], -2.0, 4.0),
    ([0, 1, 2, 3], [0, 1, 4, 9], 2.0, 4.0),
]


@pytest.mark.parametrize("x, y, q, value", EXACT)
def test_exact_values_single_and_batch(lib, handles, x, y, q, value):
    h = handles(QUADRATIC)
    assert QUADRATIC.fit(lib, h, x, y) == 0
    fail_once(lib)
    assert QUADRATIC.eval(lib, h, q) == (0, value)
    assert last_error(lib) == ""
    fail_once(lib)
    assert QUADRATIC.eval_many(lib, h, [q]) == (0, [value])
    assert last_error(lib) == ""


# Knots 0..4 with arbitrary values: the window whose middle knot is the largest
# knot at or below the query, clamped to the first and last window.
@pytest.mark.parametrize("q, window", [
    (2.0, 1), (1.999, 0), (3.5, 2), (100.0, 2), (-100.0, 0), (0.3, 0), (2.5, 1), (3.0, 2),
])
@pytest.mark.parametrize("shift", [0.0, 1e-3], ids=["uniform", "nonuniform"])
def test_quadratic_window_of_a_query_matches_polyfit(lib, handles, q, window, shift):
    x = np.arange(5.0) + np.array([0, 0, 0, 0, shift])  # the shift takes the binary search
    y = np.array([1.0, -2.0, 0.5, 3.0, -1.0])
    ref = np.polyval(np.polyfit(x[window:window + 3], y[window:window + 3], 2), q)
    h = handles(QUADRATIC)
    assert QUADRATIC.fit(lib, h, x.tolist(), y.tolist()) == 0
    status, value = QUADRATIC.eval(lib, h, q)
    assert status == 0 and value == pytest.approx(ref, rel=1e-9, abs=1e-9)
    status, values = QUADRATIC.eval_many(lib, h, [q])
    assert status == 0 and values[0] == pytest.approx(ref, rel=1e-9, abs=1e-9)


def test_quadratic_falls_back_to_a_line_on_tightly_spaced_windows(lib, handles):
    h = handles(QUADRATIC)
    assert QUADRATIC.fit(lib, h, [0.0, 1e-5, 2e-5], [0.0, 1.0, 5.0]) == 0
    status, value = QUADRATIC.eval(lib, h, 2e-5)
    assert status == 0 and value == pytest.approx(2.0, rel=1e-12)  # not the third point's 5


@pytest.mark.parametrize("x", [[0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 2.5, 3.0]], ids=["uniform", "nonuniform"])
def test_nan_query_gives_nan(lib, group, handle, x):
    assert group.fit(lib, handle, x, [1.0, 2.0, 0.0, 4.0]) == 0
    status, value = group.eval(lib, handle, math.nan)
    assert status == 0 and math.isnan(value)
    status, values = group.eval_many(lib, handle, [1.5, math.nan, 0.5])
    assert status == 0 and math.isnan(values[1])
    assert hexes([values[0], values[2]]) == hexes([group.eval(lib, handle, 1.5)[1],
                                                  group.eval(lib, handle, 0.5)[1]])


@pytest.mark.parametrize("uniform", [False, True], ids=["nonuniform", "uniform"])
@pytest.mark.parametrize("count", [0, 1, 2, 7, 64, 1001])
def test_unsorted_batch_equals_single_bit_for_bit(lib, group, handle, uniform, count):
    rng = np.random.default_rng(count)
    n = 11
    x = np.linspace(-2.0, 3.0, n) if uniform else np.sort(rng.uniform(-2, 3, n))
    assert group.fit(lib, handle, x.tolist(), rng.normal(size=n).tolist()) == 0
    qs = np.concatenate([x[1:-1], rng.uniform(-4, 5, count)])
    qs = rng.permutation(qs).tolist()
    qs[:2] = [max(qs[:2]), min(qs[:2])]  # certainly unsorted
    status, values = group.eval_many(lib, handle, qs)
    assert status == 0 and last_error(lib) == ""
    assert hexes(values) == hexes(group.eval(lib, handle, q)[1] for q in qs)


@pytest.mark.parametrize("seed", range(3))
def test_sorted_batch_off_the_knots_equals_single_on_a_nonuniform_grid(lib, group, handle, seed):
    rng = np.random.default_rng(seed)
    x = np.sort(rng.uniform(0, 10, 9))
    assert group.fit(lib, handle, x.tolist(), rng.normal(size=9).tolist()) == 0
    qs = np.sort(rng.uniform(-2, 12, 300))
    qs = qs[~np.isin(qs, x)].tolist()
    status, values = group.eval_many(lib, handle, qs)
    assert status == 0
    assert hexes(values) == hexes(group.eval(lib, handle, q)[1] for q in qs)


@pytest.mark.parametrize("seed", range(3))
def test_quadratic_reproduces_a_parabola_everywhere(lib, handles, seed):
    rng = np.random.default_rng(seed)
    x = np.sort(rng.uniform(-3, 3, 12))
    coef = rng.normal(size=3)
    h = handles(QUADRATIC)
    assert QUADRATIC.fit(lib, h, x.tolist(), np.polyval(coef, x).tolist()) == 0
    q = rng.uniform(-5, 5, 100)
    status, values = QUADRATIC.eval_many(lib, h, q.tolist())
    assert status == 0
    np.testing.assert_allclose(values, np.polyval(coef, q), rtol=1e-8, atol=1e-8)
