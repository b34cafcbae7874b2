"""Loads the C face through ctypes, with every prototype taken from the public
header, from both shared objects that carry it: libkestrava.so (path in
KESTRAVA_LIB) and the Python extension module, when it is installed."""
import ctypes
import importlib.util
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


class Exports:
    """Calls one group's kestrava_<method>_* exports from Python sequences."""

    def __init__(self, method):
        self.method = method

    def fn(self, lib, op):
        return getattr(lib, f"kestrava_{self.method}_{op}")

    def fit(self, lib, handle, *arrays, lengths=None):
        """Passes each array and its length; None for an array passes a null
        pointer, and a length left out or None is the array's own length."""
        if lengths is None:
            lengths = [None] * len(arrays)
        args = []
        for a, n in zip(arrays, lengths, strict=True):  # a length too few or too many is a test's mistake
            args += [None if a is None else doubles(a), len(a) if n is None else n]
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
