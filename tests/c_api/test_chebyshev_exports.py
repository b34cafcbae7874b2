"""The kestrava_chebyshev_* exports: the refusing create, the range of eval and
eval_many, the batch without a shortcut for n = 0, and values against numpy's
Chebyshev interpolation. Its null-pointer refusals, with out_value tested
first, its fit's refusals and the copy of the caller's values are in
test_export_conventions.py."""
import math
import os
import subprocess
import sys

import numpy as np
import pytest
from numpy.polynomial import Chebyshev

from conftest import GROUPS, doubles, fail_once, hexes, last_error, out_doubles

CHEBYSHEV = GROUPS["chebyshev-clenshaw"]  # the direct method is the same group with another create argument
NOT_FITTED = CHEBYSHEV.not_fitted
METHODS = [pytest.param(True, id="clenshaw"), pytest.param(False, id="direct")]


def nodes(n, a, b):
    """The model's nodes, descending, as the header documents them."""
    k = np.arange(n)
    return (a + b) / 2 + (b - a) / 2 * np.cos((2 * k + 1) * np.pi / (2 * n))


# The largest count whose node array can be sized: 8-byte doubles within the
# largest object of a 64-bit address space.
MAX_NODES = (2**63 - 1) // 8
TOO_MANY = f"n_points must be at most {MAX_NODES}"

fit, ev, ev_many = CHEBYSHEV.fit, CHEBYSHEV.eval, CHEBYSHEV.eval_many  # the fit takes the y values only


@pytest.fixture
def make(handles):
    return lambda n=5, a=-1.0, b=1.0, clenshaw=True: handles(CHEBYSHEV, n, a, b, clenshaw)


@pytest.mark.parametrize("n, a, b, text", [
    (0, 1.0, 0.0, "n_points must be positive"),  # the count first
    (0, -1.0, 1.0, "n_points must be positive"),
    (3, 1.0, 1.0, "x_min must be less than x_max"),
    (3, 2.0, -2.0, "x_min must be less than x_max"),
    (1, -math.inf, -math.inf, "x_min must be less than x_max"),
    (2**62, 1.0, 0.0, "x_min must be less than x_max"),  # the bounds before the size
    # A node array whose byte count exceeds the largest object is a refusal.
    (MAX_NODES + 1, -1.0, 1.0, TOO_MANY),
    (2**62, -1.0, 1.0, TOO_MANY),
    (2**64 - 1, -1.0, 1.0, TOO_MANY),
])
@pytest.mark.parametrize("clenshaw", METHODS)
def test_create_refusals_return_null_with_the_reason(lib, n, a, b, text, clenshaw):
    fail_once(lib)
    assert not lib.kestrava_chebyshev_create(n, a, b, clenshaw)
    assert last_error(lib) == text


@pytest.mark.skipif(bool(os.environ.get("KESTRAVA_SANITIZED")),
                    reason="the address sanitizer ends the process where an allocation fails")
def test_a_node_array_that_can_be_sized_but_not_had_ends_the_process(lib):
    # Memory exhaustion, not a refusal: the process ends after a message.
    script = (
        "import ctypes, sys\n"
        "lib = ctypes.CDLL(sys.argv[1])\n"
        "create = lib.kestrava_chebyshev_create\n"
        "create.argtypes = [ctypes.c_size_t, ctypes.c_double, ctypes.c_double, ctypes.c_bool]\n"
        "create.restype = ctypes.c_void_p\n"
        f"print(create({MAX_NODES}, -1.0, 1.0, True))\n"
    )
    proc = subprocess.run([sys.executable, "-c", script, lib._name], capture_output=True, text=True)
    assert proc.returncode != 0 and proc.stdout == ""
    assert proc.stderr == "kestrava: out of memory, aborting\n"


@pytest.mark.parametrize("a, b", [(math.nan, 1.0), (0.0, math.nan)])
def test_a_nan_bound_is_accepted(lib, make, a, b):
    fail_once(lib)
    make(3, a, b)
    assert last_error(lib) == ""


# (fitted, query, expected text)
@pytest.mark.parametrize("fitted, q, text", [
    (False, 5.0, NOT_FITTED),  # the fitted state before the range
    (True, 1.5, "x value 1.5000 is outside interpolation range [-1.0000, 1.0000]"),
    (True, -1.00001, "x value -1.0000 is outside interpolation range [-1.0000, 1.0000]"),
    (True, math.inf, "x value inf is outside interpolation range [-1.0000, 1.0000]"),
    (True, -math.inf, "x value -inf is outside interpolation range [-1.0000, 1.0000]"),
])
@pytest.mark.parametrize("clenshaw", METHODS)
def test_eval_range_refusals_leave_the_output_alone(lib, make, fitted, q, text, clenshaw):
    h = make(4, -1.0, 1.0, clenshaw)
    if fitted:
        assert fit(lib, h, [1.0, 2.0, 3.0, 4.0]) == 0
    assert ev(lib, h, q) == (-1, -7.0)
    assert last_error(lib) == text


def test_range_text_of_another_interval(lib, make):
    h = make(3, 0.5, 2.25)
    assert fit(lib, h, [1.0, 1.0, 1.0]) == 0
    assert ev(lib, h, 0.25) == (-1, -7.0)
    assert last_error(lib) == "x value 0.2500 is outside interpolation range [0.5000, 2.2500]"
    assert ev_many(lib, h, [1.0, 3.0])[0] == -1
    assert last_error(lib) == "x value 3.0000 is outside interpolation range [0.5000, 2.2500]"


@pytest.mark.parametrize("clenshaw", METHODS)
def test_eval_many_of_nothing_fails_unfitted(lib, make, clenshaw):
    h = make(3, -1.0, 1.0, clenshaw)
    fail_once(lib)
    out = out_doubles(2)
    status = lib.kestrava_chebyshev_eval_many(h, doubles([0.5, -0.5]), 0, out)
    assert (status, last_error(lib)) == (-1, NOT_FITTED)  # no shortcut for n = 0
    assert list(out) == [-7.0, -7.0]


@pytest.mark.parametrize("clenshaw", METHODS)
def test_one_node_is_a_constant_on_the_whole_interval(lib, make, clenshaw):
    h = make(1, -1.0, 1.0, clenshaw)
    assert fit(lib, h, [5.0]) == 0
    qs = [-1.0, -0.3, 0.0, 0.7, 1.0]
    for q in qs:
        assert ev(lib, h, q) == (0, 5.0)
    assert ev_many(lib, h, qs) == (0, [5.0] * 5)


@pytest.mark.parametrize("clenshaw", METHODS)
def test_values_are_taken_in_descending_node_order(lib, make, clenshaw):
    # f(x) = x on [0, 10]: values given in ascending order would give 10 - x.
    h = make(5, 0.0, 10.0, clenshaw)
    assert fit(lib, h, nodes(5, 0.0, 10.0).tolist()) == 0
    qs = [0.0, 2.5, 9.0, 10.0]
    status, values = ev_many(lib, h, qs)
    assert status == 0
    np.testing.assert_allclose(values, qs, atol=1e-13)
    assert ev(lib, h, 2.5)[1] == pytest.approx(2.5, abs=1e-13)


@pytest.mark.parametrize("n, a, b", [(1, -1.0, 1.0), (2, 0.0, 1.0), (7, -3.0, 5.0), (16, -1.0, 1.0),
                                     (33, 10.0, 12.0)])
@pytest.mark.parametrize("clenshaw", METHODS)
def test_values_match_numpy_chebyshev_interpolation(lib, make, n, a, b, clenshaw):
    f = lambda x: np.exp(np.sin(x - a)) * np.cos(0.7 * x)  # noqa: E731
    h = make(n, a, b, clenshaw)
    assert fit(lib, h, f(nodes(n, a, b)).tolist()) == 0
    q = np.concatenate([np.linspace(a, b, 157), [a, b]])
    status, values = ev_many(lib, h, q.tolist())
    assert status == 0 and last_error(lib) == ""
    expected = Chebyshev.interpolate(f, n - 1, domain=[a, b])(q)
    np.testing.assert_allclose(values, expected, rtol=1e-12, atol=1e-12)
    singles = [ev(lib, h, float(x))[1] for x in q]
    np.testing.assert_allclose(singles, expected, rtol=1e-12, atol=1e-12)


@pytest.mark.parametrize("count", [0, 1, 3, 4, 5, 31, 32, 33, 61, 100])
def test_direct_batch_equals_eval_bit_for_bit(lib, make, count):
    h = make(9, -2.0, 3.0, False)
    rng = np.random.default_rng(count)
    assert fit(lib, h, rng.normal(size=9).tolist()) == 0
    qs = rng.uniform(-2.0, 3.0, count).tolist()
    if count > 3:
        qs[0], qs[1], qs[2] = -2.0, 3.0, math.nan
    status, values = ev_many(lib, h, qs)
    assert status == 0
    assert hexes(values) == hexes(ev(lib, h, q)[1] for q in qs)


def test_direct_batch_keeps_the_values_before_the_first_query_outside(lib, make):
    h = make(4, -1.0, 1.0, False)
    assert fit(lib, h, [1.0, -2.0, 0.5, 3.0]) == 0
    qs = [0.25, -0.75, 1.5, 0.0]
    status, values = ev_many(lib, h, qs)
    assert (status, last_error(lib)) == (-1, "x value 1.5000 is outside interpolation range [-1.0000, 1.0000]")
    assert values[:2] == [ev(lib, h, q)[1] for q in qs[:2]]
    assert values[2:] == [-7.0, -7.0]


@pytest.mark.parametrize("count, bad", [(4, 0), (4, 3), (32, 31), (1, 0)])
def test_clenshaw_batch_writes_nothing_of_a_block_with_a_query_outside(lib, make, count, bad):
    h = make(4, -1.0, 1.0, True)
    assert fit(lib, h, [1.0, -2.0, 0.5, 3.0]) == 0
    qs = np.linspace(-0.9, 0.9, count).tolist()
    qs[bad] = -2.0
    status, values = ev_many(lib, h, qs)
    assert (status, last_error(lib)) == (-1, "x value -2.0000 is outside interpolation range [-1.0000, 1.0000]")
    assert values == [-7.0] * count


def test_nan_query_is_not_outside(lib, make):
    h = make(3, -1.0, 1.0, True)
    assert fit(lib, h, [1.0, 2.0, 3.0]) == 0
    status, value = ev(lib, h, math.nan)
    assert status == 0 and math.isnan(value) and last_error(lib) == ""


def test_clenshaw_and_direct_agree(lib, make):
    ys = np.cos(3 * nodes(20, -1.0, 4.0)).tolist()
    c, d = make(20, -1.0, 4.0, True), make(20, -1.0, 4.0, False)
    assert fit(lib, c, ys) == 0 and fit(lib, d, ys) == 0
    q = np.linspace(-1.0, 4.0, 301).tolist()
    np.testing.assert_allclose(ev_many(lib, c, q)[1], ev_many(lib, d, q)[1], rtol=1e-12, atol=1e-12)
