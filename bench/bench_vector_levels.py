"""The vector kernels at every width this processor runs, each beside its
NumPy or SciPy peer in the same process.

kestrava chooses its widest vector kernels when it loads (8 lanes with
AVX-512, 4 with AVX2, else 2); glibc's hwcaps tunable masks features from
that choice, so each width runs in a child process started with
GLIBC_TUNABLES=glibc.cpu.hwcaps=... (NumPy, SciPy and OpenBLAS choose their
own code and are not affected).

  Chebyshev      Clenshaw batch with 32 and 64 coefficients on [-2, 3]
                 against numpy.polynomial.chebyshev.chebval on the mapped query
  Newton         10, 50, 200 points (Chebyshev points in Leja order, data exp)
                 against scipy.interpolate.KroghInterpolator
  Hermite        25 points with derivatives against KroghInterpolator on the
                 doubled nodes
  LeastSq eval   degrees 3 and 12 against numpy.polyval
  RBF fit        1000 centres, gaussian and linear kernels, against
                 scipy.interpolate.RBFInterpolator (degree=-1), one BLAS thread

Batch rows: 10^5 shuffled queries as a float64 array, nanoseconds per query;
fit rows: milliseconds per fit. Every round times kestrava and the peer in
turn (best of a few calls each); the figures are medians over the rounds, the
ratio is the peer's time over kestrava's (above 1: kestrava is faster), as the
median of the per-round ratios with their range.

Run: python bench/bench_vector_levels.py [rounds]
"""

import one_blas_thread  # noqa: F401  (first: before NumPy loads BLAS)

import json
import math
import os
import pathlib
import statistics
import subprocess
import sys
import time
import warnings

QUERIES = 100_000

# Width, its name in kestrava, and the features masked to make it the widest.
LEVELS = (("8 lanes", "avx512", None), ("4 lanes", "avx2", "-AVX512F"), ("2 lanes", "baseline", "-AVX512F,-AVX2"))


def cpu_flags():
    try:
        text = pathlib.Path("/proc/cpuinfo").read_text()
    except OSError:
        return set()
    for line in text.splitlines():
        if line.startswith("flags"):
            return set(line.split(":", 1)[1].split())
    return set()


def levels_here():
    flags = cpu_flags()
    if "avx2" not in flags:
        return [LEVELS[2]]
    if "avx512f" not in flags:
        return [(LEVELS[1][0], LEVELS[1][1], None), LEVELS[2]]
    return list(LEVELS)


def best_seconds(run, repeats):
    best = math.inf
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def cases():
    """(label, unit, kestrava call, peer call, repeats per round)."""
    import numpy as np
    from numpy.polynomial import chebyshev
    from scipy import interpolate

    import kestrava
    from bench_newton_hermite import chebyshev_points

    rng = np.random.default_rng(2024)
    rows = []

    x_min, x_max = -2.0, 3.0
    queries = rng.uniform(x_min, x_max, QUERIES)
    for n in (32, 64):
        ours = kestrava.ChebyshevInterpolator(n_points=n, x_min=x_min, x_max=x_max)
        ours.fit_function(lambda v: math.exp(v) * math.sin(3.0 * v))
        c = np.asarray(ours.get_coefficients())
        peer = lambda q=queries, c=c: chebyshev.chebval((q - 0.5) / 2.5, c)
        rows.append((f"Chebyshev {n} Clenshaw | chebval", "ns", lambda o=ours: o(queries), peer, 5))

    unit = rng.uniform(-1.0, 1.0, QUERIES)
    for n in (10, 50, 200):
        x = chebyshev_points(n)
        ours = kestrava.NewtonInterpolator()
        ours.fit(x, np.exp(x))
        krogh = interpolate.KroghInterpolator(x, np.exp(x))
        rows.append((f"Newton {n} points | Krogh", "ns", lambda o=ours: o(unit), lambda k=krogh: k(unit), 5))
    x = chebyshev_points(25)
    ours = kestrava.HermiteInterpolator()
    ours.fit(x, np.exp(x), np.exp(x))
    krogh = interpolate.KroghInterpolator(np.repeat(x, 2), np.repeat(np.exp(x), 2))
    rows.append(("Hermite 25 points | Krogh", "ns", lambda o=ours: o(unit), lambda k=krogh: k(unit), 5))

    xl = np.linspace(-1.0, 1.0, 10_000)
    yl = np.cos(3.0 * xl) + rng.normal(0.0, 0.1, xl.size)
    for d in (3, 12):
        ours = kestrava.LeastSquaresInterpolator(degree=d)
        ours.fit(xl, yl)
        c = np.asarray(ours.get_coefficients())[::-1].copy()
        rows.append((f"LeastSq eval degree {d} | polyval", "ns", lambda o=ours: o(unit),
                     lambda c=c: np.polyval(c, unit), 5))

    xr = np.arange(1000) + rng.uniform(-0.25, 0.25, 1000)
    yr = np.sin(xr / 20.0)
    for kernel in ("gaussian", "linear"):
        ours = kestrava.RBFInterpolator(kernel=kernel, epsilon=1.0)
        peer = lambda k=kernel: interpolate.RBFInterpolator(xr[:, None], yr, kernel=k, epsilon=1.0, degree=-1)
        rows.append((f"RBF fit {kernel} 1000 | RBFInterpolator", "ms", lambda o=ours: o.fit(xr, yr), peer, 1))
    return rows


def child(rounds):
    results = []
    for label, unit, ours, peer, repeats in cases():
        ours_t, peer_t = [], []
        for _ in range(rounds):
            ours_t.append(best_seconds(ours, repeats))
            peer_t.append(best_seconds(peer, repeats))
        results.append((label, unit, ours_t, peer_t))
    print(json.dumps(results))


def scaled(seconds, unit):
    return seconds * 1e9 / QUERIES if unit == "ns" else seconds * 1e3


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    table = {}
    levels = levels_here()
    for width, name, mask in levels:
        env = dict(os.environ)
        if mask:
            env["GLIBC_TUNABLES"] = f"glibc.cpu.hwcaps={mask}"
        out = subprocess.run([sys.executable, __file__, "--child", str(rounds)], env=env, check=True,
                             capture_output=True, text=True).stdout
        table[name] = json.loads(out)

    print(f"per query (ns) or per fit (ms), median of {rounds} rounds; ratio = peer / kestrava, median [range]")
    header = f"{'case | peer':40s} {'width':>8s} {'kestrava':>10s} {'peer':>10s} {'ratio':>21s}"
    print(header)
    print("-" * len(header))
    for i in range(len(table[levels[0][1]])):
        for width, name, _ in levels:
            label, unit, ours, peer = table[name][i]
            ratios = [p / o for p, o in zip(peer, ours)]
            print(f"{label:40s} {width:>8s} {scaled(statistics.median(ours), unit):8.2f}{unit} "
                  f"{scaled(statistics.median(peer), unit):8.2f}{unit} "
                  f"{statistics.median(ratios):8.2f}x [{min(ratios):5.2f}-{max(ratios):5.2f}]")


if __name__ == "__main__":
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        if len(sys.argv) > 2 and sys.argv[1] == "--child":
            child(int(sys.argv[2]))
        else:
            main()
