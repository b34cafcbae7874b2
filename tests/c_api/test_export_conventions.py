"""What the exports of several groups do the same way, each written once over
the groups it holds for: the order of their checks, the last error after each
call, outputs and models left alone on a refusal, n = 0, the fit's copy of the
caller's arrays, and the batch against single evaluation. Each group's
refusals, minimum and second fit are on its Group (conftest.py); what only one
group does is in its own file."""
import ctypes
import math

import numpy as np
import pytest

from conftest import GROUPS, doubles, fail_once, hexes, last_error, out_doubles, over


@over()
def test_create_empties_the_message_and_destroy_leaves_it(lib, group):
    if group.refused_create:
        assert not group.fn(lib, "create")(*group.refused_create)  # leaves its reason behind
    else:
        fail_once(lib)
    assert last_error(lib) != ""
    h = group.create(lib)
    assert h
    assert last_error(lib) == ""
    fail_once(lib)
    message = last_error(lib)
    group.fn(lib, "destroy")(h)
    group.fn(lib, "destroy")(None)
    assert last_error(lib) == message


# (handle given, out given, fitted first, expected); "first" is the check the
# group makes first when both are null.
EVAL_REFUSALS = [
    pytest.param(False, False, False, "first", id="null-handle-and-out"),
    pytest.param(False, True, False, "null", id="null-handle"),
    pytest.param(False, True, True, "null", id="null-handle-fitted"),
    pytest.param(True, False, False, "out", id="null-out"),
    pytest.param(True, False, True, "out", id="null-out-fitted"),
    pytest.param(True, True, False, "not fitted", id="unfitted"),
]


@pytest.mark.parametrize("use_handle, use_out, fitted, which", EVAL_REFUSALS)
@over()
def test_eval_refusals_leave_the_output_alone(lib, group, handle, use_handle, use_out, fitted, which):
    if which == "first":
        which = "out" if group.out_first else "null"
    text = {"null": group.null_text, "out": "out_value must be non-null",
            "not fitted": group.not_fitted}[which]
    if fitted:
        assert group.fit(lib, handle, *group.data) == 0
    out = ctypes.c_double(-7.0)
    status = group.fn(lib, "eval")(handle if use_handle else None, group.query,
                                   ctypes.byref(out) if use_out else None)
    assert (status, last_error(lib)) == (-1, text)
    assert out.value == -7.0


# (handle given, x given, n, out given, fitted first, expected); n is None for
# all the group's queries.
EVAL_MANY_REFUSALS = [
    pytest.param(False, False, 0, False, False, "null", id="all-null"),
    pytest.param(False, True, None, True, False, "null", id="null-handle"),
    pytest.param(False, True, None, True, True, "null", id="null-handle-fitted"),
    pytest.param(True, False, None, True, False, "ptr", id="null-x"),
    pytest.param(True, False, None, True, True, "ptr", id="null-x-fitted"),
    pytest.param(True, True, None, False, False, "ptr", id="null-out"),
    pytest.param(True, True, None, False, True, "ptr", id="null-out-fitted"),
    pytest.param(True, False, 0, True, False, "ptr", id="null-x-n0"),  # pointers before the n = 0 shortcut
    pytest.param(True, True, 0, False, False, "ptr", id="null-out-n0"),
    pytest.param(True, True, None, True, False, "not fitted", id="unfitted"),
]


@pytest.mark.parametrize("use_handle, use_x, n, use_out, fitted, which", EVAL_MANY_REFUSALS)
@over()
def test_eval_many_refusals_write_nothing(lib, group, handle, use_handle, use_x, n, use_out, fitted,
                                          which):
    text = {"null": group.null_text, "ptr": group.pointers_text, "not fitted": group.not_fitted}[which]
    if fitted:
        assert group.fit(lib, handle, *group.data) == 0
    count = len(group.queries)
    fail_once(lib)
    out = out_doubles(count)
    status = group.fn(lib, "eval_many")(handle if use_handle else None,
                                        doubles(group.queries) if use_x else None,
                                        count if n is None else n, out if use_out else None)
    assert (status, last_error(lib)) == (-1, text)
    assert list(out) == [-7.0] * count


@over(*[g.id for g in GROUPS.values() if g.n0_shortcut])
def test_eval_many_of_nothing_succeeds_unfitted(lib, group, handle):
    fail_once(lib)
    out = out_doubles(1)
    assert group.fn(lib, "eval_many")(handle, doubles([1.0]), 0, out) == 0
    assert last_error(lib) == ""
    assert out[0] == -7.0
    assert group.eval(lib, handle, 1.0)[0] == -1  # still unfitted


@over()
def test_eval_many_of_nothing_succeeds_once_fitted(lib, group, handle):
    assert group.fit(lib, handle, *group.data) == 0
    fail_once(lib)
    out = out_doubles(1)
    assert group.fn(lib, "eval_many")(handle, doubles([0.5]), 0, out) == 0
    assert last_error(lib) == ""
    assert out[0] == -7.0


# Groups fitted from x and y, with their text for lengths that differ.
XY_GROUPS = [(GROUPS[m], None) for m in ("linear", "newton", "lagrange", "quadratic", "cubic_spline")] + [
    (GROUPS["least_squares"], "model"),
    (GROUPS["rbf"], "model"),
]


# Memory exhaustion is not a status: the process ends after a message, and
# nothing unwinds into the host. A length whose copy cannot be represented
# meets it before any value is read, also in the fits that read the caller's
# arrays in place (linear, cubic spline): they must not read past them first.
@pytest.mark.parametrize("method", ["linear", "newton", "lagrange", "quadratic", "cubic_spline"])
def test_a_copy_too_large_to_represent_ends_the_process_with_a_message(lib, method):
    import subprocess
    import sys
    script = (
        "import ctypes, sys\n"
        "lib = ctypes.CDLL(sys.argv[1])\n"
        f"f = lib.kestrava_{method}_fit\n"
        "f.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p, ctypes.c_size_t] * 2\n"
        "f.restype = ctypes.c_int32\n"
        f"lib.kestrava_{method}_create.restype = ctypes.c_void_p\n"
        "x = (ctypes.c_double * 2)()\n"
        f"print(f(lib.kestrava_{method}_create(), x, 1 << 61, x, 1 << 61))\n"
    )
    proc = subprocess.run([sys.executable, "-c", script, lib._name], capture_output=True, text=True)
    assert proc.returncode != 0 and proc.stdout == ""
    assert "out of memory" in proc.stderr


# A length larger than its array is a caller's bug that unequal lengths reveal:
# the fit refuses before it copies, so it neither reads past the array nor
# asks for the memory such a length would need.
@pytest.mark.parametrize("wrong", [5, 1000, 2**40, 2**64 - 1])
@pytest.mark.parametrize("group, words", XY_GROUPS, ids=[g.id for g, _ in XY_GROUPS])
@pytest.mark.parametrize("side", ["x", "y"])
def test_unequal_lengths_are_refused_before_any_copy(lib, handles, group, words, side, wrong):
    h = handles(group)
    x, y = group.data
    x_len, y_len = (wrong, len(y)) if side == "x" else (len(x), wrong)
    text = ("x and y must have the same length" if words is None
            else f"x and y must have the same length ({x_len} vs {y_len})")
    assert (group.fit(lib, h, x, y, lengths=(x_len, y_len)), last_error(lib)) == (-1, text)
    assert group.eval(lib, h, 0.5)[0] == -1  # still unfitted


FIT_REFUSALS = [pytest.param(g, r, id=f"{g.id}-{i}") for g in GROUPS.values() for i, r in enumerate(g.fit_refusals)]


@pytest.mark.parametrize("group, refusal", FIT_REFUSALS)
def test_fit_refusals_in_order_keep_the_previous_model(lib, handles, group, refusal):
    create_args, prior = group.refusal_model
    h = handles(group, *(refusal.create or create_args))
    if refusal.fitted:
        assert group.fit(lib, h, *prior) == 0, last_error(lib)
        before = group.state(lib, h)
    text = {"null": group.null_text, "ptr": group.fit_pointers_text, "len": group.fit_length_text,
            "empty": group.empty_text, "count": group.count_text}.get(refusal.which, refusal.which)
    status = group.fit(lib, h if refusal.handle else None, *refusal.values, lengths=refusal.lengths)
    assert (status, last_error(lib)) == (-1, text)
    if refusal.fitted:
        assert group.state(lib, h) == before
        assert last_error(lib) == ""
    else:
        assert group.eval(lib, h, group.query) == (-1, -7.0)
        assert last_error(lib) == group.not_fitted


@pytest.mark.parametrize("fewer", [True, False], ids=["fewer", "minimum"])
@over(*[g.id for g in GROUPS.values() if g.count_text])
def test_minimum_number_of_points(lib, group, handle, fewer):
    n = group.minimum - fewer
    fail_once(lib)
    status = group.fit(lib, handle, *[a[:n] for a in group.data])
    assert (status, last_error(lib)) == ((-1, group.count_text) if fewer else (0, ""))


@over()
def test_a_good_fit_empties_the_message_and_replaces_the_model(lib, group, fitted):
    arrays, q, value = group.refit
    assert group.eval(lib, fitted, q)[1] != value  # a value the first fit does not give
    fail_once(lib)
    assert group.fit(lib, fitted, *arrays) == 0
    assert last_error(lib) == ""
    assert group.eval(lib, fitted, q) == (0, value)


@over()
def test_fit_copies_the_callers_arrays(lib, group, handle):
    arrays = [doubles(a) for a in group.data]
    assert group.fit(lib, handle, *arrays) == 0
    before = group.state(lib, handle)
    for a in arrays:
        for i in range(len(a)):
            a[i] = 1e9 + i
    assert group.state(lib, handle) == before


# (group, fit arrays, query, value, also as a batch of one): values that hold
# exactly, extrapolation included. A batch is sorted, and a sorted spline
# batch may take an interior knot from the piece on its left.
WORKED_VALUES = [
    ("linear", ([0, 1, 2], [0, 10, 20]), 0.5, 5.0, True),
    ("linear", ([0, 1, 2], [0, 10, 20]), -1.0, 0.0, True),  # the ends held
    ("linear", ([0, 1, 2], [0, 10, 20]), 3.0, 20.0, True),
    ("linear", ([0, 1, 2], [0, 10, 20]), 2.0, 20.0, True),
    ("linear", ([0, 1, 2], [0, 10, 20]), 1.0, 10.0, True),
    ("newton", ([0, 1, 2], [1, 3, 7]), 3.0, 13.0, True),
    ("newton", ([2, 0, 1], [7, 1, 3]), 3.0, 13.0, True),
    ("newton", ([0, 1, 2], [1, 3, 7]), -10.0, 91.0, True),
    ("newton", ([5], [2]), math.nan, 2.0, True),
    ("newton", ([5], [2]), math.inf, 2.0, True),
    ("hermite", ([0], [1], [2]), 1.0, 3.0, True),
    ("hermite", ([2], [5], [3]), 4.0, 11.0, True),
    ("hermite", ([0, 1], [0, 1], [0, 0]), 0.5, 0.5, True),
    ("hermite", ([0, 1], [0, 1], [0, 0]), 2.0, -4.0, True),
    ("quadratic", ([0, 1, 2], [0, 1, 4]), 3.0, 9.0, True),
    ("quadratic", ([0, 1, 2], [0, 1, 4]), -2.0, 4.0, True),
    ("quadratic", ([0, 1, 2, 3], [0, 1, 4, 9]), 2.0, 4.0, True),
    ("cubic_spline", ([0, 1], [0, 1]), 2.0, 2.0, True),
    ("cubic_spline", ([0, 1], [1, 3]), -1.0, -1.0, True),
    ("cubic_spline", ([0, 1], [1, 3]), 0.5, 2.0, True),
    ("cubic_spline", ([0, 1], [1, 3]), 6.0, 13.0, True),
    ("cubic_spline", ([0, 1, 2], [0, 1, 4]), 2.5, 6.25, True),
    ("cubic_spline", ([0, 1, 2], [0, 1, 4]), -1.0, 1.0, True),
    ("cubic_spline", ([2, 3, 8, 18], [6, 5, 6, 3]), 8.0, 6.0, False),  # a knot gives its y exactly
]


def _numbered(rows):
    """pytest.params of (group id, *values) rows, the group's Group first and
    numbered within its group."""
    seen = {}
    params = []
    for g, *values in rows:
        seen[g] = seen.get(g, -1) + 1
        params.append(pytest.param(GROUPS[g], *values, id=f"{g}-{seen[g]}"))
    return params


@pytest.mark.parametrize("group, arrays, q, value, batch", _numbered(WORKED_VALUES))
def test_worked_values_single_and_batch(lib, handles, group, arrays, q, value, batch):
    h = handles(group)
    fail_once(lib)
    assert group.fit(lib, h, *arrays) == 0
    assert last_error(lib) == ""
    fail_once(lib)
    assert group.eval(lib, h, q) == (0, value)
    assert last_error(lib) == ""
    if batch:
        fail_once(lib)
        assert group.eval_many(lib, h, [q]) == (0, [value])
        assert last_error(lib) == ""


# The groups whose knots are sorted: a batch takes a search of its own.
KNOT_GROUPS = ("linear", "quadratic", "cubic_spline")


@pytest.mark.parametrize("x", [[0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 2.5, 3.0]], ids=["uniform", "nonuniform"])
@over(*KNOT_GROUPS)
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
@over(*KNOT_GROUPS)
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
@over(*KNOT_GROUPS)
def test_sorted_batch_off_the_knots_equals_single_on_a_nonuniform_grid(lib, group, handle, seed):
    rng = np.random.default_rng(seed)
    x = np.sort(rng.uniform(0, 10, 9))
    assert group.fit(lib, handle, x.tolist(), rng.normal(size=9).tolist()) == 0
    qs = np.sort(rng.uniform(-2, 12, 300))
    qs = qs[~np.isin(qs, x)].tolist()
    status, values = group.eval_many(lib, handle, qs)
    assert status == 0
    assert hexes(values) == hexes(group.eval(lib, handle, q)[1] for q in qs)


# The groups of one polynomial through every node, in Newton's form.
NEWTON_FORM = ("newton", "hermite")


@over(*NEWTON_FORM)
def test_nan_query_gives_nan_from_two_nodes_on(lib, group, fitted):
    status, value = group.eval(lib, fitted, math.nan)
    assert status == 0 and math.isnan(value)


@pytest.mark.parametrize("group, arrays", _numbered([
    ("newton", ([1, 1], [0, 1])),
    ("newton", ([0, 1, 1], [0, 1, 2])),
    ("hermite", ([0, 1, 1], [0, 1, 2], [1, 1, 1])),
    ("hermite", ([3, 3], [1, 1], [0, 0])),
]))
def test_repeated_abscissae_are_accepted_and_give_non_finite_values(lib, handles, group, arrays):
    h = handles(group)
    assert group.fit(lib, h, *arrays) == 0
    assert last_error(lib) == ""
    qs = [-1.0, 0.0, 1.0, 2.5, 3.0]
    status, values = group.eval_many(lib, h, qs)
    assert status == 0 and last_error(lib) == ""
    assert not any(math.isfinite(v) for v in values)
    assert hexes(values) == hexes(group.eval(lib, h, q)[1] for q in qs)


@pytest.mark.parametrize("count", list(range(0, 21)) + [13, 64, 1001])
@over(*NEWTON_FORM)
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
