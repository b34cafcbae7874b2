"""What the create / destroy / eval / eval_many exports of every group do the same
way: the order of their checks, the last error after each call, outputs left
alone on a refusal, and n = 0. What only one group does is in its own file."""
import ctypes

import pytest

from conftest import Exports, doubles, fail_once, last_error, out_doubles

X3 = [0.0, 1.0, 2.0]


class Group(Exports):
    """One group's particulars: the arguments of its create, a small valid fit,
    its texts, and where it departs from the common order of checks."""

    def __init__(self, method, data, *, create_args=(), id=None, null_text=None,
                 not_fitted="Interpolator not fitted. Call fit(x, y) first.",
                 pointers_text="x_ptr and out_ptr must be non-null", out_first=False,
                 n0_shortcut=True, refused_create=None, query=0.5, queries=(0.5, 1.5)):
        super().__init__(method)
        self.id = id or method
        self.data = data  # the arrays of a fit that succeeds
        self.create_args = create_args
        self.null_text = null_text or f"{method} handle is null"
        self.not_fitted = not_fitted
        self.pointers_text = pointers_text  # eval_many's text for a null x_ptr or out_ptr
        self.out_first = out_first  # eval tests out_value before the handle
        self.n0_shortcut = n0_shortcut  # eval_many with n = 0 succeeds before any model test
        self.refused_create = refused_create  # create arguments it refuses, if it refuses any
        self.query = query  # where eval's refusals are tried
        self.queries = queries  # eval_many's queries; n is their count

    def create(self, lib):
        return self.fn(lib, "create")(*self.create_args)


def chebyshev(clenshaw):
    # Queries inside the interval, so that no range text can come first.
    return Group("chebyshev", ([1.0, 2.0, 3.0],), create_args=(3, -1.0, 1.0, clenshaw),
                 id="chebyshev-clenshaw" if clenshaw else "chebyshev-direct",
                 not_fitted="Interpolator not fitted. Call fit(y) first.",
                 pointers_text="pointer must not be null", out_first=True, n0_shortcut=False,
                 refused_create=(0, 0.0, 1.0, True), query=0.0, queries=(0.5, -0.5))


GROUPS = [
    Group("linear", (X3, [0.0, 10.0, 20.0]), queries=(1.0,)),
    Group("newton", (X3, [1.0, 3.0, 7.0])),
    Group("hermite", (X3, [1.0, 3.0, 7.0], [0.5, -1.0, 2.0]),
          not_fitted="Interpolator not fitted. Call fit(x, y, dy) first."),
    Group("lagrange", (X3, [1.0, 3.0, 7.0])),
    Group("quadratic", ([0.0, 1.0, 2.0, 4.0], [1.0, -1.0, 3.0, 2.0])),
    Group("cubic_spline", ([0.0, 1.0, 2.0, 4.0], [1.0, -1.0, 3.0, 2.0])),
    Group("least_squares", (X3, [1.0, 3.0, 5.0]), create_args=(1,),
          null_text="least squares handle is null"),
    Group("rbf", ([0.0, 1.0, 3.0, 4.5], [1.0, 0.0, 2.0, -1.0]), create_args=(0, 1.0)),
    chebyshev(True),
    chebyshev(False),
]


def over(groups):
    return pytest.mark.parametrize("group", groups, ids=[g.id for g in groups])


@pytest.fixture
def handle(lib, group):
    h = group.create(lib)
    assert h, last_error(lib)
    yield h
    group.fn(lib, "destroy")(h)


@over(GROUPS)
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
@over(GROUPS)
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
@over(GROUPS)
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


@over([g for g in GROUPS if g.n0_shortcut])
def test_eval_many_of_nothing_succeeds_unfitted(lib, group, handle):
    fail_once(lib)
    out = out_doubles(1)
    assert group.fn(lib, "eval_many")(handle, doubles([1.0]), 0, out) == 0
    assert last_error(lib) == ""
    assert out[0] == -7.0
    assert group.eval(lib, handle, 1.0)[0] == -1  # still unfitted


@over(GROUPS)
def test_eval_many_of_nothing_succeeds_once_fitted(lib, group, handle):
    assert group.fit(lib, handle, *group.data) == 0
    fail_once(lib)
    out = out_doubles(1)
    assert group.fn(lib, "eval_many")(handle, doubles([0.5]), 0, out) == 0
    assert last_error(lib) == ""
    assert out[0] == -7.0


# Groups fitted from x and y, with their text for lengths that differ.
XY_GROUPS = [
    (Group("linear", (X3, [0.0, 10.0, 20.0])), None),
    (Group("newton", (X3, [1.0, 3.0, 7.0])), None),
    (Group("lagrange", (X3, [1.0, 3.0, 7.0])), None),
    (Group("quadratic", (X3, [1.0, -1.0, 3.0])), None),
    (Group("cubic_spline", (X3, [1.0, -1.0, 3.0])), None),
    (Group("least_squares", (X3, [1.0, 3.0, 5.0]), create_args=(1,)), "model"),
    (Group("rbf", (X3, [1.0, 0.0, 2.0]), create_args=(0, 1.0)), "model"),
]


# A length larger than its array is a caller's bug that unequal lengths reveal:
# the fit refuses before it copies, so it neither reads past the array nor
# asks for the memory such a length would need.
@pytest.mark.parametrize("wrong", [4, 1000, 2**40, 2**64 - 1])
@pytest.mark.parametrize("group, words", XY_GROUPS, ids=[g.id for g, _ in XY_GROUPS])
@pytest.mark.parametrize("side", ["x", "y"])
def test_unequal_lengths_are_refused_before_any_copy(lib, group, words, side, wrong):
    h = group.create(lib)
    try:
        x, y = group.data
        x_len, y_len = (wrong, len(y)) if side == "x" else (len(x), wrong)
        text = ("x and y must have the same length" if words is None
                else f"x and y must have the same length ({x_len} vs {y_len})")
        assert (group.fit(lib, h, x, y, lengths=(x_len, y_len)), last_error(lib)) == (-1, text)
        assert group.eval(lib, h, 0.5)[0] == -1  # still unfitted
    finally:
        group.fn(lib, "destroy")(h)
