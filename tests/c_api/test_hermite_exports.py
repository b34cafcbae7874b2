"""The kestrava_hermite_* exports: values and slopes against KroghInterpolator.
What the Hermite group shares with others (its refusals, worked values,
batches against single evaluation) is in test_export_conventions.py."""
import numpy as np
import pytest
from scipy.interpolate import KroghInterpolator

from conftest import GROUPS, group_fixture

HERMITE = GROUPS["hermite"]
group = group_fixture("hermite")


def krogh_reference(x, y, dy):
    # A repeated node takes the value, then the first derivative.
    return KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("shuffle", [False, True])
def test_values_match_krogh_interpolator(lib, group, handle, seed, shuffle):
    rng = np.random.default_rng(seed)
    n = 5
    # Chebyshev points on [-1, 1]: a well-conditioned problem.
    x = np.cos((2 * np.arange(n) + 1) * np.pi / (2 * n))
    if shuffle:
        x = rng.permutation(x)
    arrays = [x, rng.normal(size=n), rng.normal(size=n)]
    assert group.fit(lib, handle, *[a.tolist() for a in arrays]) == 0
    q = np.concatenate([rng.uniform(-1, 1, 200), rng.uniform(-1.5, 1.5, 50), x])
    status, values = group.eval_many(lib, handle, q.tolist())
    assert status == 0
    expected = krogh_reference(*arrays)(q)
    np.testing.assert_allclose(values, expected, rtol=1e-10, atol=1e-10)
    # The slopes at the nodes are the given derivatives.
    h = 1e-6
    _, up = group.eval_many(lib, handle, (x + h).tolist())
    _, down = group.eval_many(lib, handle, (x - h).tolist())
    np.testing.assert_allclose((np.array(up) - np.array(down)) / (2 * h), arrays[2],
                               rtol=1e-5, atol=1e-5)


def test_hermite_on_a_smooth_function_matches_krogh_and_the_function(lib, handles):
    x = np.linspace(0.0, 1.0, 6)
    y, dy = np.sin(3 * x), 3 * np.cos(3 * x)
    h = handles(HERMITE)
    assert HERMITE.fit(lib, h, x.tolist(), y.tolist(), dy.tolist()) == 0
    q = np.linspace(-0.1, 1.1, 97)
    _, values = HERMITE.eval_many(lib, h, q.tolist())
    np.testing.assert_allclose(values, krogh_reference(x, y, dy)(q), rtol=1e-9, atol=1e-11)
    np.testing.assert_allclose(values, np.sin(3 * q), atol=1e-4)
