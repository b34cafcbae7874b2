"""Prints the bits of every model's fit and values, through the Python module
and, given the path of libkestrava.so, through the C face: a run whose output
must not change from one processor to another. The data reach every loop of
the vector-kernel tables (pairs, blocks and groups of queries, the Clenshaw
blocks, the blocked elimination), so a table the processor cannot run ends
the run with an illegal instruction, and any table that rounds otherwise
changes a line.

Usage: smoke.py [path/to/libkestrava.so]
"""
import ctypes
import math
import random
import sys

import numpy as np

import kestrava


def hexes(values):
    return " ".join(float(v).hex() for v in values)


def data(n, seed, lo=-3.0, hi=5.0):
    rng = random.Random(seed)
    x = sorted(rng.uniform(lo, hi) for _ in range(n))
    return x, [math.sin(v) * math.exp(0.1 * v) for v in x]


# 64 centres, enough for the blocked elimination, near a grid but not on one.
def centres():
    x = [-3.0 + 0.125 * k + 0.03 * math.sin(k) for k in range(64)]
    return x, [math.sin(v) * math.exp(0.1 * v) for v in x]


QUERIES = [-3.5 + 9.0 * k / 67 for k in range(68)] + [math.nan, math.inf, -0.0]
INSIDE = [-3.0 + 8.0 * k / 70 for k in range(71)]  # the Chebyshev models' interval


def show(name, model, extra=(), queries=QUERIES):
    print(f"{name}: {hexes(model(np.array(queries)))}")
    print(f"{name} list: {hexes(model(random.Random(5).sample(queries, len(queries))))}")
    for label, values in extra:
        print(f"{name} {label}: {hexes(values)}")


def python_face():
    x, y = data(50, 1)
    grid = [-3.0 + 0.125 * k for k in range(65)]
    grid_y = [math.cos(v) for v in grid]
    for cls in (kestrava.LinearInterpolator, kestrava.QuadraticInterpolator, kestrava.CubicSplineInterpolator):
        for label, (xs, ys) in (("scattered", (x, y)), ("grid", (grid, grid_y))):
            m = cls()
            m.fit(xs, ys)
            show(f"{cls.__name__} {label}", m)

    x, y = data(14, 2)
    newton = kestrava.NewtonInterpolator()
    newton.fit(x, y)
    show("Newton", newton, [("coefficients", newton.get_coefficients())])
    x, y = data(9, 3)
    hermite = kestrava.HermiteInterpolator()
    hermite.fit(x, y, [math.cos(v) for v in x])
    show("Hermite", hermite, [("coefficients", hermite.get_coefficients())])

    x, y = data(33, 4)
    lagrange = kestrava.LagrangeInterpolator()
    lagrange.fit(x, y)
    lagrange.add_point(5.5, 0.25)
    show("Lagrange", lagrange)

    for clenshaw in (True, False):
        cheb = kestrava.ChebyshevInterpolator(24, -3.0, 5.0, clenshaw)
        cheb.fit_function(lambda v: math.atan(v) + 0.5 * v)
        show(f"Chebyshev clenshaw={clenshaw}", cheb, [("coefficients", cheb.get_coefficients())], INSIDE)

    x, y = data(300, 6)
    for degree in (1, 7):
        ls = kestrava.LeastSquaresInterpolator(degree)
        ls.fit(x, y)
        show(f"LeastSquares {degree}", ls, [("coefficients", ls.get_coefficients() + [ls.r_squared()])])

    x, y = centres()
    for kernel in ("gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"):
        rbf = kestrava.RBFInterpolator(kernel, 3.0)
        rbf.fit(x, y)
        show(f"RBF {kernel}", rbf, [("weights", rbf.get_weights())])
    rbf = kestrava.RBFInterpolator("gaussian", 1.5)
    rbf.fit(grid, grid_y)
    show("RBF gaussian grid", rbf, [("weights", rbf.get_weights())])


def c_face(path):
    lib = ctypes.CDLL(path)
    p = ctypes.POINTER(ctypes.c_double)

    def arr(values):
        return (ctypes.c_double * len(values))(*values)

    def declare(name, restype, *argtypes):
        fn = getattr(lib, name)
        fn.restype, fn.argtypes = restype, list(argtypes)
        return fn

    def values(method, handle, queries=QUERIES):
        eval_many = declare(f"kestrava_{method}_eval_many", ctypes.c_int32, ctypes.c_void_p, p, ctypes.c_size_t, p)
        out = arr([0.0] * len(queries))
        assert eval_many(handle, arr(queries), len(queries), out) == 0
        return list(out)

    xy = (ctypes.c_int32, ctypes.c_void_p, p, ctypes.c_size_t, p, ctypes.c_size_t)
    x, y = data(33, 4)
    h = declare("kestrava_lagrange_create", ctypes.c_void_p)()
    assert declare("kestrava_lagrange_fit", *xy)(h, arr(x), len(x), arr(y), len(y)) == 0
    print(f"C lagrange: {hexes(values('lagrange', h))}")
    declare("kestrava_lagrange_destroy", None, ctypes.c_void_p)(h)

    h = declare("kestrava_chebyshev_create", ctypes.c_void_p, ctypes.c_size_t, ctypes.c_double, ctypes.c_double,
                ctypes.c_bool)(24, -3.0, 5.0, True)
    y = [math.atan(v) for v in data(24, 8)[0]]
    assert declare("kestrava_chebyshev_fit", ctypes.c_int32, ctypes.c_void_p, p, ctypes.c_size_t)(h, arr(y), 24) == 0
    print(f"C chebyshev: {hexes(values('chebyshev', h, INSIDE))}")
    declare("kestrava_chebyshev_destroy", None, ctypes.c_void_p)(h)

    x, y = data(300, 6)
    h = declare("kestrava_least_squares_create", ctypes.c_void_p, ctypes.c_size_t)(7)
    assert declare("kestrava_least_squares_fit", *xy)(h, arr(x), len(x), arr(y), len(y)) == 0
    print(f"C least_squares: {hexes(values('least_squares', h))}")
    declare("kestrava_least_squares_destroy", None, ctypes.c_void_p)(h)

    x, y = centres()
    for kernel in range(5):
        h = declare("kestrava_rbf_create", ctypes.c_void_p, ctypes.c_uint32, ctypes.c_double)(kernel, 3.0)
        assert declare("kestrava_rbf_fit", *xy)(h, arr(x), len(x), arr(y), len(y)) == 0
        print(f"C rbf {kernel}: {hexes(values('rbf', h))}")
        declare("kestrava_rbf_destroy", None, ctypes.c_void_p)(h)


if __name__ == "__main__":
    python_face()
    if len(sys.argv) > 1:
        c_face(sys.argv[1])
