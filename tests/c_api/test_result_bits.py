"""Worked values through the C exports, bit for bit: each group fitted to one
small non-dyadic data set gives these doubles at queries on and between the
knots, on both sides of the data and at NaN, by eval and by eval_many, and the
piecewise groups over a sorted batch with a repeated knot, which they walk
(a knot there may take the value of the piece on its left). The core's bit
tests pin every rule against its one reference on adversarial data; these
values show that the C face hands the core's results through unchanged."""
import math

import pytest

from conftest import GROUPS, doubles, hexes, last_error, out_doubles

NAN = math.nan
X = [-1.3, -0.35, 0.6, 1.9, 2.45]
Y = [0.7, -0.2, 1.3, 0.4, -0.9]
DY = [0.3, -1.1, 0.5, 2.0, -0.7]
GRID = [-0.3 + 0.37 * k for k in range(5)]  # uniform: the gaussian batch sums by its grid recurrence
Q = [0.6, -2.0, 1.0, 2.45, -0.35, 0.1, 3.3, NAN]
SORTED = [-2.0, -0.35, -0.35, 0.1, 0.6, 1.0, 1.9, 2.45, 3.3]


class Case:
    """A group's create arguments (its own when empty), the arrays of its fit,
    the queries, and the hex values of eval at each query; of eval_many over
    them where that differs, over SORTED where given, and the RBF weights."""

    def __init__(self, group, create_args, arrays, queries, single, many=None, sorted=None, weights=None):
        self.group, self.create_args, self.arrays, self.queries = GROUPS[group], create_args, arrays, queries
        self.single, self.many, self.sorted, self.weights = single, many or single, sorted, weights
        self.id = group + "".join(f"-{a}" for a in create_args)


CASES = [
    Case("linear", (), (X, Y), Q,
         single=[
             "0x1.4cccccccccccdp+0", "0x1.6666666666666p-1", "0x1.05e85e85e85e8p+0", "-0x1.ccccccccccccdp-1",
             "-0x1.999999999999ap-3", "0x1.0563b48c20564p-1", "-0x1.ccccccccccccdp-1", "nan"],
         sorted=[
             "0x1.6666666666666p-1", "-0x1.9999999999998p-3", "-0x1.9999999999998p-3", "0x1.0563b48c20564p-1",
             "0x1.4cccccccccccdp+0", "0x1.05e85e85e85e8p+0", "0x1.999999999999ap-2", "-0x1.ccccccccccccdp-1",
             "-0x1.ccccccccccccdp-1"]),
    Case("newton", (), (X, Y), Q,
         single=[
             "0x1.4cccccccccccep+0", "0x1.dfb0349718e41p+2", "0x1.8336b2ee1a719p+0", "-0x1.cccccccccccbap-1",
             "-0x1.9999999999998p-3", "0x1.1d9f9e14ead98p-1", "-0x1.75472648a0a01p+0", "nan"]),
    Case("hermite", (), (X, Y, DY), Q,
         single=[
             "0x1.4cccccccccccep+0", "0x1.dbddb2e9a36bep+1", "0x1.648e665ccb955p-1", "-0x1.ccccccccccdb2p-1",
             "-0x1.9999999999998p-3", "0x1.9dabb31275c9ap-3", "0x1.2248fe9471711p+8", "nan"]),
    Case("lagrange", (), (X, Y), Q,
         single=[
             "0x1.4cccccccccccdp+0", "0x1.dfb0349718e3fp+2", "0x1.8336b2ee1a718p+0", "-0x1.ccccccccccccdp-1",
             "-0x1.999999999999ap-3", "0x1.1d9f9e14ead96p-1", "-0x1.75472648a0a17p+0", "nan"]),
    Case("quadratic", (), (X, Y), Q,
         single=[
             "0x1.4ccccccccccccp+0", "0x1.730ee457eefafp+1", "0x1.62f03466fafbcp+0", "-0x1.ccccccccccccbp-1",
             "-0x1.999999999999cp-3", "0x1.b0dc1e114d94ap-3", "-0x1.fdf9036a79532p+1", "nan"],
         sorted=[
             "0x1.730ee457eefafp+1", "-0x1.999999999999cp-3", "-0x1.999999999999cp-3", "0x1.b0dc1e114d94ap-3",
             "0x1.4ccccccccccccp+0", "0x1.62f03466fafbcp+0", "0x1.999999999999cp-2", "-0x1.ccccccccccccbp-1",
             "-0x1.fdf9036a79532p+1"]),
    Case("cubic_spline", (), (X, Y), Q,
         single=[
             "0x1.4cccccccccccdp+0", "0x1.7dc5fe99740f7p+2", "0x1.75e377db56815p+0", "-0x1.ccccccccccccdp-1",
             "-0x1.999999999999ap-3", "0x1.10e5407dbdb82p-1", "-0x1.a5945db742464p+1", "nan"],
         sorted=[
             "0x1.7dc5fe99740f7p+2", "-0x1.9999999999988p-3", "-0x1.9999999999988p-3", "0x1.10e5407dbdb82p-1",
             "0x1.4cccccccccccdp+0", "0x1.75e377db56815p+0", "0x1.99999999999a0p-2", "-0x1.ccccccccccccdp-1",
             "-0x1.a5945db742464p+1"]),
    Case("least_squares", (2,), (X, Y), Q,
         single=[
             "0x1.8611d43a97788p-1", "-0x1.4e64ccb2f1116p-2", "0x1.4037e59892a3cp-1", "-0x1.18c9fe05c0d15p-1",
             "0x1.85af781897751p-1", "0x1.a30a1f310c015p-1", "-0x1.bb49d9d663bf8p+0", "nan"]),
    Case("rbf", (0, 0.7), (X, Y), Q,
         single=[
             "0x1.4ccccccccccccp+0", "0x1.3c6e28ed75d4fp+0", "0x1.b78e944261539p+0", "-0x1.cccccccccccd0p-1",
             "-0x1.999999999999ap-3", "0x1.55b18aa35123ap-2", "-0x1.6443f0fb714bdp+0", "nan"],
         weights=[
             "0x1.674c25b34d2b3p+1", "-0x1.08051d381b56dp+2", "0x1.8fd4917eb73d1p+1", "0x1.1b335549c4c83p+1",
             "-0x1.a728ffde30898p+1"]),
    Case("rbf", (1, 0.7), (X, Y), Q,
         single=[
             "0x1.4ccccccccccc0p+0", "0x1.c783cf61e4e50p+0", "0x1.9a99f149db5b8p+0", "-0x1.cccccccccccc8p-1",
             "-0x1.9999999999940p-3", "0x1.97b678a3d5180p-2", "-0x1.2e6f47c78e384p+1", "nan"],
         weights=[
             "-0x1.3a481b60da3b7p+3", "0x1.767508997c069p+4", "-0x1.1052f50e3e254p+4", "-0x1.f9326ea5ebd9ep+1",
             "0x1.d1385bdb1ce37p+2"]),
    Case("rbf", (2, 0.7), (X, Y), Q,
         single=[
             "0x1.4ccccccccccd0p+0", "0x1.1a4edcdaed5f2p+0", "0x1.9bd068e32e908p+0", "-0x1.cccccccccccd0p-1",
             "-0x1.99999999999d0p-3", "0x1.7e885f95d8620p-2", "-0x1.805e237e88698p+0", "nan"],
         weights=[
             "0x1.3f3b3cb924c16p+2", "-0x1.2d784339311b9p+3", "0x1.a36fe797fc51ap+2", "0x1.90e850b8a181ep+2",
             "-0x1.07dbe9d10269ep+3"]),
    Case("rbf", (3, 0.7), (X, Y), Q,
         single=[
             "0x1.4cccccccccccdp+0", "0x1.3e74a36f703c4p-2", "0x1.6d0027908c6f3p+0", "-0x1.cccccccccccd0p-1",
             "-0x1.9999999999998p-3", "0x1.d11f325288279p-2", "-0x1.10c57abbbf023p+2", "nan"],
         weights=[
             "0x1.0412dcf5ed705p-1", "-0x1.6fcb60696d058p+0", "0x1.2ab285a5376ccp-1", "-0x1.37bc06fd9240ep-3",
             "0x1.e2772257cfd22p-5"]),
    Case("rbf", (4, 0.7), (X, Y), Q,
         single=[
             "0x1.4cccccccccccap+0", "0x1.53490b9af7200p-1", "0x1.05e85e85e85e7p+0", "-0x1.cccccccccccd1p-1",
             "-0x1.99999999999d0p-3", "0x1.0563b48c20558p-1", "-0x1.e402bb0cf87d9p-1", "nan"],
         weights=[
             "-0x1.002dfd7c2336cp-1", "0x1.435e50d794367p+0", "-0x1.22b87c5f5a2bdp+0", "-0x1.abdc322039490p-1",
             "0x1.27b8027b80279p+0"]),
    Case("rbf", (0, 1.3), (GRID, Y), Q,
         single=[
             "0x1.4903067cd2af8p+0", "0x1.c284a24384a52p-4", "-0x1.13f88f601e4f0p-1", "0x1.2d4cb056fbc07p-2",
             "0x1.143c8ebfe6376p+0", "-0x1.a5c7402ee2960p-4", "0x1.c902e2b2c99f2p-9", "nan"],
         many=[
             "0x1.4903067cd2af4p+0", "0x1.c284a24384a54p-4", "-0x1.13f88f601e50cp-1", "0x1.2d4cb056fbc03p-2",
             "0x1.143c8ebfe6383p+0", "-0x1.a5c7402ee2880p-4", "0x1.c902e2b2c99f0p-9", "nan"]),
]


def evaluations(lib, group, h, queries):
    """eval at each query and eval_many over all of them, as hex."""
    single = []
    for q in queries:
        status, v = group.eval(lib, h, q)
        assert status == 0, last_error(lib)
        single.append(v)
    status, many = group.eval_many(lib, h, queries)
    assert status == 0, last_error(lib)
    return hexes(single), hexes(many)


@pytest.mark.parametrize("case", CASES, ids=[c.id for c in CASES])
def test_fits_give_the_worked_values(lib, handles, case):
    h = handles(case.group, *case.create_args)
    assert case.group.fit(lib, h, *case.arrays) == 0, last_error(lib)
    assert evaluations(lib, case.group, h, case.queries) == (case.single, case.many)
    if case.sorted:
        status, out = case.group.eval_many(lib, h, SORTED)
        assert status == 0 and hexes(out) == case.sorted
    if case.weights:
        out = out_doubles(len(case.weights))
        assert lib.kestrava_rbf_weights(h, out, len(out)) == 0
        assert hexes(out) == case.weights


def test_lagrange_update_and_insertion_give_the_worked_values(lib, handles):
    group = GROUPS["lagrange"]
    h = handles(group)
    assert group.fit(lib, h, X, Y) == 0
    assert lib.kestrava_lagrange_update_y(h, doubles([1.1, 0.3, -0.8, 0.2, 0.9]), 5) == 0
    assert lib.kestrava_lagrange_add_point(h, 0.95, -0.4) == 0, last_error(lib)
    want = [
        "-0x1.999999999999ap-1", "-0x1.fff24c2ef57b9p+3", "-0x1.5799c32dc9993p-2", "0x1.ccccccccccccdp-1",
        "0x1.3333333333333p-2", "-0x1.7d5593e8a57a1p-1", "0x1.ec88b8ae2cb9ap+3", "nan"]
    assert evaluations(lib, group, h, Q) == (want, want)


# Queries inside [-1.3, 2.45] and NaN; a batch with one outside the interval
# fails with its text, the direct sums keeping the values before it, the
# Clenshaw blocks writing nothing of the block that holds it.
CHEBYSHEV_Q = [0.6, -1.3, 1.0, 2.45, -0.35, 0.1, NAN]
CHEBYSHEV = {
    True: (
        [
            "0x1.47fef5ab0b801p+0", "-0x1.fb5b14ec4a8bep-1", "0x1.95d3b09f7b068p-1", "0x1.27356382776b6p+0",
            "0x1.7c3de38c94051p-1", "0x1.51068cf9cc472p+0", "nan"],
        [
            "0x1.47fef5ab0b7ffp+0", "-0x1.fb5b14ec4a8bep-1", "0x1.95d3b09f7b066p-1", "0x1.27356382776b6p+0",
            "0x1.7c3de38c94051p-1", "0x1.51068cf9cc472p+0", "nan"],
        ["-0x1.c000000000000p+2", "-0x1.c000000000000p+2", "-0x1.c000000000000p+2", "-0x1.c000000000000p+2"]),
    False: (
        [
            "0x1.47fef5ab0b800p+0", "-0x1.fb5b14ec4a8c0p-1", "0x1.95d3b09f7b069p-1", "0x1.27356382776bap+0",
            "0x1.7c3de38c94052p-1", "0x1.51068cf9cc472p+0", "nan"],
        [
            "0x1.47fef5ab0b800p+0", "-0x1.fb5b14ec4a8c0p-1", "0x1.95d3b09f7b069p-1", "0x1.27356382776bap+0",
            "0x1.7c3de38c94052p-1", "0x1.51068cf9cc472p+0", "nan"],
        ["0x1.51068cf9cc472p+0", "0x1.47fef5ab0b800p+0", "-0x1.c000000000000p+2", "-0x1.c000000000000p+2"]),
}


@pytest.mark.parametrize("use_clenshaw", [True, False], ids=["clenshaw", "direct"])
def test_chebyshev_gives_the_worked_values(lib, handles, use_clenshaw):
    group = GROUPS["chebyshev-clenshaw" if use_clenshaw else "chebyshev-direct"]
    single, many, failing = CHEBYSHEV[use_clenshaw]
    h = handles(group, 5, -1.3, 2.45, use_clenshaw)
    assert group.fit(lib, h, Y) == 0, last_error(lib)
    assert evaluations(lib, group, h, CHEBYSHEV_Q) == (single, many)
    status, out = group.eval_many(lib, h, [0.1, 0.6, 3.3, 1.0])
    assert status == -1
    assert last_error(lib) == "x value 3.3000 is outside interpolation range [-1.3000, 2.4500]"
    assert hexes(out) == failing
