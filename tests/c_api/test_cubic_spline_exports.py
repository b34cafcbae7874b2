"""The kestrava_cubic_spline_* exports: the sorted batch at an interior knot,
and values against CubicSpline(bc_type='not-a-knot'). What the spline group
shares with others (its refusals, its minimum, batches against single
evaluation) is in test_export_conventions.py."""
import numpy as np
import pytest
from scipy.interpolate import CubicSpline

from conftest import GROUPS

SPLINE = GROUPS["cubic_spline"]


def test_sorted_spline_batch_takes_an_interior_knot_from_the_piece_on_its_left(lib, handles):
    h = handles(SPLINE)
    assert SPLINE.fit(lib, h, [2, 3, 8, 18], [6, 5, 6, 3]) == 0
    assert SPLINE.eval(lib, h, 8.0) == (0, 6.0)
    assert SPLINE.eval_many(lib, h, [8.0]) == (0, [6.000000000000001])


@pytest.mark.parametrize("x, y", [
    ([0, 1, 2, 3], [0, 1, 8, 27]),
    ([-2, -0.5, 0, 1, 2.5, 3], [-8, -0.125, 0, 1, 15.625, 27]),
])
def test_spline_reproduces_a_cubic(lib, handles, x, y):
    h = handles(SPLINE)
    assert SPLINE.fit(lib, h, x, y) == 0
    q = [-3.0, 0.5, 1.7, 4.0]
    status, values = SPLINE.eval_many(lib, h, q)
    assert status == 0
    np.testing.assert_allclose(values, np.power(q, 3), rtol=1e-12, atol=1e-12)


@pytest.mark.parametrize("n", [2, 3, 4, 5, 8, 40])
@pytest.mark.parametrize("uniform", [False, True], ids=["nonuniform", "uniform"])
def test_spline_matches_not_a_knot_cubic_spline(lib, handles, n, uniform):
    rng = np.random.default_rng(n)
    x = np.linspace(0.0, 4.0, n) if uniform else np.sort(rng.uniform(0, 4, n))
    y = np.sin(2 * x) + rng.normal(scale=0.1, size=n)
    h = handles(SPLINE)
    assert SPLINE.fit(lib, h, x.tolist(), y.tolist()) == 0
    q = np.concatenate([rng.uniform(x[0] - 0.5, x[-1] + 0.5, 200), x])
    _, batch = SPLINE.eval_many(lib, h, q.tolist())
    single = [SPLINE.eval(lib, h, v)[1] for v in q]
    ref = CubicSpline(x, y, bc_type="not-a-knot", extrapolate=True)(q)
    scale = np.max(np.abs(y))
    np.testing.assert_allclose(batch, ref, rtol=1e-9, atol=1e-9 * scale)
    np.testing.assert_allclose(single, ref, rtol=1e-9, atol=1e-9 * scale)
