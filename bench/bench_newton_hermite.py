"""NewtonInterpolator and HermiteInterpolator against scipy's KroghInterpolator.

All three evaluate the one interpolating polynomial in Newton form: Krogh is
given the same nodes, for Hermite each node twice with its value and then its
derivative. Sizes are counted in conditions (values plus derivatives): 10, 50
and 200, that is 5, 25 and 100 Hermite points. Nodes are Chebyshev points of
[-1, 1] in Leja order; data are exp and its derivative. Rows: 10^5 shuffled queries in
[-1, 1] as a float64 array, and one scalar call on a Python float. Each figure
is the best of several repeats, in nanoseconds per query; the speed-up is
Krogh's time over kestrava's (above 1: kestrava is faster). The last column is
the largest difference of the two batch results, relative to the largest
value, as a check that both compute the same polynomial.

Run: python bench/bench_newton_hermite.py
"""

import warnings

import numpy as np
from scipy.interpolate import KroghInterpolator

import kestrava
from timing import best_ns, scalar_ns

QUERIES = 100_000
SCALAR_CALLS = 200_000
PEER_SCALAR_CALLS = 2_000
CONDITIONS = (10, 50, 200)


def chebyshev_points(n):
    """Chebyshev points of [-1, 1] in Leja order (each next point the one with
    the largest product of distances to those before): it keeps the Newton
    form of a high degree stable, where in monotone order both methods lose
    every digit at 200 points."""
    rest = np.cos((2 * np.arange(n) + 1) * np.pi / (2 * n))
    chosen = [0]
    log_distance = np.log(np.abs(rest - rest[0]))
    for _ in range(n - 1):
        log_distance[chosen] = -np.inf
        k = int(np.argmax(log_distance))
        chosen.append(k)
        log_distance += np.log(np.abs(rest - rest[k]))
    return rest[chosen]


def newton_pair(conditions):
    x = chebyshev_points(conditions)
    ours = kestrava.NewtonInterpolator()
    ours.fit(x, np.exp(x))
    return ours, KroghInterpolator(x, np.exp(x))


def hermite_pair(conditions):
    x = chebyshev_points(conditions // 2)
    y = np.exp(x)
    ours = kestrava.HermiteInterpolator()
    ours.fit(x, y, y)
    return ours, KroghInterpolator(np.repeat(x, 2), np.column_stack([y, y]).ravel())


def measure(label, ours, krogh, queries):
    batch_ours = best_ns(lambda: ours(queries), 7, QUERIES)
    batch_krogh = best_ns(lambda: krogh(queries), 5, QUERIES)
    scalar_ours = scalar_ns(ours, SCALAR_CALLS, 7)
    scalar_krogh = scalar_ns(krogh, PEER_SCALAR_CALLS, 5)
    expected = krogh(queries)
    difference = np.max(np.abs(ours(queries) - expected)) / np.max(np.abs(expected))
    return label, batch_ours, batch_krogh, scalar_ours, scalar_krogh, difference


def main():
    queries = np.random.default_rng(2024).uniform(-1.0, 1.0, QUERIES)
    rows = []
    for conditions in CONDITIONS:
        rows.append(measure(f"Newton  {conditions:3d} points", *newton_pair(conditions), queries))
    for conditions in CONDITIONS:
        label = f"Hermite {conditions // 2:3d} points + derivatives"
        rows.append(measure(label, *hermite_pair(conditions), queries))

    print("ns per query (best of repeats); speed-up = KroghInterpolator time / kestrava time")
    groups = f"{'':32s} {'-- 10^5 queries, array --':^29s}   {'-- one call on a float --':^30s}"
    header = (
        f"{'case':32s} {'kestrava':>9s} {'Krogh':>9s} {'speed-up':>9s}   "
        f"{'kestrava':>9s} {'Krogh':>10s} {'speed-up':>9s}   {'rel. diff':>9s}"
    )
    print(groups)
    print(header)
    print("-" * len(header))
    for label, b_ours, b_krogh, s_ours, s_krogh, difference in rows:
        print(
            f"{label:32s} {b_ours:9.2f} {b_krogh:9.2f} {b_krogh / b_ours:8.1f}x   "
            f"{s_ours:9.1f} {s_krogh:10.1f} {s_krogh / s_ours:8.1f}x   {difference:9.1e}"
        )


if __name__ == "__main__":
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        main()
