"""The two faces agree: every method fitted and queried through its Python
class and through its C exports (over libkestrava.so and over the extension
module's own exports) gives the same bits, and a call that both faces hand to
the core is refused with the same text. Data are random and non-dyadic;
queries probe the knots, both sides of the data and the special values."""
import ctypes
import math
import random

import numpy as np
import pytest

from conftest import GROUPS, hexes, last_error, out_doubles

kestrava = pytest.importorskip("kestrava")

INF, NAN = math.inf, math.nan
SPECIALS = [0.0, -0.0, 5e-324, -1e-310, 1e300, -1e300, INF, -INF, NAN]
KERNELS = ["gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"]


def knots(rng, n, x0=-1.3):
    x = [x0]
    for _ in range(n - 1):
        x.append(x[-1] + rng.uniform(0.2, 1.1))
    return x


def values(rng, n):
    return [0.1 * k + rng.uniform(-1.7, 1.9) for k in range(n)]


def probes(rng, x):
    """Every knot with its neighbouring doubles, points between knots, random
    points on both sides, far points and the special values, in no order."""
    s = sorted(x)
    q = []
    for i, v in enumerate(s):
        q += [v, math.nextafter(v, -INF), math.nextafter(v, INF)]
        if i + 1 < len(s):
            q += [v + (s[i + 1] - v) / 3.0, (v + s[i + 1]) * 0.5]
    q += [rng.uniform(s[0] - 1.3, s[-1] + 1.7) for _ in range(20)] + [s[0] - 1e6, s[-1] + 1e6] + SPECIALS
    rng.shuffle(q)
    return q


class Case:
    """One method with its parameters: the Python object, the C group and its
    create arguments, and the arrays of a fit."""

    def __init__(self, id, group, make, create_args, arrays):
        self.id, self.group, self.make, self.create_args, self.arrays = id, group, make, create_args, arrays

    def __repr__(self):
        return self.id


def _cases():
    rng = random.Random(20240917)

    def shuffled(v):  # the callers' order is part of the Newton, Lagrange and RBF fits
        return rng.sample(v, len(v))

    cases = []
    for name, cls in [("linear", kestrava.LinearInterpolator), ("quadratic", kestrava.QuadraticInterpolator),
                      ("cubic_spline", kestrava.CubicSplineInterpolator)]:
        x = knots(rng, 9)
        grid = [0.3 + 0.37 * k for k in range(9)]
        ordered = name == "linear"  # the quadratic and spline fits refuse unsorted x
        cases.append(Case(name, GROUPS[name], cls, (), [shuffled(x) if ordered else x, values(rng, 9)]))
        cases.append(Case(f"{name}-grid", GROUPS[name], cls, (), [grid, values(rng, 9)]))
    for name, cls in [("newton", kestrava.NewtonInterpolator), ("lagrange", kestrava.LagrangeInterpolator)]:
        cases.append(Case(name, GROUPS[name], cls, (), [shuffled(knots(rng, 7)), values(rng, 7)]))
    cases.append(Case("hermite", GROUPS["hermite"], kestrava.HermiteInterpolator, (),
                      [shuffled(knots(rng, 6)), values(rng, 6), values(rng, 6)]))
    for degree in (0, 3):
        cases.append(Case(f"least_squares-{degree}", GROUPS["least_squares"],
                          lambda d=degree: kestrava.LeastSquaresInterpolator(d), (degree,),
                          [shuffled(knots(rng, 12)), values(rng, 12)]))
    for kernel_id, kernel in enumerate(KERNELS):
        cases.append(Case(f"rbf-{kernel}", GROUPS["rbf"], lambda k=kernel: kestrava.RBFInterpolator(k, 0.7),
                          (kernel_id, 0.7), [shuffled(knots(rng, 8)), values(rng, 8)]))
    cases.append(Case("rbf-gaussian-grid", GROUPS["rbf"], lambda: kestrava.RBFInterpolator("gaussian", 0.7),
                      (0, 0.7), [[-0.4 + 0.3 * k for k in range(8)], values(rng, 8)]))
    for clenshaw in (True, False):
        cases.append(Case(f"chebyshev-{'clenshaw' if clenshaw else 'direct'}", GROUPS["chebyshev-clenshaw"],
                          lambda c=clenshaw: kestrava.ChebyshevInterpolator(9, -1.3, 2.1, c), (9, -1.3, 2.1, clenshaw),
                          [values(rng, 9)]))
    return cases


CASES = _cases()


def queries_for(case, interp):
    rng = random.Random(case.id)
    if case.group.method != "chebyshev":
        return probes(rng, case.arrays[0])
    # Inside the interval, where both faces evaluate; NaN passes the range check.
    return [q for q in probes(rng, interp.get_nodes() + [-1.3, 2.1]) if math.isnan(q) or -1.3 <= q <= 2.1]


def c_error(lib, status):
    assert status == -1, "the C face accepted what the Python face refused"
    return last_error(lib)


def py_error(call):
    with pytest.raises(ValueError) as caught:
        call()
    return caught.value.args[0]


def expect_same_values(lib, case, interp, h, queries):
    c_single = []
    for q in queries:
        status, v = case.group.eval(lib, h, q)
        assert status == 0, last_error(lib)
        c_single.append(v)
    assert hexes(interp(q) for q in queries) == hexes(c_single)
    status, c_batch = case.group.eval_many(lib, h, queries)
    assert status == 0, last_error(lib)
    assert hexes(interp(queries)) == hexes(c_batch)
    assert hexes(interp(np.array(queries, dtype=np.float64))) == hexes(c_batch)


@pytest.mark.parametrize("case", CASES, ids=repr)
def test_fits_and_queries_give_the_same_bits(lib, handles, case):
    interp = case.make()
    interp.fit(*case.arrays)
    h = handles(case.group, *case.create_args)
    assert case.group.fit(lib, h, *case.arrays) == 0, last_error(lib)
    expect_same_values(lib, case, interp, h, queries_for(case, interp))
    if case.group.method == "rbf":
        n = len(case.arrays[0])
        out = out_doubles(n)
        assert lib.kestrava_rbf_weights(h, out, n) == 0
        assert hexes(interp.get_weights()) == hexes(out)


def test_lagrange_updates_and_insertions_give_the_same_bits(lib, handles):
    rng = random.Random(5)
    case = next(c for c in CASES if c.id == "lagrange")
    interp = case.make()
    interp.fit(*case.arrays)
    h = handles(case.group)
    assert case.group.fit(lib, h, *case.arrays) == 0
    y = values(rng, len(case.arrays[0]))
    interp.update_y(y)
    assert lib.kestrava_lagrange_update_y(h, (ctypes.c_double * len(y))(*y), len(y)) == 0
    for x_new, y_new in [(rng.uniform(8.0, 9.0), rng.uniform(-1, 1)), (-2.2 + 1e-3 / 3, 1.0 / 3.0), (NAN, 0.7)]:
        interp.add_point(x_new, y_new)
        assert lib.kestrava_lagrange_add_point(h, x_new, y_new) == 0
    expect_same_values(lib, case, interp, h, queries_for(case, interp))


@pytest.mark.parametrize("case", CASES, ids=repr)
def test_unfitted_objects_refuse_with_the_same_text(lib, handles, case):
    interp = case.make()
    h = handles(case.group, *case.create_args)
    assert py_error(lambda: interp(0.5)) == c_error(lib, case.group.eval(lib, h, 0.5)[0])
    assert py_error(lambda: interp([0.5, 1.5])) == c_error(lib, case.group.eval_many(lib, h, [0.5, 1.5])[0])


# Refusals that both faces leave to the core (a C export's own checks of
# pointers, lengths and emptiness have texts of their own and come first).
FIT_REFUSALS = {
    "linear": [([0.3, 0.7, 0.3], [1.0, 2.0, 3.0])],
    "quadratic": [([0.3, 0.7], [1.0, 2.0]), ([0.3, 0.7, 0.5], [1.0, 2.0, 3.0])],
    "cubic_spline": [([0.3], [1.0]), ([0.3, 0.7, 0.7], [1.0, 2.0, 3.0])],
    "newton": [([], [])],
    "lagrange": [([], [])],
    "hermite": [([], [], [])],
    "least_squares-3": [([0.1, 0.2, 0.3], [1.0, 2.0, 3.0]), ([0.1, 0.2, 0.3], [1.0, 2.0]),
                        ([0.1, 0.1, 0.1, 0.1, 0.1], [1.0, 2.0, 3.0, 4.0, 5.0])],
    "rbf-linear": [([0.3], [1.0]), ([0.1, 0.2, 0.3], [1.0, 2.0]), ([0.3, 0.7, 0.3], [1.0, 2.0, 3.0])],
    "chebyshev-clenshaw": [([1.0] * 8,)],
}


@pytest.mark.parametrize("case_id, arrays", [(c, a) for c, refusals in FIT_REFUSALS.items() for a in refusals])
def test_refused_fits_give_the_same_text(lib, handles, case_id, arrays):
    case = next(c for c in CASES if c.id == case_id)
    interp = case.make()
    h = handles(case.group, *case.create_args)
    assert py_error(lambda: interp.fit(*arrays)) == c_error(lib, case.group.fit(lib, h, *arrays))


@pytest.mark.parametrize("case", [c for c in CASES if c.group.method == "chebyshev"], ids=repr)
def test_queries_outside_the_interval_give_the_same_text(lib, handles, case):
    interp = case.make()
    interp.fit(*case.arrays)
    h = handles(case.group, *case.create_args)
    assert case.group.fit(lib, h, *case.arrays) == 0
    for q in [2.1000001, -1.5, INF, -INF]:
        assert py_error(lambda: interp(q)) == c_error(lib, case.group.eval(lib, h, q)[0])
        batch = [0.3] * 40 + [q]
        assert py_error(lambda: interp(batch)) == c_error(lib, case.group.eval_many(lib, h, batch)[0])


def test_lagrange_refused_updates_and_insertions_give_the_same_text(lib, handles):
    case = next(c for c in CASES if c.id == "lagrange")
    interp = case.make()
    h = handles(case.group)
    assert py_error(lambda: interp.add_point(0.5, 1.0)) == c_error(lib, lib.kestrava_lagrange_add_point(h, 0.5, 1.0))
    y = (ctypes.c_double * 2)(1.0, 2.0)
    assert py_error(lambda: interp.update_y([1.0, 2.0])) == c_error(lib, lib.kestrava_lagrange_update_y(h, y, 2))
    interp.fit(*case.arrays)
    assert case.group.fit(lib, h, *case.arrays) == 0
    x0 = case.arrays[0][0]
    assert py_error(lambda: interp.add_point(x0, 1.0)) == c_error(lib, lib.kestrava_lagrange_add_point(h, x0, 1.0))
    assert py_error(lambda: interp.update_y([1.0, 2.0])) == c_error(lib, lib.kestrava_lagrange_update_y(h, y, 2))
