"""The fits that solve a dense system, against the SciPy and NumPy fits a user
would otherwise call, side by side in one process, one thread each.

  RBF fit        n = 1000 centres, all five kernels, against
                 scipy.interpolate.RBFInterpolator (degree=-1: the same plain
                 n x n system, no polynomial tail) and the legacy
                 scipy.interpolate.Rbf. Kernels: gaussian, multiquadric,
                 inverse_multiquadric (Rbf: 'inverse'), thin_plate_spline
                 (Rbf: 'thin_plate'), linear. RBFInterpolator scales r by
                 epsilon like kestrava; Rbf divides r by its epsilon, so it is
                 given 1/epsilon. Centres: an ascending jittered grid of step
                 1, epsilon 1.
  LeastSq fit    10^4 points, degrees 3 and 12, against numpy.polyfit and
                 numpy.polynomial.Polynomial.fit.

BLAS runs on one thread (the variables below are set before NumPy loads), as
kestrava starts none. Every round times each contender once, in turn; the
figures are the median time per fit over the rounds and the peer's time over
kestrava's (above 1: kestrava is faster), as the median of the per-round
ratios with their range over the rounds.

Run: python bench/bench_fits.py [rounds]
"""


import one_blas_thread  # noqa: F401  (first: before NumPy loads BLAS)

import statistics
import sys
import time
import warnings

import numpy as np
from scipy import interpolate

import kestrava

RBF_CENTRES = 1000
LSQ_POINTS = 10_000
KERNELS = (
    ("gaussian", "gaussian"),
    ("multiquadric", "multiquadric"),
    ("inverse_multiquadric", "inverse"),
    ("thin_plate_spline", "thin_plate"),
    ("linear", "linear"),
)


def seconds(fit):
    start = time.perf_counter()
    fit()
    return time.perf_counter() - start


def rounds_of(contenders, rounds):
    """Times of each contender over the rounds, each round timing all in turn."""
    times = [[] for _ in contenders]
    for _ in range(rounds):
        for i, fit in enumerate(contenders):
            times[i].append(seconds(fit))
    return times


def ratio_text(peer, ours):
    ratios = [p / o for p, o in zip(peer, ours)]
    return f"{statistics.median(ratios):5.2f}x [{min(ratios):4.2f}-{max(ratios):4.2f}]"


def rbf_contenders(kernel, rbf_name, x, y):
    epsilon = 1.0
    ours = kestrava.RBFInterpolator(kernel=kernel, epsilon=epsilon)
    return (
        lambda: ours.fit(x, y),
        lambda: interpolate.RBFInterpolator(x[:, None], y, kernel=kernel, epsilon=epsilon, degree=-1),
        lambda: interpolate.Rbf(x, y, function=rbf_name, epsilon=1.0 / epsilon),
    )


def lsq_contenders(degree, x, y):
    ours = kestrava.LeastSquaresInterpolator(degree=degree)
    return (
        lambda: ours.fit(x, y),
        lambda: np.polyfit(x, y, degree),
        lambda: np.polynomial.Polynomial.fit(x, y, degree),
    )


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    rng = np.random.default_rng(2024)
    x = np.arange(RBF_CENTRES) + rng.uniform(-0.25, 0.25, RBF_CENTRES)
    y = np.sin(x / 20.0) + rng.normal(0.0, 0.1, RBF_CENTRES)
    xl = np.linspace(-1.0, 1.0, LSQ_POINTS)
    yl = np.cos(3.0 * xl) + rng.normal(0.0, 0.1, LSQ_POINTS)

    rows = [(f"RBF fit {kernel:20s} n={RBF_CENTRES}", "RBFInterpolator", "Rbf", rbf_contenders(kernel, name, x, y))
            for kernel, name in KERNELS]
    rows += [(f"LeastSq fit degree {d:2d} {LSQ_POINTS} pts", "polyfit", "Polynomial.fit", lsq_contenders(d, xl, yl))
             for d in (3, 12)]

    print(f"median ms per fit over {rounds} rounds; ratio = peer time / kestrava time, median [range]")
    header = f"{'case':38s} {'kestrava':>9s}  {'peer 1':>15s} {'ms':>8s} {'ratio':>19s}  {'peer 2':>14s} {'ms':>8s} {'ratio':>19s}"
    print(header)
    print("-" * len(header))
    for label, name1, name2, contenders in rows:
        ours, peer1, peer2 = rounds_of(contenders, rounds)
        print(
            f"{label:38s} {statistics.median(ours) * 1e3:9.2f}  {name1:>15s} {statistics.median(peer1) * 1e3:8.2f} "
            f"{ratio_text(peer1, ours):>19s}  {name2:>14s} {statistics.median(peer2) * 1e3:8.2f} {ratio_text(peer2, ours):>19s}"
        )


if __name__ == "__main__":
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        main()
