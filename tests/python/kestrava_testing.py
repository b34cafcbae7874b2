"""Helpers and fixtures shared by the Python-face tests.

A module of its own rather than a conftest.py: the C-face tests beside this
folder import their conftest by name.
"""

import subprocess
import sys
import textwrap
import warnings

import numpy as np

import kestrava

# The knots of most tests: a uniform grid with y = 10 x.
KNOTS_X = [0.0, 1.0, 2.0, 3.0]
KNOTS_Y = [0.0, 10.0, 20.0, 30.0]


def numpy_converts_to_float(array):
    """Whether the interpreter's float conversion takes `array`: NumPy before
    2.4 still takes an array of one element (with a DeprecationWarning)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        try:
            float(array)
        except TypeError:
            return False
    return True


def call_with_array(interp, values):
    """interp(x) with x a new float64 array of `values`, checked for the form
    the call returns with the NumPy in use: a float where NumPy's float
    conversion takes x (the call tries the scalar form first), else a new
    float64 array of the same length. The values come back as an array."""
    x = np.array(values, dtype=np.float64)
    if numpy_converts_to_float(x):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            result = interp(x)
        assert type(result) is float
        return np.array([result])
    result = interp(x)
    assert type(result) is np.ndarray and result.dtype == np.float64 and result.shape == x.shape
    return result


def run_python(code, timeout=120):
    """Runs `code` in a fresh interpreter; returns the completed process."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=timeout,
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
