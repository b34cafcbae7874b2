"""The other kestrava classes against the NumPy or SciPy call a user would
otherwise make, side by side in one process.

  Lagrange       scipy.interpolate.BarycentricInterpolator, 20 and 100
                 Chebyshev points of [-1, 1], data exp
  CubicSpline    scipy.interpolate.CubicSpline, not-a-knot, 10^3 knots
  Quadratic      the same CubicSpline: no piecewise quadratic exists in
                 either library, so the closest piecewise peer stands in
  LeastSquares   numpy.polyfit + numpy.polyval, degree 3, 10^4 points
  RBF            scipy.interpolate.RBFInterpolator, kernel='gaussian',
                 degree=-1, 200 centres; both take the kernel as
                 exp(-(epsilon r)^2), so one epsilon means the same for both
  Chebyshev      numpy.polynomial.chebyshev.chebval on the query mapped to
                 [-1, 1], the coefficients kestrava fitted; 32 points, with
                 kestrava's Clenshaw and direct sums

Rows: 10^5 queries as a float64 array (sorted and shuffled where the
position of a query matters), and one scalar call on a Python float. Each
figure is the best of several repeats, in nanoseconds per query (the
least-squares fit row: per data point); the speed-up is the peer's time over
kestrava's (above 1: kestrava is faster). The last column is the largest
difference of the two batch results relative to the largest value, a check
that both compute the same function; it is blank where they differ by design.

Run: python bench/bench_other_methods.py
"""

import math
import warnings

import numpy as np
from numpy.polynomial import chebyshev
from scipy import interpolate

import kestrava
from timing import QUADRATIC_PEER_NOTE, best_ns, scalar_ns

QUERIES = 100_000
SCALAR_CALLS = 200_000
PEER_SCALAR_CALLS = 5_000
FIT_POINTS = 10_000


def rel_diff(ours, peer):
    return np.max(np.abs(ours - peer)) / np.max(np.abs(peer))


def compare(label, ours, peer, queries, peer_scalar, same=True, scalar_calls=PEER_SCALAR_CALLS):
    batch_ours = best_ns(lambda: ours(queries), 7, QUERIES)
    batch_peer = best_ns(lambda: peer(queries), 5, QUERIES)
    scalar_ours = scalar_ns(ours, SCALAR_CALLS, 5)
    scalar_peer = scalar_ns(peer_scalar, scalar_calls, 5)
    difference = rel_diff(np.asarray(ours(queries)), np.asarray(peer(queries))) if same else None
    return label, batch_ours, batch_peer, scalar_ours, scalar_peer, difference


def chebyshev_points(n):
    return np.sort(np.cos((2 * np.arange(n) + 1) * np.pi / (2 * n)))


def lagrange_rows(rng):
    queries = rng.uniform(-1.0, 1.0, QUERIES)
    rows = []
    for n in (20, 100):
        x = chebyshev_points(n)
        ours = kestrava.LagrangeInterpolator()
        ours.fit(x, np.exp(x))
        peer = interpolate.BarycentricInterpolator(x, np.exp(x))
        rows.append(compare(f"Lagrange {n:3d} pts | Barycentric", ours, peer, queries, peer))
    return rows


def spline_rows(rng):
    steps = rng.uniform(0.2, 1.8, 999)
    x = np.concatenate(([0.0], np.cumsum(steps)))
    y = np.sin(x / 7.0) * 10.0 + x / 50.0
    spline = kestrava.CubicSplineInterpolator()
    spline.fit(x, y)
    quadratic = kestrava.QuadraticInterpolator()
    quadratic.fit(x, y)
    peer = interpolate.CubicSpline(x, y, bc_type="not-a-knot")
    shuffled = rng.uniform(x[0], x[-1], QUERIES)
    rows = []
    for order, q in (("sorted", np.sort(shuffled)), ("shuffled", shuffled)):
        rows.append(compare(f"CubicSpline 10^3 {order:8s} | CubicSpline", spline, peer, q, peer))
    for order, q in (("sorted", np.sort(shuffled)), ("shuffled", shuffled)):
        label = f"Quadratic 10^3 {order:8s} | CubicSpline*"
        rows.append(compare(label, quadratic, peer, q, peer, same=False))
    return rows


def least_squares_rows(rng):
    x = np.linspace(-1.0, 1.0, FIT_POINTS)
    y = 0.5 - x + 2.0 * x**3 + rng.normal(0.0, 0.1, FIT_POINTS)
    ours = kestrava.LeastSquaresInterpolator(degree=3)
    fit_ours = best_ns(lambda: ours.fit(x, y), 7, FIT_POINTS)
    fit_peer = best_ns(lambda: np.polyfit(x, y, 3), 7, FIT_POINTS)
    ours.fit(x, y)
    coefficients = np.polyfit(x, y, 3)
    fit_difference = rel_diff(np.asarray(ours.get_coefficients())[::-1], coefficients)
    rows = [("LeastSq fit 10^4 pts (ns/pt) | polyfit", fit_ours, fit_peer, None, None, fit_difference)]
    queries = rng.uniform(-1.0, 1.0, QUERIES)
    peer = lambda q: np.polyval(coefficients, q)
    rows.append(compare("LeastSq eval degree 3 | polyval", ours, peer, queries, peer))
    return rows


def rbf_rows(rng):
    # Spacing 0.05 and epsilon 10: neighbouring kernels overlap well while the
    # system stays solvable to many digits for both.
    epsilon = 10.0
    uniform = np.linspace(0.0, 10.0, 200)
    jittered = np.sort(uniform + rng.uniform(-0.02, 0.02, 200))
    queries = rng.uniform(0.0, 10.0, QUERIES)
    rows = []
    for name, x in (("uniform", uniform), ("jittered", jittered)):
        y = np.sin(x) + 0.1 * x
        ours = kestrava.RBFInterpolator(kernel="gaussian", epsilon=epsilon)
        ours.fit(x, y)
        peer = interpolate.RBFInterpolator(x[:, None], y, kernel="gaussian", epsilon=epsilon, degree=-1)
        batch = lambda q, peer=peer: peer(q[:, None])  # scipy wants points as rows
        scalar = lambda q, peer=peer: peer(np.array([[q]]))[0]
        label = f"RBF 200 {name:8s} centres | RBF"
        rows.append(compare(label, ours, batch, queries, scalar, scalar_calls=PEER_SCALAR_CALLS // 5))
    return rows


def chebyshev_rows(rng):
    x_min, x_max = -2.0, 3.0
    mid, half = 0.5 * (x_min + x_max), 0.5 * (x_max - x_min)
    ours = kestrava.ChebyshevInterpolator(n_points=32, x_min=x_min, x_max=x_max)
    ours.fit_function(lambda v: math.exp(v) * math.sin(3.0 * v))
    coefficients = np.asarray(ours.get_coefficients())
    peer = lambda q: chebyshev.chebval((q - mid) / half, coefficients)
    queries = rng.uniform(x_min, x_max, QUERIES)
    rows = []
    for use_clenshaw, name in ((True, "Clenshaw"), (False, "direct")):
        ours.set_method(use_clenshaw)
        rows.append(compare(f"Chebyshev 32 {name:8s} | chebval", ours, peer, queries, peer))
    return rows


def main():
    rng = np.random.default_rng(2024)
    rows = lagrange_rows(rng) + spline_rows(rng) + least_squares_rows(rng) + rbf_rows(rng) + chebyshev_rows(rng)

    print("ns per query (best of repeats); speed-up = peer time / kestrava time")
    groups = f"{'':40s} {'-- 10^5 queries, array --':^29s}   {'-- one call on a float --':^30s}"
    header = (
        f"{'kestrava case | peer':40s} {'kestrava':>9s} {'peer':>9s} {'speed-up':>9s}   "
        f"{'kestrava':>9s} {'peer':>10s} {'speed-up':>9s}   {'rel. diff':>9s}"
    )
    print(groups)
    print(header)
    print("-" * len(header))
    for label, b_ours, b_peer, s_ours, s_peer, difference in rows:
        scalar = "" if s_ours is None else f"{s_ours:9.1f} {s_peer:10.1f} {s_peer / s_ours:8.1f}x"
        diff = f"{difference:9.1e}" if difference is not None else ""
        print(f"{label:40s} {b_ours:9.2f} {b_peer:9.2f} {b_peer / b_ours:8.1f}x   {scalar:30s}   {diff:>9s}")
    print("-" * len(header))
    print(QUADRATIC_PEER_NOTE)


if __name__ == "__main__":
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        main()
