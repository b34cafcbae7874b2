"""The kestrava_hermite_* exports: order of checks, messages, the last error
after every call, and values against KroghInterpolator."""
import math

import numpy as np
import pytest
from scipy.interpolate import KroghInterpolator

from conftest import GROUPS, doubles, fail_once, group_fixture, hexes, last_error

HERMITE = GROUPS["hermite"]
group = group_fixture("hermite")


# (handle given, the arrays as (values or None, length) pairs, expected text);
# "ptr", "len" and "empty" stand for the group's own texts.
X, Y, D = [0.0, 1.0, 2.0], [1.0, 3.0, 7.0], [0.5, -1.0, 2.0]
FIT_REFUSALS = [
    (False, [(None, 3), (None, 3), (None, 3)], "null"),
    (True, [(None, 3), (Y, 3), (D, 3)], "ptr"),
    (True, [(X, 3), (None, 3), (D, 3)], "ptr"),
    (True, [(X, 3), (Y, 3), (None, 3)], "ptr"),
    (True, [(X, 0), (Y, 0), (None, 0)], "ptr"),
    (True, [(X, 3), (Y, 3), (None, 2)], "ptr"),
    (True, [(X, 3), (Y, 3), (D, 2)], "len"),
    (True, [(X, 3), (Y, 2), (D, 3)], "len"),
    (True, [(X, 0), (Y, 0), (D, 3)], "len"),  # lengths before emptiness
    (True, [(X, 0), (Y, 0), (D, 0)], "empty"),
]


@pytest.mark.parametrize("use_handle, arrays, which",
                         [pytest.param(*c, id=f"hermite-{i}") for i, c in enumerate(FIT_REFUSALS)])
def test_fit_refusals_in_order_keep_the_previous_model(lib, handles, use_handle, arrays, which):
    h = handles(HERMITE)
    assert HERMITE.fit(lib, h, *HERMITE.data) == 0
    before = HERMITE.eval_many(lib, h, [0.5, 3.0])
    text = {"null": HERMITE.null_text, "ptr": HERMITE.fit_pointers_text, "len": HERMITE.fit_length_text,
            "empty": HERMITE.empty_text}[which]
    status = HERMITE.fit(lib, h if use_handle else None, *[a for a, _ in arrays],
                         lengths=[n for _, n in arrays])
    assert (status, last_error(lib)) == (-1, text)
    assert HERMITE.eval_many(lib, h, [0.5, 3.0]) == before
    assert last_error(lib) == ""


def test_a_successful_fit_empties_the_message_and_replaces_the_model(lib, group, fitted):
    fail_once(lib)
    assert group.fit(lib, fitted, [4.0], [4.0], [4.0]) == 0
    assert last_error(lib) == ""
    assert group.eval(lib, fitted, 5.0) == (0, 8.0)


def test_fit_copies_the_callers_arrays(lib, group, handle):
    arrays = [doubles(a) for a in group.data]
    args = []
    for a in arrays:
        args += [a, len(a)]
    assert group.fn(lib, "fit")(handle, *args) == 0
    before = group.eval(lib, handle, 1.5)
    for a in arrays:
        for i in range(len(a)):
            a[i] = 1e9
    assert group.eval(lib, handle, 1.5) == before


# (fit arrays, query, value): the worked examples, extrapolation included.
VALUES = [
    (([0], [1], [2]), 1.0, 3.0),
    (([2], [5], [3]), 4.0, 11.0),
    (([0, 1], [0, 1], [0, 0]), 0.5, 0.5),
    (([0, 1], [0, 1], [0, 0]), 2.0, -4.0),
]


@pytest.mark.parametrize("arrays, q, value", VALUES)
def test_worked_examples(lib, handles, arrays, q, value):
    h = handles(HERMITE)
    fail_once(lib)
    assert HERMITE.fit(lib, h, *arrays) == 0
    assert last_error(lib) == ""
    fail_once(lib)
    assert HERMITE.eval(lib, h, q) == (0, value)
    assert last_error(lib) == ""
    fail_once(lib)
    assert HERMITE.eval_many(lib, h, [q]) == (0, [value])
    assert last_error(lib) == ""


def test_nan_query_gives_nan_from_two_nodes_on(lib, group, fitted):
    status, value = group.eval(lib, fitted, math.nan)
    assert status == 0 and math.isnan(value)


@pytest.mark.parametrize("arrays", [
    ([0, 1, 1], [0, 1, 2], [1, 1, 1]),
    ([3, 3], [1, 1], [0, 0]),
])
def test_repeated_abscissae_are_accepted_and_give_non_finite_values(lib, handles, arrays):
    h = handles(HERMITE)
    assert HERMITE.fit(lib, h, *arrays) == 0
    assert last_error(lib) == ""
    qs = [-1.0, 0.0, 1.0, 2.5, 3.0]
    status, values = HERMITE.eval_many(lib, h, qs)
    assert status == 0 and last_error(lib) == ""
    assert not any(math.isfinite(v) for v in values)
    assert hexes(values) == hexes(HERMITE.eval(lib, h, q)[1] for q in qs)


@pytest.mark.parametrize("count", list(range(0, 21)) + [13, 64, 1001])
def test_eval_many_equals_eval_bit_for_bit(lib, group, handle, count):
    rng = np.random.default_rng(count)
    n = 12
    arrays = [rng.uniform(-2, 2, n), rng.normal(size=n), rng.normal(size=n)]
    assert group.fit(lib, handle, *[a.tolist() for a in arrays]) == 0
    qs = rng.uniform(-3, 3, count).tolist()
    if count > 5:
        qs[1], qs[4], qs[5] = math.nan, -0.0, 1e300
    status, values = group.eval_many(lib, handle, qs)
    assert status == 0 and last_error(lib) == ""
    assert hexes(values) == hexes(group.eval(lib, handle, q)[1] for q in qs)


def krogh_reference(x, y, dy):
    # A repeated node takes the value, then the first derivative.
    return KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("shuffle", [False, True])
def test_values_match_krogh_interpolator(lib, group, handle, seed, shuffle):
    rng = np.random.default_rng(seed)
    n = 5
    # Chebyshev points on [-1, 1]: a well-conditioned problem.
    x = np.cos((2 * np.arange(n) + 1) * np.pi / (2 * n))
    if shuffle:
        x = rng.permutation(x)
    arrays = [x, rng.normal(size=n), rng.normal(size=n)]
    assert group.fit(lib, handle, *[a.tolist() for a in arrays]) == 0
    q = np.concatenate([rng.uniform(-1, 1, 200), rng.uniform(-1.5, 1.5, 50), x])
    status, values = group.eval_many(lib, handle, q.tolist())
    assert status == 0
    expected = krogh_reference(*arrays)(q)
    np.testing.assert_allclose(values, expected, rtol=1e-10, atol=1e-10)
    # The slopes at the nodes are the given derivatives.
    h = 1e-6
    _, up = group.eval_many(lib, handle, (x + h).tolist())
    _, down = group.eval_many(lib, handle, (x - h).tolist())
    np.testing.assert_allclose((np.array(up) - np.array(down)) / (2 * h), arrays[2],
                               rtol=1e-5, atol=1e-5)


def test_hermite_on_a_smooth_function_matches_krogh_and_the_function(lib, handles):
    x = np.linspace(0.0, 1.0, 6)
    y, dy = np.sin(3 * x), 3 * np.cos(3 * x)
    h = handles(GROUPS["hermite"])
    assert HERMITE.fit(lib, h, x.tolist(), y.tolist(), dy.tolist()) == 0
    q = np.linspace(-0.1, 1.1, 97)
    _, values = HERMITE.eval_many(lib, h, q.tolist())
    np.testing.assert_allclose(values, krogh_reference(x, y, dy)(q), rtol=1e-9, atol=1e-11)
    np.testing.assert_allclose(values, np.sin(3 * q), atol=1e-4)
