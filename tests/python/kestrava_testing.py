"""Helpers and fixtures shared by the Python-face tests.

A module of its own rather than a conftest.py: the C-face tests beside this
folder import their conftest by name.
"""

import math
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import kestrava

NOT_FITTED = "Interpolator not fitted. Call fit(x, y) first."
HERMITE_NOT_FITTED = "Interpolator not fitted. Call fit(x, y, dy) first."
CHEBYSHEV_NOT_FITTED = "Interpolator not fitted. Call fit(y) first."
# Why an array of one or more dimensions is no float, on every NumPy.
ARRAY_IS_NO_FLOAT = "only 0-dimensional arrays can be converted to Python scalars"


def hexes(values):
    """The bit patterns of doubles as hex texts, for comparisons that must be
    exact: signed zeros, and the signs and payloads of NaNs, included."""
    return [f"{b:016x}" for b in np.array(list(values), dtype=np.float64).view(np.uint64).tolist()]


def same_value(value, expected):
    """`value` has the bits of `expected`; an expected NaN stands for any NaN,
    since a NaN that the arithmetic makes carries the processor's sign and
    payload (a NaN passed through keeps its own: compare those with hexes)."""
    return math.isnan(value) if math.isnan(expected) else hexes([value]) == hexes([expected])


def expect_refusal_keeps(interp, call, error, text, queries):
    """call(interp) raises exactly `error`, with args (text,) unless text is
    None, and leaves the object as it was: its repr, and the bits of its values
    at `queries` when it is fitted; an unfitted one still refuses a call."""
    fitted = "not fitted" not in repr(interp)
    before = repr(interp), hexes(interp(queries)) if fitted else None
    with pytest.raises(error) as caught:
        call(interp)
    assert type(caught.value) is error
    if text is not None:
        assert caught.value.args == (text,)
    assert (repr(interp), hexes(interp(queries)) if fitted else None) == before
    if not fitted:
        with pytest.raises(ValueError):
            interp(0.5)


class Unfitted:
    """One class as a fresh object, its not-fitted text, and its operations
    besides the call that need a fit (name: call)."""

    def __init__(self, make, text, **needs_fit):
        self.make = make
        self.text = text
        self.needs_fit = needs_fit


UNFITTED = {
    "linear": Unfitted(kestrava.LinearInterpolator, NOT_FITTED,
                       update_y=lambda o: o.update_y([1.0]), add_point=lambda o: o.add_point(1.0, 2.0)),
    "newton": Unfitted(kestrava.NewtonInterpolator, NOT_FITTED, get_coefficients=lambda o: o.get_coefficients()),
    "hermite": Unfitted(kestrava.HermiteInterpolator, HERMITE_NOT_FITTED,
                        get_coefficients=lambda o: o.get_coefficients()),
    "lagrange": Unfitted(kestrava.LagrangeInterpolator, NOT_FITTED,
                         update_y=lambda o: o.update_y([1, 2, 3]), add_point=lambda o: o.add_point(0.5, 1)),
    "chebyshev": Unfitted(kestrava.ChebyshevInterpolator, CHEBYSHEV_NOT_FITTED),
    "quadratic": Unfitted(kestrava.QuadraticInterpolator, NOT_FITTED),
    "cubic_spline": Unfitted(kestrava.CubicSplineInterpolator, NOT_FITTED, num_segments=lambda o: o.num_segments()),
    "least_squares": Unfitted(lambda: kestrava.LeastSquaresInterpolator(3), NOT_FITTED,
                              get_coefficients=lambda o: o.get_coefficients(), r_squared=lambda o: o.r_squared()),
    "rbf": Unfitted(lambda: kestrava.RBFInterpolator("multiquadric"), NOT_FITTED),
}

# Every form of the call's argument, each of which an unfitted object refuses
# with its not-fitted text (an argument that is no accepted form is another
# error).
CALL_FORMS = {
    "float": 0.5,
    "int": 1,
    "outside": 5.0,
    "list": [0.5, 1.5],
    "one-element-list": [0.5],
    "empty-list": [],
    "tuple": (0.5,),
    "range": range(2),
    "empty-range": range(0),
    "array": np.arange(13.0),
    "one-element-array": np.array([0.5]),
    "empty-array": np.array([], dtype=np.float64),
}

# The knots of most tests: a uniform grid with y = 10 x.
KNOTS_X = [0.0, 1.0, 2.0, 3.0]
KNOTS_Y = [0.0, 10.0, 20.0, 30.0]


def call_with_array(interp, values):
    """interp(x) with x a new float64 array of `values`, checked to come back
    as a new float64 array of the same length, also for one element."""
    x = np.array(values, dtype=np.float64)
    result = interp(x)
    assert type(result) is np.ndarray and result.dtype == np.float64 and result.shape == x.shape
    return result


def expect_batch_is_single(interp, queries):
    """A list and an array of `queries` give the bits of one call per query,
    the list as a list."""
    singles = hexes(interp(q) for q in queries)
    as_list = interp(list(queries))
    assert type(as_list) is list and hexes(as_list) == singles
    assert hexes(call_with_array(interp, queries)) == singles


def run_python(code, timeout=120, env=None):
    """Runs `code` in a fresh interpreter, with the variables `env` added to
    this one's environment; returns the completed process."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=timeout,
        env=None if env is None else {**os.environ, **env},
    )


def make_fitted():
    """A LinearInterpolator fitted with KNOTS_X and KNOTS_Y."""
    interp = kestrava.LinearInterpolator()
    interp.fit(KNOTS_X, KNOTS_Y)
    return interp


def make_unfitted():
    return kestrava.LinearInterpolator()


MAKERS = {"fitted": make_fitted, "unfitted": make_unfitted}


class FloatRaising:
    """A number whose float conversion raises `error`."""

    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error


class Reenters:
    """A number whose float conversion first runs `action`, which meets the
    object that is converting it in use; records ("returned", value) or
    ("raised", error). The error is swallowed, so the outer call goes on,
    unless `swallow` is false."""

    def __init__(self, action, value=0.5, swallow=True):
        self.action = action
        self.value = value
        self.swallow = swallow
        self.outcome = None

    def __float__(self):
        try:
            self.outcome = ("returned", self.action())
        except Exception as error:  # noqa: BLE001 - recorded for the test
            self.outcome = ("raised", error)
            if not self.swallow:
                raise
        return self.value
