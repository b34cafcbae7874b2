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


def fitted(cls, x, y):
    interp = cls()
    interp.fit(x, y)
    return interp


# The quadratic and cubic-spline tests. Knots that are not a uniform grid and
# values that are not exact sums, so every bit of a result depends on each
# rounded step; and the same values on a uniform grid.
UNEVEN_X = [0.0, 0.3, 0.7, 1.1, 1.6, 2.0, 2.9]
UNEVEN_Y = [1.0, 1.0 / 3.0, math.pi, math.e, -0.1, 0.7, 1.0 / 7.0]
EVEN_X = [0.5 * i for i in range(7)]
GRIDS = {"uneven": (UNEVEN_X, UNEVEN_Y), "even": (EVEN_X, UNEVEN_Y)}
INCREASING = "x values must be strictly increasing"

PIECEWISE_SHARED_USES = {
    "call": lambda o: o(0.5),
    "call-list": lambda o: o([0.5, 1.5]),
    "repr": repr,
}


def expect_a_shared_use_inside_a_piecewise_fit_is_refused(cls, use):
    interp = fitted(cls, *GRIDS["uneven"])
    item = Reenters(lambda: use(interp), value=2.5)
    interp.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, item, 4.0])
    kind, error = item.outcome
    assert kind == "raised" and type(error) is RuntimeError and error.args == ("Already mutably borrowed",)
    # The fit went on with the item's value, and the object is free again.
    reference = fitted(cls, [0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 2.5, 4.0])
    assert hexes(interp([0.25, 1.5, 2.75])) == hexes(reference([0.25, 1.5, 2.75]))
    interp.fit(UNEVEN_X, UNEVEN_Y)


def expect_a_fit_inside_a_piecewise_call_is_refused(cls, form):
    interp = fitted(cls, *GRIDS["uneven"])
    item = Reenters(lambda: interp.fit([0.0, 1.0, 2.0], [5.0, 6.0, 8.0]), value=0.25)
    result = interp(item) if form == "scalar" else interp([item])[0]
    assert result == fitted(cls, *GRIDS["uneven"])(0.25)
    kind, error = item.outcome
    assert kind == "raised" and type(error) is RuntimeError and error.args == ("Already borrowed",)
    assert repr(interp) == repr(fitted(cls, *GRIDS["uneven"]))


def grid_queries(grid, order, seed, knots_too):
    """Random queries over one of GRIDS and beyond it, sorted or not, with its
    knots among them if asked."""
    x = GRIDS[grid][0]
    rng = np.random.default_rng(seed)
    queries = rng.uniform(x[0] - 1.0, x[-1] + 1.0, 40)
    if knots_too:
        queries = np.concatenate([queries, x])
    queries = np.sort(queries) if order == "sorted" else rng.permutation(queries)
    return queries


def expect_batches_are_single_queries(interp, queries):
    """An array, a list and a tuple of `queries` (an array) give the bits of
    one call per query, the array as an array and the list as a list."""
    singles = hexes(interp(float(q)) for q in queries)
    from_array = interp(queries)
    from_list = interp(queries.tolist())
    assert type(from_array) is np.ndarray and from_array.dtype == np.float64
    assert type(from_list) is list
    assert hexes(from_array) == singles
    assert hexes(from_list) == singles
    assert hexes(interp(tuple(queries))) == singles


def expect_nan_queries_give_nan(interp):
    assert math.isnan(interp(math.nan))
    queries = [0.4, math.nan, 1.3, 2.2]
    batch = interp(queries)
    assert math.isnan(batch[1])
    assert hexes(batch[::2] + batch[3:]) == hexes(interp(q) for q in [0.4, 1.3, 2.2])


KNOT_SETS = {
    "uniform-9": np.linspace(-1.0, 3.0, 9),
    "uneven-8": np.array([-1.0, -0.6, -0.45, 0.1, 0.9, 1.0, 2.2, 3.0]),
    "clustered-6": np.array([0.0, 0.05, 0.1, 1.5, 1.55, 3.0]),
    "three": np.array([0.2, 1.1, 1.7]),
    "four": np.array([0.0, 0.7, 1.2, 2.4]),
}
KNOT_FUNCTIONS = {"sin": np.sin, "exp": np.exp, "rational": lambda t: 1.0 / (2.5 + t)}


def compare(values, expected):
    # 1e-12 of the data's magnitude: some forty to a hundred times the rounding
    # differences of each class and its peer on these data, far below the error
    # of a wrong window, piece, end condition or coefficient.
    np.testing.assert_allclose(values, expected, rtol=0.0, atol=1e-12 * np.max(np.abs(expected)))


# The Newton and Hermite tests: both keep the coefficients of Newton's form.
NEWTON_FORM_SHARED_USES = {
    "call": lambda o: o(0.5),
    "call-array": lambda o: o(np.array([0.5, 1.5])),
    "get_coefficients": lambda o: o.get_coefficients(),
    "repr": lambda o: repr(o),
}


def expect_a_shared_use_inside_a_newton_form_fit_is_refused(interp, fit_with_item, fresh, use):
    before = interp.get_coefficients()
    item = Reenters(lambda: use(interp))
    fit_with_item(interp, item)
    kind, error = item.outcome
    assert kind == "raised" and type(error) is RuntimeError and error.args == ("Already mutably borrowed",)
    # The fit went on with the item's value, and the object is free again.
    reference = fresh()
    fit_with_item(reference, 0.5)
    assert interp.get_coefficients() == reference.get_coefficients() != before
    fit_with_item(interp, 0.25)


def expect_a_fit_inside_a_newton_form_call_is_refused(make, fit_with_item, form):
    interp = make()
    before = interp.get_coefficients()
    item = Reenters(lambda: fit_with_item(interp, 0.5), value=0.25)
    result = interp(item) if form == "scalar" else interp([item])[0]
    assert result == make()(0.25)
    kind, error = item.outcome
    assert kind == "raised" and type(error) is RuntimeError and error.args == ("Already borrowed",)
    assert interp.get_coefficients() == before


def expect_shared_uses_nest_inside_a_call(interp):
    item = Reenters(lambda: interp.get_coefficients(), value=0.25)
    assert interp([item, 0.75]) == [interp(0.25), interp(0.75)]
    assert item.outcome == ("returned", interp.get_coefficients())


def newton_form_queries(count):
    # Inside the data, beyond it on both sides, and a NaN: every block and
    # remainder of the batch (8, 4, single) meets varied values.
    queries = np.random.default_rng(count).uniform(-1.0, 3.0, count)
    if count >= 5:
        queries[4] = math.nan
    return queries


NODES = {
    "chebyshev-8": np.cos((2 * np.arange(8) + 1) * np.pi / 16),
    "uniform-6": np.linspace(-1.0, 2.0, 6),
    "unsorted-7": np.array([0.4, -1.0, 1.3, 0.0, -0.55, 0.9, 1.7]),
}
NODE_FUNCTIONS = {  # each with its derivative
    "sin": (np.sin, np.cos),
    "exp": (np.exp, np.exp),
    "rational": (lambda t: 1.0 / (2.0 + t), lambda t: -1.0 / (2.0 + t) ** 2),
}
