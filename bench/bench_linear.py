"""LinearInterpolator against numpy.interp and scipy's interp1d, side by side.

All three clamp to the end values outside the data (interp1d with
bounds_error=False and fill_value=(y[0], y[-1])). Rows: one scalar call on a
Python float (with a call of math.fabs as the floor of any Python call), then
10^6 queries, sorted and shuffled, on 10^3 and 10^6 knots, uniform and
non-uniform grids, given as a float64 array and as a list. Each figure is the
best of several repeats, in nanoseconds per query; the speed-up columns are
the peer's time over kestrava's (above 1: kestrava is faster).

Run: python bench/bench_linear.py
"""

import math
import warnings

import numpy as np
from scipy.interpolate import interp1d

import kestrava
from timing import best_ns, scalar_ns, statement_ns

QUERIES = 1_000_000
SCALAR_CALLS = 200_000
PEER_SCALAR_CALLS = 20_000


def grid(n, uniform, rng):
    if uniform:
        return np.linspace(0.0, 1000.0, n)
    steps = rng.uniform(0.2, 1.8, n - 1) * (1000.0 / (n - 1))
    return np.concatenate(([0.0], np.cumsum(steps)))


def peers(x, y):
    ours = kestrava.LinearInterpolator()
    ours.fit(x, y)
    scipy_f = interp1d(x, y, bounds_error=False, fill_value=(y[0], y[-1]), assume_sorted=True)
    return ours, (lambda q: np.interp(q, x, y)), scipy_f


def row(label, ours, numpy_f, scipy_f, q, repeats, per):
    t_ours = best_ns(lambda: ours(q), repeats, per)
    t_numpy = best_ns(lambda: numpy_f(q), repeats, per)
    t_scipy = best_ns(lambda: scipy_f(q), repeats, per)
    return label, t_ours, t_numpy, t_scipy


def main():
    rng = np.random.default_rng(2024)
    rows = []

    x = np.linspace(0.0, 10.0, 1000)
    y = np.sin(x)
    ours, _, scipy_f = peers(x, y)
    t_ours = scalar_ns(ours, SCALAR_CALLS, 7)
    t_numpy = statement_ns("interp(q, x, y)", {"interp": np.interp, "x": x, "y": y}, PEER_SCALAR_CALLS, 5)
    t_scipy = scalar_ns(scipy_f, PEER_SCALAR_CALLS // 4, 5)
    t_fabs = scalar_ns(math.fabs, SCALAR_CALLS, 7)
    rows.append(("scalar float, 10^3 knots", t_ours, t_numpy, t_scipy))

    for n_knots in (1_000, 1_000_000):
        for uniform in (True, False):
            x = grid(n_knots, uniform, rng)
            y = np.cos(x / 37.0) * 10.0 + x / 100.0
            ours, numpy_f, scipy_f = peers(x, y)
            shuffled = rng.uniform(-5.0, 1005.0, QUERIES)
            ordered = np.sort(shuffled)
            for order, q in (("sorted", ordered), ("shuffled", shuffled)):
                label = f"10^6 {order:8s} {'uniform' if uniform else 'non-uniform':11s} 10^{len(str(n_knots)) - 1} knots"
                rows.append(row(label + " array", ours, numpy_f, scipy_f, q, 5, QUERIES))
                rows.append(row(label + " list", ours, numpy_f, scipy_f, q.tolist(), 3, QUERIES))

    header = f"{'case':52s} {'kestrava':>10s} {'numpy':>10s} {'scipy':>10s} {'vs numpy':>9s} {'vs scipy':>9s}"
    print("LinearInterpolator: ns per query (best of repeats); speed-up = peer time / kestrava time")
    print(header)
    print("-" * len(header))
    for label, t_ours, t_numpy, t_scipy in rows:
        print(
            f"{label:52s} {t_ours:10.2f} {t_numpy:10.2f} {t_scipy:10.2f} "
            f"{t_numpy / t_ours:8.1f}x {t_scipy / t_ours:8.1f}x"
        )
    print("-" * len(header))
    print(f"{'math.fabs(float), reference Python call':52s} {t_fabs:10.2f}")
    print(f"scalar call / math.fabs call: {rows[0][1] / t_fabs:.2f}")


if __name__ == "__main__":
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        main()
