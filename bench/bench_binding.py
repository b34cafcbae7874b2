"""What the Python face adds to the core: fits and updates given float64
arrays, against the same call through the C face and against the SciPy or
NumPy call a user would otherwise make; and one scalar call of each model,
against a Python call of math.fabs.

Fits and updates. The C face is called through ctypes on the very shared
object that serves the Python module, with pointers into the same arrays.
ctypes itself costs some hundreds of nanoseconds per call, which would
flatter the Python face on the short rows, so its own cost (the same export given a null
handle, which fails at once) is measured beside it and taken off: "C face"
is the export's time less that floor. Peers: scipy.interpolate.CubicSpline
(not-a-knot, like the spline here), numpy.polynomial.Polynomial.fit,
BarycentricInterpolator and its set_yi, scipy.interpolate.RBFInterpolator
(gaussian, degree=-1: the same plain system). Every round times each
contender in turn (a short call repeated so that its timing spans a few
milliseconds); the figures are medians over the rounds, the ratios medians
of the per-round ratios with their range.

  py/C    the Python face's time over the C face's (1.00: nothing added)
  vs peer the peer's time over the Python face's (above 1: kestrava faster)

Scalar calls. f(0.5) with f a small fitted model, and fabs(0.5), each timed
by timeit in the same process, in interleaved rounds; the ratio is the
model's time over fabs's, median [range] over the rounds. The classes have
only the interpreter's call slot (no vectorcall), so every call pays for a
tuple of its arguments that a builtin such as fabs does not, and for the
borrow flag's two atomic operations. The last row, staticmethod(math.fabs),
does fabs's own work through the call slot, a measure of the first.

BLAS runs on one thread, as kestrava starts none.

Run: python bench/bench_binding.py [rounds]
"""


import one_blas_thread  # noqa: F401  (first: before NumPy loads BLAS)

import ctypes
import math
import statistics
import sys
import time
import timeit
import warnings

import numpy as np
from scipy import interpolate

import kestrava

MIN_TIMING = 0.005
SCALAR_CALLS = 100_000
SCALAR_ROUNDS = 15

lib = ctypes.CDLL(kestrava.__file__)
VOID, SIZE, DOUBLE = ctypes.c_void_p, ctypes.c_size_t, ctypes.c_double


def export(name, restype, *argtypes):
    function = getattr(lib, name)
    function.restype = restype
    function.argtypes = argtypes
    return function


def pointer(array):
    return array.ctypes.data


def array_args(arrays):
    args = []
    for array in arrays:
        args += [pointer(array), array.size]
    return args


def seconds(call, count):
    """Per call, over `count` calls in a row."""
    start = time.perf_counter()
    for _ in range(count):
        call()
    return (time.perf_counter() - start) / count


def rounds_of(contenders, rounds):
    # Short calls are repeated so that each timing spans a few milliseconds.
    counts = [max(1, int(MIN_TIMING / seconds(call, 1))) for call in contenders]
    times = [[] for _ in contenders]
    for _ in range(rounds):
        for i, call in enumerate(contenders):
            times[i].append(seconds(call, counts[i]))
    return times


def duration(times):
    t = statistics.median(times)
    return f"{t * 1e3:7.2f} ms" if t >= 1e-3 else f"{t * 1e6:7.2f} us"


def ratio_text(numerator, denominator):
    ratios = [a / b for a, b in zip(numerator, denominator)]
    return f"{statistics.median(ratios):5.2f} [{min(ratios):4.2f}-{max(ratios):4.2f}]"


class CFace:
    """One model behind a C handle, with the export's null-handle call as the
    measure of what ctypes alone costs for the same argument list."""

    def __init__(self, method, create_args, create_types, call, call_types, arrays, fitted_with=None):
        create = export(f"kestrava_{method}_create", VOID, *create_types)
        self.destroy = export(f"kestrava_{method}_destroy", None, VOID)
        self.handle = create(*create_args)
        if fitted_with is not None:
            fit = export(f"kestrava_{method}_fit", ctypes.c_int32, VOID, *(VOID, SIZE) * len(fitted_with))
            if fit(self.handle, *array_args(fitted_with)) != 0:
                raise RuntimeError(f"kestrava_{method}_fit failed")
        function = export(f"kestrava_{method}_{call}", ctypes.c_int32, VOID, *call_types)
        args = array_args(arrays)
        self.call = lambda: function(self.handle, *args)
        self.floor = lambda: function(None, *args)
        if self.call() != 0:
            raise RuntimeError(f"kestrava_{method}_{call} failed")

    def __del__(self):
        self.destroy(self.handle)


def fit_rows(rng):
    big = 1_000_000
    x_big = np.cumsum(rng.uniform(0.5, 1.5, big))
    y_big = np.sin(x_big / 50.0)
    x_lsq = np.linspace(-1.0, 1.0, 100_000)
    y_lsq = np.cos(3.0 * x_lsq) + rng.normal(0.0, 0.1, x_lsq.size)
    x_1000 = np.cos((2 * np.arange(1000) + 1) * np.pi / 2000)
    y_1000 = np.exp(x_1000)
    y_new = np.exp(-x_1000)
    x_rbf = np.arange(300.0)
    y_rbf = np.sin(x_rbf / 20.0)

    xy = (VOID, SIZE, VOID, SIZE)
    rows = []

    def row(label, ours, cface, peer_name=None, peer=None):
        rows.append((label, ours, cface, peer_name, peer))

    spline = kestrava.CubicSplineInterpolator()
    row("CubicSpline fit 10^6 knots", lambda: spline.fit(x_big, y_big),
        CFace("cubic_spline", (), (), "fit", xy, (x_big, y_big)),
        "CubicSpline", lambda: interpolate.CubicSpline(x_big, y_big))
    linear = kestrava.LinearInterpolator()
    row("Linear fit 10^6 points", lambda: linear.fit(x_big, y_big),
        CFace("linear", (), (), "fit", xy, (x_big, y_big)))
    linear.fit(x_big, y_big)
    row("Linear update_y 10^6 points", lambda: linear.update_y(y_big), None)
    quadratic = kestrava.QuadraticInterpolator()
    row("Quadratic fit 10^6 points", lambda: quadratic.fit(x_big, y_big),
        CFace("quadratic", (), (), "fit", xy, (x_big, y_big)))
    lsq = kestrava.LeastSquaresInterpolator(degree=3)
    row("LeastSq fit degree 3, 10^5 points", lambda: lsq.fit(x_lsq, y_lsq),
        CFace("least_squares", (3,), (SIZE,), "fit", xy, (x_lsq, y_lsq)),
        "Polynomial.fit", lambda: np.polynomial.Polynomial.fit(x_lsq, y_lsq, 3))
    lagrange = kestrava.LagrangeInterpolator()
    row("Lagrange fit 1000 points", lambda: lagrange.fit(x_1000, y_1000),
        CFace("lagrange", (), (), "fit", xy, (x_1000, y_1000)),
        "Barycentric", lambda: interpolate.BarycentricInterpolator(x_1000, y_1000))
    lagrange.fit(x_1000, y_1000)
    barycentric = interpolate.BarycentricInterpolator(x_1000, y_1000)
    row("Lagrange update_y 1000 points", lambda: lagrange.update_y(y_new),
        CFace("lagrange", (), (), "update_y", (VOID, SIZE), (y_new,), fitted_with=(x_1000, y_1000)),
        "set_yi", lambda: barycentric.set_yi(y_new))
    newton = kestrava.NewtonInterpolator()
    row("Newton fit 1000 points", lambda: newton.fit(x_1000, y_1000),
        CFace("newton", (), (), "fit", xy, (x_1000, y_1000)))
    hermite = kestrava.HermiteInterpolator()
    row("Hermite fit 1000 points", lambda: hermite.fit(x_1000, y_1000, y_1000),
        CFace("hermite", (), (), "fit", xy + (VOID, SIZE), (x_1000, y_1000, y_1000)))
    chebyshev = kestrava.ChebyshevInterpolator(n_points=1000)
    row("Chebyshev fit 1000 nodes", lambda: chebyshev.fit(y_1000),
        CFace("chebyshev", (1000, -1.0, 1.0, True), (SIZE, DOUBLE, DOUBLE, ctypes.c_bool), "fit",
              (VOID, SIZE), (y_1000,)))
    rbf = kestrava.RBFInterpolator(kernel="gaussian", epsilon=0.2)
    row("RBF gaussian fit 300 centres", lambda: rbf.fit(x_rbf, y_rbf),
        CFace("rbf", (0, 0.2), (ctypes.c_uint32, DOUBLE), "fit", xy, (x_rbf, y_rbf)),
        "RBFInterpolator", lambda: interpolate.RBFInterpolator(
            x_rbf[:, None], y_rbf, kernel="gaussian", epsilon=0.2, degree=-1))
    return rows


def print_fits(rows, rounds):
    print(f"fits and updates from float64 arrays: median time over {rounds} rounds; ratios median [range]")
    header = (f"{'case':34s} {'python':>10s} {'C face':>10s} {'py/C':>17s}   "
              f"{'peer':>15s} {'time':>10s} {'vs peer':>17s}")
    print(header)
    print("-" * len(header))
    for label, ours, cface, peer_name, peer in rows:
        contenders = [ours] + ([cface.call, cface.floor] if cface else []) + ([peer] if peer else [])
        times = rounds_of(contenders, rounds)
        t_ours = times.pop(0)
        line = f"{label:34s} {duration(t_ours)} "
        if cface:
            raw, floor = times.pop(0), times.pop(0)
            t_c = [max(r - f, 1e-9) for r, f in zip(raw, floor)]
            line += f"{duration(t_c)} {ratio_text(t_ours, t_c):>17s}   "
        else:
            line += f"{'-':>10s} {'-':>17s}   "
        if peer:
            t_peer = times.pop(0)
            line += f"{peer_name:>15s} {duration(t_peer)} {ratio_text(t_peer, t_ours):>17s}"
        print(line)


def scalar_models():
    x = np.linspace(0.0, 10.0, 1000)
    y = np.sin(x)
    xs = [0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0]
    ys = [math.sin(v) for v in xs]
    models = []
    linear = kestrava.LinearInterpolator()
    linear.fit(x, y)
    models.append(("Linear, 10^3 knots", linear))
    spline = kestrava.CubicSplineInterpolator()
    spline.fit(x, y)
    models.append(("CubicSpline, 10^3 knots", spline))
    quadratic = kestrava.QuadraticInterpolator()
    quadratic.fit(x, y)
    models.append(("Quadratic, 10^3 knots", quadratic))
    for name, cls in (("Newton", kestrava.NewtonInterpolator), ("Lagrange", kestrava.LagrangeInterpolator)):
        model = cls()
        model.fit(xs, ys)
        models.append((f"{name}, 8 points", model))
    hermite = kestrava.HermiteInterpolator()
    hermite.fit(xs, ys, ys)
    models.append(("Hermite, 8 points", hermite))
    lsq = kestrava.LeastSquaresInterpolator(degree=3)
    lsq.fit(xs, ys)
    models.append(("LeastSq, degree 3", lsq))
    rbf = kestrava.RBFInterpolator(kernel="linear")
    rbf.fit(xs, ys)
    models.append(("RBF linear kernel, 8 centres", rbf))
    chebyshev = kestrava.ChebyshevInterpolator(n_points=8)
    chebyshev.fit(ys)
    models.append(("Chebyshev, 8 nodes, Clenshaw", chebyshev))
    # fabs's own work, reached through the call slot: what any callable
    # without vectorcall pays on top of a builtin's call.
    models.append(("reference: staticmethod(math.fabs)", staticmethod(math.fabs)))
    return models


def print_scalars(models):
    print(f"one scalar call f(0.5) against fabs(0.5): median ns of {SCALAR_ROUNDS} interleaved rounds "
          f"of {SCALAR_CALLS} calls")
    header = f"{'model':34s} {'kestrava':>9s} {'fabs':>7s} {'ratio':>17s}"
    print(header)
    print("-" * len(header))
    fabs_timer = timeit.Timer("fabs(0.5)", globals={"fabs": math.fabs})
    for label, model in models:
        timer = timeit.Timer("f(0.5)", globals={"f": model})
        ours, fabs = [], []
        for _ in range(SCALAR_ROUNDS):
            ours.append(timer.timeit(SCALAR_CALLS) / SCALAR_CALLS)
            fabs.append(fabs_timer.timeit(SCALAR_CALLS) / SCALAR_CALLS)
        print(f"{label:34s} {statistics.median(ours) * 1e9:9.1f} {statistics.median(fabs) * 1e9:7.1f} "
              f"{ratio_text(ours, fabs):>17s}")


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    rng = np.random.default_rng(2024)
    print_fits(fit_rows(rng), rounds)
    print()
    print_scalars(scalar_models())


if __name__ == "__main__":
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        main()
