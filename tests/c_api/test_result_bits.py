"""What every group's exports compute, bit for bit, against the models written
from their rules in plain Python floats (float_reference.py): fits on random
non-dyadic data, eval at probe points, eval_many sorted and unsorted and in
every block length, the Lagrange changes, the Chebyshev pipeline with a failing
block, and the RBF weights of all five kernels."""
import math
import random

import pytest

import float_reference as ref
from conftest import GROUPS, doubles, hexes, last_error, out_doubles

INF, NAN = math.inf, math.nan


def knots(rng, n, x0=-1.3, lo=0.2, hi=1.1):
    x, v = [], x0
    for _ in range(n):
        x.append(v)
        v = v + rng.uniform(lo, hi)
    return x


def values(rng, n, scale=1.0):
    return [(0.1 * k + rng.uniform(-1.7, 1.9)) * scale for k in range(n)]


def grid(n, x0, h):
    return [x0 + float(k) * h for k in range(n)]


def probes(rng, x, count=12):
    """Knots, their neighbours, points between them, random points on both
    sides, and the special values."""
    q = []
    for i, v in enumerate(x):
        q += [v, math.nextafter(v, -INF), math.nextafter(v, INF)]
        if i + 1 < len(x):
            q += [v + (x[i + 1] - v) / 3.0, (v + x[i + 1]) * 0.5]
    lo, hi = min(x), max(x)
    q += [rng.uniform(lo - 1.3, hi + 1.7) for _ in range(count)]
    return q + [lo - 2.9, hi + 3.1, 0.0, -0.0, 5e-324, 1e300, -1e300, INF, -INF, NAN]


def sorted_with_ties(qs):
    s = sorted(q for q in qs if not math.isnan(q))
    return [v for i, v in enumerate(s) for _ in range(2 if i % 3 == 0 else 1)]


def expect_same(want, got, what):
    assert ref.same_bits(want, got), f"{what}: want {hexes(want)}\n got {hexes(got)}"


def expect_evaluations(lib, group, h, model, queries):
    """eval at each query; eval_many over the queries unsorted, sorted with
    ties, and every prefix up to 21 (all mixes of blocks of 8, 4, 2 and 1)."""
    got = []
    for q in queries:
        status, v = group.eval(lib, h, q)
        assert status == 0, last_error(lib)
        got.append(v)
    expect_same([model.single(q) for q in queries], got, f"{group.method} eval")
    batches = [queries, sorted_with_ties(queries)] + [queries[:n] for n in range(min(22, len(queries)))]
    for xs in batches:
        status, out = group.eval_many(lib, h, xs)
        assert status == 0, last_error(lib)
        expect_same(model.batch(xs), out, f"{group.method} eval_many of {len(xs)}")


def data_sets(seed, min_points):
    rng = random.Random(seed)
    sets = []
    for n in (1, 2, 3, 5, 9):
        if n >= min_points:
            sets += [(f"knots{n}", knots(rng, n), values(rng, n)),
                     (f"tenths{n}", grid(n, -0.3, 0.1), values(rng, n)),
                     (f"grid{n}", grid(n, 1.9, 0.37), values(rng, n, 1e3))]
    sets.append(("worked", [2.0, 3.0, 8.0, 18.0], [6.0, 5.0, 6.0, 3.0]))
    return sets


XY_GROUPS = [
    ("linear", ref.Linear, 1),
    ("newton", ref.Newton, 1),
    ("lagrange", ref.Lagrange, 1),
    ("quadratic", ref.Quadratic, 3),
    ("cubic_spline", ref.CubicSpline, 2),
]


@pytest.mark.parametrize("method,model,min_points", XY_GROUPS, ids=[g[0] for g in XY_GROUPS])
def test_xy_groups_compute_the_reference_values(lib, handles, method, model, min_points):
    group = GROUPS[method]
    rng = random.Random(3)
    for name, x, y in data_sets(17, min_points):
        points = list(zip(x, y))
        if method in ("linear", "newton", "lagrange"):  # these take the points in any order
            rng.shuffle(points)
        gx, gy = [p[0] for p in points], [p[1] for p in points]
        h = handles(group)
        assert group.fit(lib, h, gx, gy) == 0, (name, last_error(lib))
        expect_evaluations(lib, group, h, model(gx, gy), probes(rng, x))


def test_hermite_computes_the_reference_values(lib, handles):
    group = GROUPS["hermite"]
    rng = random.Random(5)
    for name, x, y in data_sets(19, 1) + [("repeated", [0.3, 1.1, 1.1, -0.4], [0.7, 0.1, 0.2, 0.9])]:
        dy = values(rng, len(x), -0.3)
        h = handles(group)
        assert group.fit(lib, h, x, y, dy) == 0, (name, last_error(lib))
        expect_evaluations(lib, group, h, ref.Hermite(x, y, dy), probes(rng, x, 5))


@pytest.mark.parametrize("degree", range(5))
def test_least_squares_computes_the_reference_values(lib, handles, degree):
    group = GROUPS["least_squares"]
    rng = random.Random(7 + degree)
    for x in (knots(rng, degree + 1), [rng.uniform(-2.3, 3.1) for _ in range(23)], [0.3, 0.3, -1.1, 0.7, -1.1, 1.9]):
        if len(x) <= degree:
            continue
        y = values(rng, len(x), 2.7)
        model = ref.LeastSquares(x, y, degree)
        h = handles(group, degree)
        status = group.fit(lib, h, x, y)
        if model.c is None:
            assert status == -1 and last_error(lib).startswith("Singular matrix near pivot ")
            continue
        assert status == 0, last_error(lib)
        expect_evaluations(lib, group, h, model, probes(rng, x, 6))


def test_lagrange_updates_and_insertions_compute_the_reference_values(lib, handles):
    group = GROUPS["lagrange"]
    rng = random.Random(23)
    x = rng.sample(knots(rng, 6), 6)
    y = values(rng, 6)
    h = handles(group)
    assert group.fit(lib, h, x, y) == 0
    model = ref.Lagrange(x, y)
    y2 = values(rng, 6, 3.1)
    assert lib.kestrava_lagrange_update_y(h, doubles(y2), 6) == 0
    model.update_y(y2)
    expect_evaluations(lib, group, h, model, probes(rng, x, 4))
    for x_new in (x[0] + 0.123, -7.77, 19.3, 1e-3):
        y_new = rng.uniform(-1, 1)
        assert lib.kestrava_lagrange_add_point(h, x_new, y_new) == 0, last_error(lib)
        model.add_point(x_new, y_new)
    expect_evaluations(lib, group, h, model, probes(rng, model.x, 4))


INTERVALS = [(-1.0, 1.0), (0.0, 3.0), (-2.7, 0.3), (0.1, 0.7)]


def inside(rng, lo, hi, count):
    xs = [rng.uniform(lo, hi) for _ in range(count)]
    for k, v in enumerate([lo, hi, math.nextafter(lo, INF), math.nextafter(hi, -INF), NAN]):
        if k < count:
            xs[(7 * k + 3) % count] = v
    return xs


def chebyshev_batch(lib, h, model, xs):
    """Status, output and text of eval_many over outputs that start at -7.0,
    against the reference's output, over the same start, and its text."""
    out = out_doubles(len(xs))
    status = lib.kestrava_chebyshev_eval_many(h, doubles(xs), len(xs), out)
    want = [-7.0] * len(xs)
    error = model.batch(xs, want)
    assert status == (-1 if error else 0), last_error(lib)
    if error:
        assert last_error(lib) == error
    expect_same(want, list(out), f"chebyshev eval_many of {len(xs)}")


@pytest.mark.parametrize("use_clenshaw", [True, False], ids=["clenshaw", "direct"])
def test_chebyshev_computes_the_reference_values(lib, handles, use_clenshaw):
    group = GROUPS["chebyshev-clenshaw"]
    rng = random.Random(29)
    for lo, hi in INTERVALS:
        for n in (1, 2, 5, 10, 21):
            y = values(rng, n)
            h = handles(group, n, lo, hi, use_clenshaw)
            assert lib.kestrava_chebyshev_fit(h, doubles(y), n) == 0, last_error(lib)
            model = ref.Chebyshev(n, lo, hi, y, use_clenshaw)
            queries = inside(rng, lo, hi, 15)
            got = [group.eval(lib, h, q) for q in queries]
            assert all(status == 0 for status, _ in got), last_error(lib)
            expect_same([model.single(q) for q in queries], [v for _, v in got], "chebyshev eval")
            for count in (0, 1, 3, 4, 8, 15, 16, 17, 31, 32, 33, 45, 48, 64, 100):
                chebyshev_batch(lib, h, model, inside(rng, lo, hi, count))
            for count, bad in ((45, 39), (45, 44), (48, 40), (100, 31), (100, 70), (7, 2)):
                xs = inside(rng, lo, hi, count)
                xs[bad] = hi + 3.25
                chebyshev_batch(lib, h, model, xs)


RBF_DATA = [
    ("one", [0.3], [0.7]),
    ("shuffled", [1.7, -0.4, 0.9, 2.6, -1.3], [0.2, -0.5, 1.1, 0.4, -0.9]),
    ("grid", grid(7, -0.4, 0.37), [0.5, -0.1, 0.8, 1.3, -0.7, 0.2, 0.6]),
    ("unit-grid", grid(6, 0.0, 1.0), [-0.9, -0.4, -1.3, -0.8, -0.2, -0.6]),
]


@pytest.mark.parametrize("kernel_id", range(5))
def test_rbf_weights_and_values_are_the_reference(lib, handles, kernel_id):
    group = GROUPS["rbf"]
    rng = random.Random(31 + kernel_id)
    for epsilon in (0.7, 2.5):
        for name, x, y in RBF_DATA:
            model = ref.RBF(kernel_id, epsilon, x, y)
            h = handles(group, kernel_id, epsilon)
            status = group.fit(lib, h, x, y)
            if model.w is None:
                assert status == -1 and last_error(lib).startswith("Singular matrix near pivot "), name
                continue
            assert status == 0, (name, last_error(lib))
            assert lib.kestrava_rbf_count(h) == len(x)
            weights = out_doubles(len(x))
            assert lib.kestrava_rbf_weights(h, weights, len(x)) == 0
            expect_same(model.w, list(weights), f"rbf weights {name}")
            queries = probes(rng, x, 8) + [0.49999999999999994, 0.5, -0.5, 1.5, -1000.0]
            expect_evaluations(lib, group, h, model, queries)


def test_rbf_gaussian_grid_path_is_taken_on_uniform_centres(lib, handles):
    """The reference's grid values differ from its direct sums here, so equal
    bits show that eval_many runs the recurrence and eval the direct sum."""
    group = GROUPS["rbf"]
    x, y = grid(10, -1.3, 0.37), [0.1 * k + 0.3 for k in range(10)]
    model = ref.RBF(0, 1.0, x, y)
    queries = [-1.0, 0.05, 0.77, 1.9, 2.6]
    assert not ref.same_bits(model.batch(queries), [model.single(q) for q in queries])
    h = handles(group, 0, 1.0)
    assert group.fit(lib, h, x, y) == 0
    expect_evaluations(lib, group, h, model, queries)


@pytest.mark.parametrize("x", [
    [0.0, 1e-9, 1.0, 2.5],  # kernel value 1.0 off the diagonal: a pivot tie that decides bits
    [float.fromhex("0x1.b5e14b5eedf86p-2"), float.fromhex("0x1.c0b35524af748p+0"),
     float.fromhex("0x1.b5e17d9d8b222p-2")],  # a last pivot of exactly 1e-12, which passes
], ids=["tie", "threshold"])
def test_rbf_gaussian_elimination_at_its_limits(lib, handles, x):
    group = GROUPS["rbf"]
    y = [0.3, -0.2, 0.9, 0.4][:len(x)]
    model = ref.RBF(0, 1.0, x, y)
    h = handles(group, 0, 1.0)
    assert group.fit(lib, h, x, y) == 0, last_error(lib)
    weights = out_doubles(len(x))
    assert lib.kestrava_rbf_weights(h, weights, len(x)) == 0
    expect_same(model.w, list(weights), "rbf weights")


def test_quadratic_window_at_the_determinant_threshold(lib, handles):
    """det is exactly 1e-12 here: Cramer's rule, not the fallback line."""
    group = GROUPS["quadratic"]
    x = [float.fromhex(v) for v in ("0x1.ba8a561154992p-15", "0x1.27bb002f44580p-13", "0x1.bcd593d48e4f2p-13")]
    y = [0.3, -0.2, 0.9]
    model = ref.Quadratic(x, y)
    assert model.a[0][2] != 0.0
    h = handles(group)
    assert group.fit(lib, h, x, y) == 0
    expect_evaluations(lib, group, h, model, [x[0], 1e-4, x[2], 1.0])
