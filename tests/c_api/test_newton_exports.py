"""The kestrava_newton_* exports: a repeated node, and values against
KroghInterpolator. What the Newton group shares with others (its refusals,
worked values, batches against single evaluation) is in
test_export_conventions.py."""
import math

import numpy as np
import pytest
from scipy.interpolate import KroghInterpolator

from conftest import GROUPS, group_fixture

NEWTON = GROUPS["newton"]
group = group_fixture("newton")


def test_newton_repeat_gives_inf_off_the_node_and_nan_on_it(lib, handles):
    h = handles(NEWTON)
    assert NEWTON.fit(lib, h, [0, 1, 1], [0, 1, 2]) == 0
    assert NEWTON.eval(lib, h, 2.0) == (0, math.inf)
    status, value = NEWTON.eval(lib, h, 1.0)
    assert status == 0 and math.isnan(value)


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("shuffle", [False, True])
def test_values_match_krogh_interpolator(lib, group, handle, seed, shuffle):
    rng = np.random.default_rng(seed)
    n = 8
    # Chebyshev points on [-1, 1]: a well-conditioned problem.
    x = np.cos((2 * np.arange(n) + 1) * np.pi / (2 * n))
    if shuffle:
        x = rng.permutation(x)
    arrays = [x, rng.normal(size=n), rng.normal(size=n)][:len(group.data)]
    assert group.fit(lib, handle, *[a.tolist() for a in arrays]) == 0
    q = np.concatenate([rng.uniform(-1, 1, 200), rng.uniform(-1.5, 1.5, 50), x])
    status, values = group.eval_many(lib, handle, q.tolist())
    assert status == 0
    np.testing.assert_allclose(values, KroghInterpolator(*arrays)(q), rtol=1e-10, atol=1e-10)
