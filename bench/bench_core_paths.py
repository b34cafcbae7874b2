"""The core's heavy paths against the NumPy and SciPy call a user would
otherwise make, side by side in one process, one BLAS thread.

  knot search    10^6 shuffled queries as a float64 array on 10^6 knots:
                 numpy.linspace(0, 10, 10**6), whose steps just miss the
                 uniform-grid tolerance, a random non-uniform grid (steps
                 uniform in [0.2, 1.8] times the mean) and scattered knots
                 (sorted uniform samples), plus 10^3 of the last two; linear against numpy.interp, cubic spline against
                 CubicSpline (not-a-knot), quadratic against the same
                 CubicSpline (no piecewise quadratic exists in either library)
  gaussian grid  RBF gaussian on 1000 centres numpy.linspace(0, 50, 1000),
                 epsilon 10, 10^4 queries in the grid, against the legacy
                 scipy.interpolate.Rbf (which scales r by 1/epsilon, so it is
                 given 1/10) and RBFInterpolator (degree=-1), both fed chunks
                 of 10^3 queries (their temporaries are queries x centres)
  spline fit     10^6 knots through the C face (kestrava_cubic_spline_fit via
                 ctypes, which copies both arrays) against CubicSpline(x, y)
  barycentric    100 Chebyshev points of [-1, 1], data exp, 10^6 queries,
                 against BarycentricInterpolator, which is fed 10 chunks of
                 10^5 queries (in one piece its temporaries would be n x 10^6)

Every round times each contender of every row once, in turn; the figures are
the median over the rounds (ns per query, per knot for the fit) and the
peer's time over kestrava's (above 1: kestrava is faster) as the median of
the per-round ratios with their range over the rounds. The last column is the
largest difference of the two results relative to the largest value, a check
that both compute the same function; blank where they differ by design.

Run: python bench/bench_core_paths.py [rounds]
"""


import one_blas_thread  # noqa: F401  (first: before NumPy loads BLAS)

import ctypes
import statistics
import sys
import time
import warnings

import numpy as np
from scipy import interpolate

import kestrava
from timing import QUADRATIC_PEER_NOTE

SEARCH_QUERIES = 1_000_000
RBF_QUERIES = 10_000
BARY_QUERIES = 1_000_000
BARY_CHUNK = 100_000
RBF_CHUNK = 1_000
FIT_KNOTS = 1_000_000


class Row:
    def __init__(self, label, per, unit, ours, peers, check=True):
        self.label, self.per, self.unit = label, per, unit
        self.ours = ours
        self.peers = peers  # [(name, callable)]
        self.check = check
        self.times = [[] for _ in range(1 + len(peers))]

    def run_round(self):
        for i, fn in enumerate([self.ours] + [fn for _, fn in self.peers]):
            start = time.perf_counter_ns()
            fn()
            self.times[i].append((time.perf_counter_ns() - start) / self.per)

    def difference(self):
        if not self.check:
            return None
        ours = np.asarray(self.ours(), dtype=float)
        peer = np.asarray(self.peers[0][1](), dtype=float)
        return float(np.max(np.abs(ours - peer)) / np.max(np.abs(peer)))


def ratio_text(peer, ours):
    ratios = [p / o for p, o in zip(peer, ours)]
    return f"{statistics.median(ratios):6.1f}x [{min(ratios):.1f}-{max(ratios):.1f}]"


def chunked(f, q, size):
    """f over q in pieces of `size` queries, joined."""
    return lambda: np.concatenate([f(q[i:i + size]) for i in range(0, q.size, size)])


def random_grid(rng, n, span):
    steps = rng.uniform(0.2, 1.8, n - 1) * (span / (n - 1))
    return np.concatenate(([0.0], np.cumsum(steps)))


def scattered_grid(rng, n, span):
    """Sorted uniform samples: far from any straight line, so no guess holds."""
    x = np.sort(rng.uniform(0.0, span, n))
    x[0], x[-1] = 0.0, span
    return x


def search_rows(rng):
    rows = []
    grids = (
        ("linspace 10^6", np.linspace(0.0, 10.0, 10**6)),
        ("random   10^6", random_grid(rng, 10**6, 10.0)),
        ("random   10^3", random_grid(rng, 10**3, 10.0)),
        ("scattered 10^6", scattered_grid(rng, 10**6, 10.0)),
        ("scattered 10^3", scattered_grid(rng, 10**3, 10.0)),
    )
    for name, x in grids:
        y = np.sin(3.0 * x) + 0.1 * x
        q = rng.permutation(rng.uniform(x[0], x[-1], SEARCH_QUERIES))
        linear = kestrava.LinearInterpolator()
        linear.fit(x, y)
        spline = kestrava.CubicSplineInterpolator()
        spline.fit(x, y)
        quadratic = kestrava.QuadraticInterpolator()
        quadratic.fit(x, y)
        peer = interpolate.CubicSpline(x, y)
        rows.append(Row(f"linear    {name} shuffled", SEARCH_QUERIES, "query", lambda f=linear, q=q: f(q),
                        [("numpy.interp", lambda q=q, x=x, y=y: np.interp(q, x, y))]))
        rows.append(Row(f"spline    {name} shuffled", SEARCH_QUERIES, "query", lambda f=spline, q=q: f(q),
                        [("CubicSpline", lambda q=q, p=peer: p(q))]))
        rows.append(Row(f"quadratic {name} shuffled", SEARCH_QUERIES, "query", lambda f=quadratic, q=q: f(q),
                        [("CubicSpline*", lambda q=q, p=peer: p(q))], check=False))
    return rows


def rbf_rows(rng):
    epsilon = 10.0
    x = np.linspace(0.0, 50.0, 1000)
    y = np.sin(x) + 0.1 * x
    q = rng.uniform(0.0, 50.0, RBF_QUERIES)
    ours = kestrava.RBFInterpolator(kernel="gaussian", epsilon=epsilon)
    ours.fit(x, y)
    rbf = interpolate.Rbf(x, y, function="gaussian", epsilon=1.0 / epsilon)
    modern = interpolate.RBFInterpolator(x[:, None], y, kernel="gaussian", epsilon=epsilon, degree=-1)
    return [Row("RBF gaussian grid n=1000", RBF_QUERIES, "query", lambda: ours(q),
                [("Rbf", chunked(rbf, q, RBF_CHUNK)),
                 ("RBFInterpolator", chunked(lambda part: modern(part[:, None]), q, RBF_CHUNK))])]


def c_face():
    lib = ctypes.CDLL(kestrava.__file__)
    lib.kestrava_cubic_spline_create.restype = ctypes.c_void_p
    lib.kestrava_cubic_spline_create.argtypes = []
    lib.kestrava_cubic_spline_destroy.restype = None
    lib.kestrava_cubic_spline_destroy.argtypes = [ctypes.c_void_p]
    doubles = ctypes.POINTER(ctypes.c_double)
    lib.kestrava_cubic_spline_fit.restype = ctypes.c_int32
    lib.kestrava_cubic_spline_fit.argtypes = [ctypes.c_void_p, doubles, ctypes.c_size_t, doubles, ctypes.c_size_t]
    lib.kestrava_cubic_spline_eval_many.restype = ctypes.c_int32
    lib.kestrava_cubic_spline_eval_many.argtypes = [ctypes.c_void_p, doubles, ctypes.c_size_t, doubles]
    return lib


def spline_fit_rows(rng):
    lib = c_face()
    doubles = ctypes.POINTER(ctypes.c_double)
    x = random_grid(rng, FIT_KNOTS, 1000.0)
    y = np.cos(x / 7.0) + 0.01 * x
    probe = rng.uniform(x[0], x[-1], 1000)
    handle = lib.kestrava_cubic_spline_create()
    xp, yp = x.ctypes.data_as(doubles), y.ctypes.data_as(doubles)

    def ours():
        if lib.kestrava_cubic_spline_fit(handle, xp, FIT_KNOTS, yp, FIT_KNOTS) != 0:
            raise RuntimeError("fit failed")
        out = np.empty_like(probe)
        lib.kestrava_cubic_spline_eval_many(handle, probe.ctypes.data_as(doubles), probe.size,
                                            out.ctypes.data_as(doubles))
        return out

    return [Row("spline fit 10^6 knots, C face", FIT_KNOTS, "knot", ours,
                [("CubicSpline", lambda: interpolate.CubicSpline(x, y)(probe))])]


def barycentric_rows(rng):
    n = 100
    x = np.sort(np.cos((2 * np.arange(n) + 1) * np.pi / (2 * n)))
    y = np.exp(x)
    q = rng.uniform(-1.0, 1.0, BARY_QUERIES)
    ours = kestrava.LagrangeInterpolator()
    ours.fit(x, y)
    peer = interpolate.BarycentricInterpolator(x, y)

    return [Row("barycentric n=100, 10^6 queries", BARY_QUERIES, "query", lambda: ours(q),
                [("BarycentricInterp.", chunked(peer, q, BARY_CHUNK))])]


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    rng = np.random.default_rng(2024)
    rows = search_rows(rng) + rbf_rows(rng) + spline_fit_rows(rng) + barycentric_rows(rng)
    for _ in range(rounds):
        for row in rows:
            row.run_round()

    print(f"median ns per query (fit: per knot) over {rounds} interleaved rounds; "
          "ratio = peer time / kestrava time, median [range]")
    header = f"{'case':40s} {'kestrava':>9s}  {'peer':>18s} {'ns':>9s} {'ratio':>20s}  {'rel. diff':>9s}"
    print(header)
    print("-" * len(header))
    for row in rows:
        ours = row.times[0]
        difference = row.difference()
        diff = f"{difference:9.1e}" if difference is not None else ""
        for k, (name, _) in enumerate(row.peers):
            peer = row.times[k + 1]
            label = row.label if k == 0 else ""
            mine = f"{statistics.median(ours):9.2f}" if k == 0 else " " * 9
            print(f"{label:40s} {mine}  {name:>18s} {statistics.median(peer):9.2f} "
                  f"{ratio_text(peer, ours):>20s}  {diff if k == 0 else '':>9s}")
    print("-" * len(header))
    print(QUADRATIC_PEER_NOTE)


if __name__ == "__main__":
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        main()
