"""The kestrava_linear_* exports: order of checks, messages, values."""
import ctypes
import math

import numpy as np
import pytest

from conftest import GROUPS, doubles, last_error, out_doubles


@pytest.fixture
def handle(handles):
    return handles(GROUPS["linear"])


@pytest.fixture
def fitted(lib, handle):
    assert lib.kestrava_linear_fit(handle, doubles([0, 1, 2]), 3, doubles([0, 10, 20]), 3) == 0
    return handle


X3, Y3 = doubles([3, 1, 2]), doubles([30, 10, 20])


@pytest.mark.parametrize("use_handle, x, x_len, y, y_len, message", [
    (False, None, 3, None, 3, "linear handle is null"),
    (True, None, 0, Y3, 0, "x_ptr and y_ptr must be non-null"),
    (True, X3, 0, None, 0, "x_ptr and y_ptr must be non-null"),
    (True, X3, 0, Y3, 3, "x and y must have the same length"),
    (True, X3, 3, Y3, 2, "x and y must have the same length"),
    (True, X3, 0, Y3, 0, "x and y cannot be empty"),
    (True, doubles([1, 1]), 2, Y3, 2, "x values must be distinct"),
])
def test_fit_refusals_in_order_keep_the_previous_model(lib, fitted, use_handle, x, x_len, y, y_len,
                                                       message):
    status = lib.kestrava_linear_fit(fitted if use_handle else None, x, x_len, y, y_len)
    assert (status, last_error(lib)) == (-1, message)
    out = ctypes.c_double()
    assert lib.kestrava_linear_eval(fitted, 0.5, ctypes.byref(out)) == 0
    assert out.value == 5.0


def test_fit_sorts_unsorted_points(lib, handle):
    assert lib.kestrava_linear_fit(handle, X3, 3, Y3, 3) == 0
    assert last_error(lib) == ""
    out = ctypes.c_double()
    assert lib.kestrava_linear_eval(handle, 1.5, ctypes.byref(out)) == 0
    assert out.value == 15.0


@pytest.mark.parametrize("q, value", [(0.5, 5.0), (-1.0, 0.0), (3.0, 20.0), (2.0, 20.0), (1.0, 10.0)])
def test_eval_interpolates_and_holds_the_ends(lib, fitted, q, value):
    out = ctypes.c_double(-7.0)
    assert lib.kestrava_linear_eval(fitted, q, ctypes.byref(out)) == 0
    assert out.value == value
    assert last_error(lib) == ""


def test_eval_of_nan_is_nan(lib, fitted):
    out = ctypes.c_double()
    assert lib.kestrava_linear_eval(fitted, math.nan, ctypes.byref(out)) == 0
    assert math.isnan(out.value)


def test_eval_many_matches_eval(lib, fitted):
    q = [-1.0, 0.5, 3.0, 1.25, 0.0, 2.0]
    out = out_doubles(len(q))
    assert lib.kestrava_linear_eval_many(fitted, doubles(q), len(q), out) == 0
    single = []
    for v in q:
        o = ctypes.c_double()
        lib.kestrava_linear_eval(fitted, v, ctypes.byref(o))
        single.append(o.value)
    assert [v.hex() for v in out] == [v.hex() for v in single]


def test_values_match_numpy_interp_on_random_data(lib, handle):
    rng = np.random.default_rng(3)
    x = np.sort(rng.uniform(-3, 3, 40))
    y = rng.normal(size=40)
    q = rng.uniform(-4, 4, 1000)
    assert lib.kestrava_linear_fit(handle, doubles(x), 40, doubles(y), 40) == 0
    out = out_doubles(len(q))
    assert lib.kestrava_linear_eval_many(handle, doubles(q), len(q), out) == 0
    np.testing.assert_allclose(np.array(out[:]), np.interp(q, x, y), rtol=1e-12, atol=1e-12)
