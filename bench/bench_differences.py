"""How far the values that are allowed to differ do differ, measured.

  batch against single   each batch evaluation that may differ from the
                         single evaluation of the same query, over random
                         queries and queries at and next to knots; the ones
                         that must agree bit for bit are checked for it too
  vector widths          every model's values under each narrower vector
                         width (glibc's hwcaps tunable masks features in a
                         child process) against the widest this processor
                         runs; glibc picks its exp, log and cos by the same
                         features

Differences are absolute and in units in the last place (ulps) of the larger
of the two values; "values of size" is the smallest |value| the ulp column
counts (below it, near a zero of the function, a few 1e-16 are hundreds of
ulps). The README's numerical notes and include/kestrava.h quote these
figures.

Run: python bench/bench_differences.py
"""

import json
import math
import os
import subprocess
import sys

QUERIES = 20_000
MASKS = (("8 lanes", None), ("4 lanes", "-AVX512F"), ("2 lanes", "-AVX512F,-AVX2"))


def widths_here():
    try:
        text = open("/proc/cpuinfo").read()
    except OSError:
        text = ""
    flags = next((set(line.split(":", 1)[1].split()) for line in text.splitlines() if line.startswith("flags")), set())
    if "avx2" not in flags:
        return MASKS[2:]
    return MASKS if "avx512f" in flags else MASKS[1:]


def ulps(a, b):
    if a == b:
        return 0.0
    return abs(a - b) / math.ulp(max(abs(a), abs(b)))


def compare(first, second, size):
    """(largest absolute difference, largest ulps among values of at least size, largest ulps, count differing)."""
    worst_abs = worst_ulps = worst_all = 0.0
    differing = 0
    for a, b in zip(first, second):
        if a.hex() == b.hex():
            continue
        differing += 1
        worst_abs = max(worst_abs, abs(a - b))
        worst_all = max(worst_all, ulps(a, b))
        if max(abs(a), abs(b)) >= size:
            worst_ulps = max(worst_ulps, ulps(a, b))
    return worst_abs, worst_ulps, worst_all, differing


def models():
    """(name, fitted model, queries, size for the ulp column, batch may differ) of every group."""
    import numpy as np

    import kestrava

    rng = np.random.default_rng(2026)
    rows = []

    # Data and queries by arithmetic alone (NumPy's exp and cos, like the C
    # library's, would change with the mask), using every bit of the
    # mantissa: a + (b - a) * uniform puts the points of [-1, 1] on a grid
    # of 2^-52, which the single map x + 1 then takes exactly.
    def spread(a, b, n=QUERIES):
        u = rng.random(n)
        shape = (2.0 * (u * u * (3.0 - 2.0 * u)) - 1.0) * 0.9999999
        return np.clip(0.5 * (a + b) + 0.5 * (b - a) * shape, a, b)

    def bump(v):
        return 1.0 / (1.0 + v * v)

    def add(name, model, queries, size=0.5, may_differ=False):
        rows.append((name, model, np.asarray(queries, dtype=np.float64), size, may_differ))

    # At, and one double either side of, every knot of a uniform grid, sorted
    # (the walk), and random queries across it.
    grid = np.linspace(0.0, 3.0, 31)
    near = np.sort(np.concatenate([grid, np.nextafter(grid, -np.inf), np.nextafter(grid, np.inf), spread(0.0, 3.0)]))
    for cls in (kestrava.LinearInterpolator, kestrava.QuadraticInterpolator, kestrava.CubicSplineInterpolator):
        model = cls()
        model.fit(grid, 20.0 * bump(grid - 1.0))
        add(f"{cls.__name__[:-12]}, sorted, 31 knots 0.1 apart", model, near, may_differ=True)

    unit = spread(-1.0, 1.0)
    nodes = np.linspace(-1.0, 1.0, 12)
    for cls in (kestrava.NewtonInterpolator, kestrava.LagrangeInterpolator):
        model = cls()
        model.fit(nodes, bump(nodes))
        add(f"{cls.__name__[:-12]}, 12 points", model, unit)
    hermite = kestrava.HermiteInterpolator()
    hermite.fit(nodes, bump(nodes), -2.0 * nodes * bump(nodes) ** 2)
    add("Hermite, 12 points", hermite, unit)
    fit = kestrava.LeastSquaresInterpolator(degree=5)
    fit.fit(nodes, bump(3.0 * nodes))
    add("LeastSquares, degree 5", fit, unit)

    # Chebyshev: values of order 1 and, on [-2, 3], up to 15.
    order_one = lambda v: 2.0 * bump(3.0 * v) - 1.0
    up_to_15 = lambda v: 16.0 * bump(3.0 * v) - 1.0
    for n, a, b, f in ((16, -1.0, 1.0, order_one), (64, -1.0, 1.0, order_one), (16, 0.0, 3.0, order_one),
                       (64, 0.0, 3.0, order_one), (200, 0.0, 3.0, order_one), (64, -2.0, 3.0, up_to_15)):
        queries = np.concatenate([[a, b], spread(a, b)])
        for clenshaw in (True, False):
            model = kestrava.ChebyshevInterpolator(n_points=n, x_min=a, x_max=b, use_clenshaw=clenshaw)
            model.fit_function(f)
            label = f"Chebyshev {n} on [{a:g}, {b:g}] {'Clenshaw' if clenshaw else 'direct'}"
            add(label, model, queries, may_differ=clenshaw)

    # RBF: each kernel on irregular centres, the gaussian also on uniform grids
    # (the grid path), with values of order 1 and near zero.
    irregular = np.sort(rng.uniform(0.0, 10.0, 30))
    for kernel in ("gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"):
        model = kestrava.RBFInterpolator(kernel=kernel, epsilon=1.0)
        model.fit(irregular, 2.0 * bump(irregular - 5.0) - 0.5)
        add(f"RBF {kernel}, 30 random centres", model, spread(-2.0, 12.0))
    for count in (50, 200):
        centres = np.arange(count) * (10.0 / (count - 1))
        model = kestrava.RBFInterpolator(kernel="thin_plate_spline")
        model.fit(centres, 2.0 * bump(centres - 5.0) - 0.5)
        add(f"RBF thin_plate_spline, {count} on [0, 10]", model, spread(-2.0, 12.0))
    for count, step, epsilon in ((10, 1.0, 1.0), (40, 1.0, 1.0), (100, 0.1, 3.0), (50, 0.2, 1.0)):
        centres = np.arange(count) * step
        model = kestrava.RBFInterpolator(kernel="gaussian", epsilon=epsilon)
        model.fit(centres, 2.0 * bump(centres - 0.5 * centres[-1]) - 0.5)
        span = centres[-1]
        queries = np.concatenate([spread(-0.1 * span, 1.1 * span), [-100.0, 100.0 + span]])
        add(f"RBF gaussian, {count} {step:g} apart, eps {epsilon:g}", model, queries, may_differ=True)
    return rows


def child():
    """Every model's batch and single values, as hex, in this process's width."""
    out = {}
    for name, model, queries, _, _ in models():
        out[name] = [[v.hex() for v in model(queries).tolist()], [model(float(q)).hex() for q in queries]]
    print(json.dumps(out))


def main():
    rows = models()
    print("batch against single evaluation, widest vector width")
    header = (f"{'case':44s} {'differing':>11s} {'max abs':>9s} {'max ulps':>9s} {'at |v| >=':>9s} {'anywhere':>9s}"
              f" {'max |v|':>8s} {'max |w|':>8s}")
    print(header)
    print("-" * len(header))
    for name, model, queries, size, may_differ in rows:
        batch = model(queries).tolist()
        single = [model(float(q)) for q in queries]
        worst_abs, worst_ulps, worst_all, differing = compare(batch, single, size)
        largest = max(abs(v) for v in single)
        weights = f"{max(abs(w) for w in model.get_weights()):8.2g}" if hasattr(model, "get_weights") else ""
        verdict = "" if may_differ or not differing else "  <- must be bit for bit"
        print(f"{name:44s} {differing:5d}/{len(queries):<5d} "
              f"{worst_abs:9.2g} {worst_ulps:9.0f} {size:9g} {worst_all:9.3g} {largest:8.3g} {weights:>8s}{verdict}")

    widths = widths_here()
    values = {}
    for width, mask in widths:
        env = dict(os.environ)
        if mask:
            env["GLIBC_TUNABLES"] = f"glibc.cpu.hwcaps={mask}"
        done = subprocess.run([sys.executable, __file__, "--child"], env=env, check=True, capture_output=True, text=True)
        values[width] = json.loads(done.stdout)
    print()
    print(f"each narrower width against {widths[0][0]}, batch and single values together")
    header = (f"{'case':44s} {'width':>8s} {'differing':>11s} {'max abs':>9s} {'max ulps':>9s} {'at |v| >=':>9s}"
              f" {'anywhere':>9s}")
    print(header)
    print("-" * len(header))
    for name, _, _, size, _ in rows:
        base = [float.fromhex(v) for part in values[widths[0][0]][name] for v in part]
        for width, _ in widths[1:]:
            other = [float.fromhex(v) for part in values[width][name] for v in part]
            worst_abs, worst_ulps, worst_all, differing = compare(base, other, size)
            print(f"{name:44s} {width:>8s} {differing:5d}/{len(base):<5d} "
                  f"{worst_abs:9.2g} {worst_ulps:9.0f} {size:9g} {worst_all:9.3g}")


if __name__ == "__main__":
    if sys.argv[1:] == ["--child"]:
        child()
    else:
        main()
