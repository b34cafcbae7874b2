"""The kestrava_quadratic_* exports: the window of a query and values against
numpy.polyfit. What the quadratic group shares with others (its refusals, its
minimum, batches against single evaluation) is in test_export_conventions.py."""
import numpy as np
import pytest

from conftest import GROUPS

QUADRATIC = GROUPS["quadratic"]


# Knots 0..4 with arbitrary values: the window whose middle knot is the largest
# knot at or below the query, clamped to the first and last window.
@pytest.mark.parametrize("q, window", [
    (2.0, 1), (1.999, 0), (3.5, 2), (100.0, 2), (-100.0, 0), (0.3, 0), (2.5, 1), (3.0, 2),
])
@pytest.mark.parametrize("shift", [0.0, 1e-3], ids=["uniform", "nonuniform"])
def test_quadratic_window_of_a_query_matches_polyfit(lib, handles, q, window, shift):
    x = np.arange(5.0) + np.array([0, 0, 0, 0, shift])  # the shift takes the binary search
    y = np.array([1.0, -2.0, 0.5, 3.0, -1.0])
    ref = np.polyval(np.polyfit(x[window:window + 3], y[window:window + 3], 2), q)
    h = handles(QUADRATIC)
    assert QUADRATIC.fit(lib, h, x.tolist(), y.tolist()) == 0
    status, value = QUADRATIC.eval(lib, h, q)
    assert status == 0 and value == pytest.approx(ref, rel=1e-9, abs=1e-9)
    status, values = QUADRATIC.eval_many(lib, h, [q])
    assert status == 0 and values[0] == pytest.approx(ref, rel=1e-9, abs=1e-9)


def test_quadratic_falls_back_to_a_line_on_tightly_spaced_windows(lib, handles):
    h = handles(QUADRATIC)
    assert QUADRATIC.fit(lib, h, [0.0, 1e-5, 2e-5], [0.0, 1.0, 5.0]) == 0
    status, value = QUADRATIC.eval(lib, h, 2e-5)
    assert status == 0 and value == pytest.approx(2.0, rel=1e-12)  # not the third point's 5


@pytest.mark.parametrize("seed", range(3))
def test_quadratic_reproduces_a_parabola_everywhere(lib, handles, seed):
    rng = np.random.default_rng(seed)
    x = np.sort(rng.uniform(-3, 3, 12))
    coef = rng.normal(size=3)
    h = handles(QUADRATIC)
    assert QUADRATIC.fit(lib, h, x.tolist(), np.polyval(coef, x).tolist()) == 0
    q = rng.uniform(-5, 5, 100)
    status, values = QUADRATIC.eval_many(lib, h, q.tolist())
    assert status == 0
    np.testing.assert_allclose(values, np.polyval(coef, q), rtol=1e-8, atol=1e-8)
