"""The kestrava_newton_* exports: order of checks, messages, the last error
after every call, and values against KroghInterpolator."""
import math

import numpy as np
import pytest
from scipy.interpolate import KroghInterpolator

from conftest import GROUPS, doubles, fail_once, group_fixture, hexes, last_error

NEWTON = GROUPS["newton"]
group = group_fixture("newton")


# (handle given, the arrays as (values or None, length) pairs, expected text);
# "ptr", "len" and "empty" stand for the group's own texts.
X, Y = [0.0, 1.0, 2.0], [1.0, 3.0, 7.0]
FIT_REFUSALS = [
    (False, [(None, 3), (None, 3)], "null"),
    (False, [(X, 3), (Y, 2)], "null"),
    (True, [(None, 0), (Y, 0)], "ptr"),
    (True, [(X, 0), (None, 0)], "ptr"),
    (True, [(None, 3), (Y, 2)], "ptr"),  # pointers before lengths
    (True, [(X, 0), (Y, 3)], "len"),
    (True, [(X, 3), (Y, 2)], "len"),
    (True, [(X, 0), (Y, 0)], "empty"),
]


@pytest.mark.parametrize("use_handle, arrays, which",
                         [pytest.param(*c, id=f"newton-{i}") for i, c in enumerate(FIT_REFUSALS)])
def test_fit_refusals_in_order_keep_the_previous_model(lib, handles, use_handle, arrays, which):
    h = handles(NEWTON)
    assert NEWTON.fit(lib, h, *NEWTON.data) == 0
    before = NEWTON.eval_many(lib, h, [0.5, 3.0])
    text = {"null": NEWTON.null_text, "ptr": NEWTON.fit_pointers_text, "len": NEWTON.fit_length_text,
            "empty": NEWTON.empty_text}[which]
    status = NEWTON.fit(lib, h if use_handle else None, *[a for a, _ in arrays],
                        lengths=[n for _, n in arrays])
    assert (status, last_error(lib)) == (-1, text)
    assert NEWTON.eval_many(lib, h, [0.5, 3.0]) == before
    assert last_error(lib) == ""


def test_a_successful_fit_empties_the_message_and_replaces_the_model(lib, group, fitted):
    fail_once(lib)
    assert group.fit(lib, fitted, [4.0], [4.0]) == 0
    assert last_error(lib) == ""
    assert group.eval(lib, fitted, 5.0) == (0, 4.0)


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
    (([0, 1, 2], [1, 3, 7]), 3.0, 13.0),
    (([2, 0, 1], [7, 1, 3]), 3.0, 13.0),
    (([0, 1, 2], [1, 3, 7]), -10.0, 91.0),
    (([5], [2]), math.nan, 2.0),
    (([5], [2]), math.inf, 2.0),
]


@pytest.mark.parametrize("arrays, q, value", VALUES)
def test_worked_examples(lib, handles, arrays, q, value):
    h = handles(NEWTON)
    fail_once(lib)
    assert NEWTON.fit(lib, h, *arrays) == 0
    assert last_error(lib) == ""
    fail_once(lib)
    assert NEWTON.eval(lib, h, q) == (0, value)
    assert last_error(lib) == ""
    fail_once(lib)
    assert NEWTON.eval_many(lib, h, [q]) == (0, [value])
    assert last_error(lib) == ""


def test_nan_query_gives_nan_from_two_nodes_on(lib, group, fitted):
    status, value = group.eval(lib, fitted, math.nan)
    assert status == 0 and math.isnan(value)


@pytest.mark.parametrize("arrays", [
    ([1, 1], [0, 1]),
    ([0, 1, 1], [0, 1, 2]),
])
def test_repeated_abscissae_are_accepted_and_give_non_finite_values(lib, handles, arrays):
    h = handles(NEWTON)
    assert NEWTON.fit(lib, h, *arrays) == 0
    assert last_error(lib) == ""
    qs = [-1.0, 0.0, 1.0, 2.5, 3.0]
    status, values = NEWTON.eval_many(lib, h, qs)
    assert status == 0 and last_error(lib) == ""
    assert not any(math.isfinite(v) for v in values)
    assert hexes(values) == hexes(NEWTON.eval(lib, h, q)[1] for q in qs)


def test_newton_repeat_gives_inf_off_the_node_and_nan_on_it(lib, handles):
    h = handles(GROUPS["newton"])
    assert NEWTON.fit(lib, h, [0, 1, 1], [0, 1, 2]) == 0
    assert NEWTON.eval(lib, h, 2.0) == (0, math.inf)
    status, value = NEWTON.eval(lib, h, 1.0)
    assert status == 0 and math.isnan(value)


@pytest.mark.parametrize("count", list(range(0, 21)) + [13, 64, 1001])
def test_eval_many_equals_eval_bit_for_bit(lib, group, handle, count):
    rng = np.random.default_rng(count)
    n = 12
    arrays = [rng.uniform(-2, 2, n), rng.normal(size=n), rng.normal(size=n)][:len(group.data)]
    assert group.fit(lib, handle, *[a.tolist() for a in arrays]) == 0
    qs = rng.uniform(-3, 3, count).tolist()
    if count > 5:
        qs[1], qs[4], qs[5] = math.nan, -0.0, 1e300
    status, values = group.eval_many(lib, handle, qs)
    assert status == 0 and last_error(lib) == ""
    assert hexes(values) == hexes(group.eval(lib, handle, q)[1] for q in qs)


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("shuffle", [False, True])
def test_values_match_krogh_interpolator(lib, group, handle, seed, shuffle):
    rng = np.random.default_rng(seed)
    n = 8
    # Chebyshev points on [-1, 1]: a well-conditioned problem.
    x = np.cos((2 * np.arange(n) + 1) * np.pi / (2 * n))
    if shuffle:
        x = rng.permutation(x)
    arrays = [x, rng.normal(size=n), rng.normal(size=n)][:len(group.data)]
    assert group.fit(lib, handle, *[a.tolist() for a in arrays]) == 0
    q = np.concatenate([rng.uniform(-1, 1, 200), rng.uniform(-1.5, 1.5, 50), x])
    status, values = group.eval_many(lib, handle, q.tolist())
    assert status == 0
    np.testing.assert_allclose(values, KroghInterpolator(*arrays)(q), rtol=1e-10, atol=1e-10)
