"""Loads the C face through ctypes, with every prototype taken from the public
header, from both shared objects that carry it: libkestrava.so (path in
KESTRAVA_LIB) and the Python extension module, when it is installed."""
import ctypes
import importlib.util
import math
import os
import pathlib
import re

import pytest

HEADER = pathlib.Path(__file__).resolve().parents[2] / "include" / "kestrava.h"

_C_TYPES = {
    "void": None,
    "double": ctypes.c_double,
    "size_t": ctypes.c_size_t,
    "int32_t": ctypes.c_int32,
    "uint32_t": ctypes.c_uint32,
    "int": ctypes.c_int,
    "bool": ctypes.c_bool,
    "_Bool": ctypes.c_bool,
    "const double *": ctypes.POINTER(ctypes.c_double),
    "double *": ctypes.POINTER(ctypes.c_double),
    "char *": ctypes.POINTER(ctypes.c_char),
}


def _ctype(decl):
    decl = " ".join(decl.replace("*", " * ").split()).replace(" *", " *")
    decl = re.sub(r"\s*\*\s*", " *", decl).strip()
    if re.fullmatch(r"(const )?kestrava_\w+ \*", decl):
        return ctypes.c_void_p  # opaque handle
    if decl not in _C_TYPES:
        raise ValueError(f"no ctypes mapping for {decl!r}")
    return _C_TYPES[decl]


def prototypes():
    """{name: (restype, [argtypes])} for every function the header declares."""
    text = re.sub(r"/\*.*?\*/", "", HEADER.read_text(encoding="ascii"), flags=re.S)
    found = {}
    pattern = r"^KESTRAVA_API\s+([\w\s*]+?)\b(kestrava_\w+)\s*\(([^)]*)\)\s*KESTRAVA_NOEXCEPT;"
    for m in re.finditer(pattern, text, flags=re.M):
        ret, name, params = m.group(1), m.group(2), m.group(3).strip()
        args = []
        if params and params != "void":
            for p in params.split(","):
                p = p.strip()
                ptype = re.sub(r"\b\w+$", "", p).strip()  # drop the parameter name
                args.append(_ctype(ptype))
        found[name] = (_ctype(ret.strip()), args)
    return found


def _declare(cdll):
    for name, (restype, argtypes) in prototypes().items():
        fn = getattr(cdll, name)
        fn.restype = restype
        fn.argtypes = argtypes
    return cdll


def _library_paths():
    paths = []
    if os.environ.get("KESTRAVA_LIB"):
        paths.append(pytest.param(os.environ["KESTRAVA_LIB"], id="libkestrava"))
    spec = importlib.util.find_spec("kestrava")
    if spec is not None and spec.origin:
        paths.append(pytest.param(spec.origin, id="extension"))
    return paths or [pytest.param(None, id="none")]


@pytest.fixture(scope="session", params=_library_paths())
def lib(request):
    if request.param is None:
        pytest.skip("neither KESTRAVA_LIB nor the kestrava module is available")
    return _declare(ctypes.CDLL(request.param))


def last_error(lib, buf_len=4096):
    buf = ctypes.create_string_buffer(buf_len)
    lib.kestrava_last_error(buf, buf_len)
    return buf.value.decode("ascii")


def doubles(values):
    """A ctypes double array holding values (a pointer argument)."""
    return (ctypes.c_double * len(values))(*values)


def out_doubles(n, fill=-7.0):
    return (ctypes.c_double * n)(*([fill] * n))


def fail_once(lib):
    """Leaves a message behind, so that a call that should empty it is seen to."""
    assert lib.kestrava_linear_eval(None, 0.0, None) == -1
    assert last_error(lib) != ""


def hexes(values):
    """Bit patterns of doubles, for comparisons that must be exact."""
    return [float(v).hex() for v in values]


XY_NOT_FITTED = "Interpolator not fitted. Call fit(x, y) first."


class Refusal:
    """A fit its group refuses: the arrays as (values or None, length) pairs,
    the text ("null", "ptr", "len", "empty" and "count" stand for the group's
    own), whether a handle is passed, create arguments other than those of the
    group's refusal model, and whether that model is fitted first."""

    def __init__(self, which, *arrays, handle=True, create=None, fitted=True):
        self.which = which
        self.values = [a for a, _ in arrays]
        self.lengths = [n for _, n in arrays]
        self.handle = handle
        self.create = create
        self.fitted = fitted


class Group:
    """One export group: its name, how it is created, the arrays of a fit it
    accepts, its texts, where it departs from the common order of checks, the
    fits it refuses, and calls of its exports from Python sequences."""

    def __init__(self, method, data, *, create_args=(), id=None, null_text=None, not_fitted=XY_NOT_FITTED,
                 fit_pointers_text="x_ptr and y_ptr must be non-null",
                 fit_length_text="x and y must have the same length", empty_text="x and y cannot be empty",
                 pointers_text="x_ptr and out_ptr must be non-null", out_first=False, n0_shortcut=True,
                 refused_create=None, query=0.5, queries=(0.5, 1.5), minimum=1, count_text=None,
                 fit_refusals=(), refusal_model=None, probes=(-1.0, 0.5, 1.5, 3.0, 9.0), counted=False,
                 refit=None):
        self.method = method
        self.id = id or method
        self.data = data  # the arrays of a fit that succeeds
        self.create_args = create_args
        self.null_text = null_text or f"{method} handle is null"
        self.not_fitted = not_fitted
        self.fit_pointers_text = fit_pointers_text  # fit's text for a null array
        self.fit_length_text = fit_length_text  # fit's text for arrays of different lengths
        self.empty_text = empty_text  # fit's text for empty arrays
        self.pointers_text = pointers_text  # eval_many's text for a null x_ptr or out_ptr
        self.out_first = out_first  # eval tests out_value before the handle
        self.n0_shortcut = n0_shortcut  # eval_many with n = 0 succeeds before any model test
        self.refused_create = refused_create  # create arguments it refuses, if it refuses any
        self.query = query  # where eval's refusals are tried
        self.queries = queries  # eval_many's queries; n is their count
        self.minimum = minimum  # the fewest points a fit takes
        self.count_text = count_text  # fit's text for fewer points, where it has its own
        self.fit_refusals = fit_refusals  # Refusals, in the order of the fit's checks
        # (create arguments, arrays) of the model the refusals are tried on
        self.refusal_model = refusal_model or (create_args, data)
        self.probes = probes  # queries that show a model is unchanged, inside every interval it is tried on
        self.counted = counted  # it has a count export, which a refusal must leave alone too
        self.refit = refit  # (arrays, query, value): a second fit and a value only that fit gives

    def __repr__(self):
        return self.id

    def fn(self, lib, op):
        return getattr(lib, f"kestrava_{self.method}_{op}")

    def create(self, lib, *create_args):
        return self.fn(lib, "create")(*(create_args or self.create_args))

    def fit(self, lib, handle, *arrays, lengths=None):
        """Passes each array (a ctypes array as it is) and its length; None for
        an array passes a null pointer, and a length left out or None is the
        array's own length."""
        if lengths is None:
            lengths = [None] * len(arrays)
        args = []
        for a, n in zip(arrays, lengths, strict=True):  # a length too few or too many is a test's mistake
            pointer = None if a is None else a if isinstance(a, ctypes.Array) else doubles(a)
            args += [pointer, len(a) if n is None else n]
        return self.fn(lib, "fit")(handle, *args)

    def eval(self, lib, handle, q):
        """(status, value); the output starts at -7.0, so a refusal is seen to leave it."""
        out = ctypes.c_double(-7.0)
        status = self.fn(lib, "eval")(handle, q, ctypes.byref(out))
        return status, out.value

    def eval_many(self, lib, handle, qs):
        """(status, values); the outputs start at -7.0, as out_doubles fills them."""
        out = out_doubles(len(qs))
        status = self.fn(lib, "eval_many")(handle, doubles(qs), len(qs), out)
        return status, list(out)

    def state(self, lib, handle):
        """What a call that must not change the model leaves as it was: the
        values at the probes, by eval_many and by eval, and the count where
        the group has one."""
        values = self.eval_many(lib, handle, self.probes), [self.eval(lib, handle, q) for q in self.probes]
        return (*values, self.fn(lib, "count")(handle)) if self.counted else values


X3 = [0.0, 1.0, 2.0]
INCREASING = "x values must be strictly increasing"


def _xy_refusals(x, y):
    """The refusals of a fit of x and y whose every other test is the model's."""
    return [
        Refusal("null", (None, 3), (None, 3), handle=False),
        Refusal("null", (x, 3), (y, 2), handle=False),
        Refusal("ptr", (None, 0), (y, 0)),
        Refusal("ptr", (x, 0), (None, 0)),
        Refusal("ptr", (None, 3), (y, 2)),  # pointers before lengths
        Refusal("len", (x, 0), (y, 3)),
        Refusal("len", (x, 3), (y, 2)),
        Refusal("empty", (x, 0), (y, 0)),
    ]


def _sorted_knot_refusals(x, y):
    """The refusals of the quadratic and cubic-spline fits, which count the
    points and take the knots in increasing order only."""
    return [
        Refusal("null", (None, 3), (None, 3), handle=False),
        Refusal("null", (x, 4), (y, 3), handle=False),
        Refusal("ptr", (None, 0), (y, 0)),
        Refusal("ptr", (x, 0), (None, 0)),
        Refusal("ptr", (None, 4), (y, 3)),  # pointers before lengths
        Refusal("len", (x, 3), (y, 4)),  # lengths before the count
        Refusal("len", (x, 4), (y, 3)),
        Refusal("len", (x, 0), (y, 4)),
        Refusal("count", (x, 0), (y, 0)),  # no emptiness test of its own
        Refusal("count", (x, 1), (y, 1)),
        Refusal(INCREASING, ([0.0, 2.0, 1.0], 3), (y, 3)),
        Refusal(INCREASING, ([0.0, 1.0, 1.0, 2.0], 4), (y, 4)),
        Refusal(INCREASING, ([3.0, 2.0, 1.0, 0.0], 4), (y, 4)),
    ]


def _linear_refusals():
    x, y = [3.0, 1.0, 2.0], [30.0, 10.0, 20.0]  # unsorted: the fit sorts them
    return [
        Refusal("null", (None, 3), (None, 3), handle=False),
        Refusal("ptr", (None, 0), (y, 0)),
        Refusal("ptr", (x, 0), (None, 0)),
        Refusal("ptr", (None, 3), (y, 2)),  # pointers before lengths
        Refusal("len", (x, 0), (y, 3)),
        Refusal("len", (x, 3), (y, 2)),
        Refusal("empty", (x, 0), (y, 0)),
        Refusal("x values must be distinct", ([1.0, 1.0], 2), (y, 2)),
    ]


def _hermite_refusals():
    x, y, dy = X3, [1.0, 3.0, 7.0], [0.5, -1.0, 2.0]
    return [
        Refusal("null", (None, 3), (None, 3), (None, 3), handle=False),
        Refusal("ptr", (None, 3), (y, 3), (dy, 3)),
        Refusal("ptr", (x, 3), (None, 3), (dy, 3)),
        Refusal("ptr", (x, 3), (y, 3), (None, 3)),
        Refusal("ptr", (x, 0), (y, 0), (None, 0)),
        Refusal("ptr", (x, 3), (y, 3), (None, 2)),
        Refusal("len", (x, 3), (y, 3), (dy, 2)),
        Refusal("len", (x, 3), (y, 2), (dy, 3)),
        Refusal("len", (x, 0), (y, 0), (dy, 3)),  # lengths before emptiness
        Refusal("empty", (x, 0), (y, 0), (dy, 0)),
    ]


SIZE_MAX = 2**64 - 1


def _least_squares_refusals():
    # The degree is the model's: each refusal creates its own.
    x, y = X3, [1.0, 3.0, 5.0]
    return [
        Refusal("null", (None, 3), (None, 3), handle=False),
        Refusal("null", (x, 3), (y, 2), handle=False),
        Refusal("ptr", (None, 3), (None, 3)),
        Refusal("ptr", (None, 3), (y, 3)),
        Refusal("ptr", (x, 3), (None, 3)),
        Refusal("ptr", (None, 0), (y, 0)),
        Refusal("ptr", (x, 0), (None, 0)),
        Refusal("ptr", (None, 3), (y, 2)),  # pointers before lengths
        Refusal("x and y must have the same length (3 vs 2)", (x, 3), (y, 2)),
        Refusal("x and y must have the same length (0 vs 3)", (x, 0), (y, 3)),
        Refusal("empty", (x, 0), (y, 0)),
        Refusal("empty", (x, 0), (y, 0), create=(5,)),  # emptiness before the point count
        Refusal("Need at least 3 points for degree 2 polynomial", (x[:2], 2), (y[:2], 2), create=(2,)),
        Refusal("Need at least 4 points for degree 3 polynomial", (x, 3), (y, 3), create=(3,)),
        Refusal("Need at least 18446744073709551616 points for degree 18446744073709551615 polynomial",
                (x, 3), (y, 3), create=(SIZE_MAX,), fitted=False),  # no fit of that degree succeeds
        Refusal("Singular matrix near pivot 1", ([2.0, 2.0, 2.0], 3), (y, 3)),
    ]


def _rbf_refusals():
    x, y = [0.0, 1.0, 2.0, 3.0], [1.0, 2.0, 0.0, 1.0]
    return [
        Refusal("null", (None, 3), (None, 2), handle=False),
        Refusal("ptr", (None, 4), (y, 4)),
        Refusal("ptr", (x, 4), (None, 4)),
        Refusal("ptr", (None, 0), (None, 0)),
        Refusal("ptr", (x, 3), (None, 2)),  # pointers before lengths
        Refusal("x and y must have the same length (3 vs 2)", (x, 3), (y, 2)),
        Refusal("x and y must have the same length (0 vs 4)", (x, 0), (y, 4)),
        Refusal("empty", (x, 0), (y, 0)),
        Refusal("x values must be distinct", ([0.0, 2.0, 0.0], 3), (y, 3)),
    ]


def _chebyshev_refusals():
    # On a model of 10 nodes; the fit takes the y values only.
    wrong = "Expected 10 y values (one for each Chebyshev node), got {}"
    return [
        Refusal("null", (None, 10), handle=False),
        Refusal("null", ([1.0] * 9, 9), handle=False),
        Refusal("ptr", (None, 10)),
        Refusal("ptr", (None, 0)),
        Refusal(wrong.format(9), ([1.0] * 9, 9)),
        Refusal(wrong.format(11), ([1.0] * 11, 11)),
        Refusal(wrong.format(0), ([1.0], 0)),
        Refusal(wrong.format(9), ([1.0] * 9, 9), fitted=False),  # an unfitted model stays unfitted
    ]


def _chebyshev(clenshaw):
    # Queries inside the interval, so that no range text can come first.
    return Group("chebyshev", ([1.0, 2.0, 3.0],), create_args=(3, -1.0, 1.0, clenshaw),
                 id="chebyshev-clenshaw" if clenshaw else "chebyshev-direct",
                 not_fitted="Interpolator not fitted. Call fit(y) first.",
                 fit_pointers_text="pointer must not be null", pointers_text="pointer must not be null",
                 out_first=True, n0_shortcut=False,
                 refused_create=(0, 0.0, 1.0, True), query=0.0, queries=(0.5, -0.5),
                 fit_refusals=_chebyshev_refusals(),
                 refusal_model=((10, 0.0, 2.0, clenshaw), ([float(k) for k in range(10)],)),
                 probes=(0.0, 0.3, 0.7, 1.0), refit=(([0.0, 0.0, 0.0],), 0.5, 0.0))


XY_QUADRATIC = ([0.0, 1.0, 2.0, 4.0], [1.0, -1.0, 3.0, 2.0])
GROUPS = {g.id: g for g in [
    Group("linear", (X3, [0.0, 10.0, 20.0]), queries=(1.0,), fit_refusals=_linear_refusals(),
          refit=(([10.0, 11.0, 12.0], [5.0, 5.0, 5.0]), 11.5, 5.0)),
    Group("newton", (X3, [1.0, 3.0, 7.0]), fit_refusals=_xy_refusals(X3, [1.0, 3.0, 7.0]),
          refit=(([4.0], [4.0]), 5.0, 4.0)),
    Group("hermite", (X3, [1.0, 3.0, 7.0], [0.5, -1.0, 2.0]),
          not_fitted="Interpolator not fitted. Call fit(x, y, dy) first.",
          fit_pointers_text="x_ptr, y_ptr, and dy_ptr must be non-null",
          fit_length_text="x, y, and dy must all have the same length", empty_text="x, y, and dy cannot be empty",
          fit_refusals=_hermite_refusals(), refit=(([4.0], [4.0], [4.0]), 5.0, 8.0)),
    Group("lagrange", (X3, [1.0, 3.0, 7.0]), fit_refusals=_xy_refusals(X3, [1.0, 3.0, 7.0]),
          refit=(([4.0], [9.0]), -100.0, 9.0)),
    Group("quadratic", XY_QUADRATIC, minimum=3,
          count_text="Quadratic interpolation requires at least 3 data points",
          fit_refusals=_sorted_knot_refusals(*XY_QUADRATIC),
          refit=(([10.0, 11.0, 12.0], [5.0, 5.0, 5.0]), 11.5, 5.0)),
    Group("cubic_spline", XY_QUADRATIC, minimum=2,
          count_text="Cubic spline interpolation requires at least 2 data points",
          fit_refusals=_sorted_knot_refusals(*XY_QUADRATIC),
          refit=(([10.0, 11.0, 12.0], [5.0, 5.0, 5.0]), 11.5, 5.0)),
    Group("least_squares", (X3, [1.0, 3.0, 5.0]), create_args=(1,), null_text="least squares handle is null",
          fit_pointers_text="pointer is null", fit_refusals=_least_squares_refusals(),
          refusal_model=((1,), ([0.0, 1.0, 2.0, 3.0, 4.0, 5.0], [math.cos(v) for v in range(6)])),
          refit=(([5.0, 6.0, 7.0], [-1.0, -1.0, -1.0]), 100.0, -1.0)),
    Group("rbf", ([0.0, 1.0, 3.0, 4.5], [1.0, 0.0, 2.0, -1.0]), create_args=(0, 1.0),
          fit_pointers_text="pointer must not be null", fit_refusals=_rbf_refusals(), counted=True,
          refit=(([4.0], [4.0]), 4.0, 4.0)),
    _chebyshev(True),
    _chebyshev(False),
]}


def over(*ids):
    """Parametrizes a test's `group` over the named groups (all by default)."""
    groups = [GROUPS[i] for i in ids] if ids else list(GROUPS.values())
    return pytest.mark.parametrize("group", groups, ids=[g.id for g in groups])


def group_fixture(*ids):
    """A `group` fixture over the named groups, for a file whose every test
    that takes `group` runs on each of them."""
    return pytest.fixture(name="group", params=[GROUPS[i] for i in ids], ids=list(ids))(lambda request: request.param)


@pytest.fixture
def handles(lib):
    """make(group, *create_args) creates a handle (the group's own create
    arguments when none are given) that is destroyed after the test."""
    made = []

    def make(group, *create_args):
        h = group.create(lib, *create_args)
        assert h, last_error(lib)
        made.append((group, h))
        return h

    yield make
    for group, h in made:
        group.fn(lib, "destroy")(h)


@pytest.fixture
def handle(handles, group):
    """A fresh handle of the test's group."""
    return handles(group)


@pytest.fixture
def fitted(lib, group, handle):
    """The handle fitted with the group's data."""
    assert group.fit(lib, handle, *group.data) == 0, last_error(lib)
    return handle
