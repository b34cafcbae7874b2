"""What the create / destroy / eval / eval_many exports of every group do the same
way: the order of their checks, the last error after each call, outputs left
alone on a refusal, and n = 0. What only one group does is in its own file."""
import ctypes

import pytest

from conftest import GROUPS, doubles, fail_once, last_error, out_doubles, over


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
