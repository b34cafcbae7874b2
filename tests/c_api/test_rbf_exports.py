"""The kestrava_rbf_* exports: the create's refusals, the centre count and
weights with their order of checks, the last error after every call, batch
against single evaluation, and values against scipy's RBFInterpolator. What
the RBF group shares with others (its fit's refusals, the copy of the caller's
arrays) is in test_export_conventions.py."""
import math
import warnings

import numpy as np
import pytest
from scipy.interpolate import RBFInterpolator

from conftest import GROUPS, fail_once, hexes, last_error, out_doubles

RBF = GROUPS["rbf"]
NULL, NOT_FITTED = RBF.null_text, RBF.not_fitted
KERNELS = ["gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"]


fit, evaluate, eval_many = RBF.fit, RBF.eval, RBF.eval_many


def weights(lib, h, n):
    out = out_doubles(n)
    return lib.kestrava_rbf_weights(h, out, n), list(out)


@pytest.fixture
def make(handles):
    return lambda kernel_id=0, epsilon=1.0: handles(RBF, kernel_id, epsilon)


@pytest.fixture
def four(lib, make):
    """A fitted model with 4 centres."""
    h = make(4, 1.0)
    assert fit(lib, h, [0.0, 1.0, 3.0, 4.5], [1.0, 0.0, 2.0, -1.0]) == 0
    return h


@pytest.mark.parametrize("kernel_id, epsilon, message", [
    (5, -1.0, "Unknown kernel id"),  # the id before epsilon
    (5, 1.0, "Unknown kernel id"),
    (2**32 - 1, 1.0, "Unknown kernel id"),
    (0, 0.0, "epsilon must be positive"),
    (0, -0.0, "epsilon must be positive"),
    (1, -1e-300, "epsilon must be positive"),
    (3, -math.inf, "epsilon must be positive"),
])
def test_create_refusals_return_null_with_the_reason(lib, kernel_id, epsilon, message):
    assert lib.kestrava_rbf_create(kernel_id, epsilon) is None
    assert last_error(lib) == message


@pytest.mark.parametrize("kernel_id, epsilon", [
    (0, 1.0), (1, 5e-324), (2, math.inf), (3, 2.0), (4, math.nan),
])
def test_create_accepts_every_kernel_and_epsilon_above_zero_or_nan(lib, handles, kernel_id, epsilon):
    assert lib.kestrava_rbf_create(9, 1.0) is None  # leave a refusal behind
    h = handles(RBF, kernel_id, epsilon)
    assert h
    assert last_error(lib) == ""
    assert lib.kestrava_rbf_count(h) == 0


def test_destroy_and_count_leave_the_message_alone(lib, make):
    h, spare = make(), lib.kestrava_rbf_create(0, 1.0)
    fail_once(lib)
    message = last_error(lib)
    assert lib.kestrava_rbf_count(h) == 0
    assert lib.kestrava_rbf_count(None) == 0
    lib.kestrava_rbf_destroy(None)
    lib.kestrava_rbf_destroy(spare)
    assert last_error(lib) == message


@pytest.mark.parametrize("kernel_id, epsilon, x, pivot", [
    (0, 1e-9, [0.0, 1.0, 2.0], 1),  # every gaussian entry is exactly 1
    (4, 1.0, [3.0], 0),  # phi(0) = 0 for the linear kernel
    (3, 1.0, [0.0, 1.0], 0),  # r^2 log r vanishes at r = 0 and r = 1
])
def test_singular_kernel_system_is_reported_with_its_pivot(lib, make, kernel_id, epsilon, x, pivot):
    h = make(kernel_id, epsilon)
    assert fit(lib, h, x, [1.0, 2.0, 3.0][:len(x)]) == -1
    assert last_error(lib) == f"Singular matrix near pivot {pivot}"
    assert lib.kestrava_rbf_count(h) == 0
    assert evaluate(lib, h, 0.0) == (-1, -7.0)


def test_linear_kernel_worked_example(lib, make):
    h = make(4, 1.0)
    fail_once(lib)
    assert fit(lib, h, [0.0, 1.0], [0.0, 1.0]) == 0
    assert last_error(lib) == ""
    assert lib.kestrava_rbf_count(h) == 2
    fail_once(lib)
    assert weights(lib, h, 2) == (0, [1.0, 0.0])
    assert last_error(lib) == ""
    assert evaluate(lib, h, -1.0) == (0, 1.0)  # |x - 0|: the sum extrapolates
    assert eval_many(lib, h, [-1.0, 0.25, 5.0]) == (0, [1.0, 0.25, 5.0])


def test_a_later_fit_replaces_the_centres(lib, four):
    assert fit(lib, four, [2.0, 5.0], [3.0, 3.0]) == 0
    assert lib.kestrava_rbf_count(four) == 2
    assert weights(lib, four, 2) == (0, [1.0, 1.0])  # |x - 2| + |x - 5|
    assert eval_many(lib, four, [0.0, 3.0, 5.0]) == (0, [7.0, 3.0, 3.0])


@pytest.mark.parametrize("fitted, use_handle, use_out, out_len, message", [
    (True, False, False, 4, NULL),
    (True, True, False, 4, "out_ptr must be non-null"),
    (False, True, True, 0, NOT_FITTED),  # the fitted test before the length
    (False, True, True, 4, NOT_FITTED),
    (True, True, True, 3, "weights and output must have the same length (4 vs 3)"),
    (True, True, True, 5, "weights and output must have the same length (4 vs 5)"),
    (True, True, True, 0, "weights and output must have the same length (4 vs 0)"),
])
def test_weights_refusals_write_nothing(lib, make, fitted, use_handle, use_out, out_len, message):
    h = make(4, 1.0)
    if fitted:
        assert fit(lib, h, [0.0, 1.0, 3.0, 4.5], [1.0, 0.0, 2.0, -1.0]) == 0
    out = out_doubles(5)
    status = lib.kestrava_rbf_weights(h if use_handle else None, out if use_out else None, out_len)
    assert (status, last_error(lib)) == (-1, message)
    assert list(out) == [-7.0] * 5


def kernel_matrix(kernel, epsilon, x):
    r = np.abs(x[:, None] - x[None, :])
    with np.errstate(divide="ignore", invalid="ignore"):
        return {
            "gaussian": np.exp(-(epsilon * r) ** 2),
            "multiquadric": np.sqrt((epsilon * r) ** 2 + 1),
            "inverse_multiquadric": 1 / np.sqrt((epsilon * r) ** 2 + 1),
            "thin_plate_spline": np.where(r == 0, 0.0, r * r * np.log(np.where(r == 0, 1, r))),
            "linear": r,
        }[kernel]


@pytest.mark.parametrize("kernel_id", range(5), ids=KERNELS)
def test_weights_solve_the_kernel_system_and_the_values_match_scipy(lib, make, kernel_id):
    rng = np.random.default_rng(kernel_id)
    # Scale-free kernels take no width in scipy; 1 makes both sums the same.
    epsilon = 1.0 if KERNELS[kernel_id] == "thin_plate_spline" else 1.3
    x = np.sort(rng.uniform(-2, 2, 9))
    y = np.cos(x) + rng.normal(scale=0.1, size=9)
    h = make(kernel_id, epsilon)
    assert fit(lib, h, x.tolist(), y.tolist()) == 0
    assert lib.kestrava_rbf_count(h) == 9
    status, w = weights(lib, h, 9)
    assert status == 0 and last_error(lib) == ""
    a = kernel_matrix(KERNELS[kernel_id], epsilon, x)
    np.testing.assert_allclose(a @ np.array(w), y, rtol=1e-8, atol=1e-8)
    q = np.concatenate([rng.uniform(-3, 3, 150), x])
    status, values = eval_many(lib, h, q.tolist())
    assert status == 0
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # scipy warns about degree -1 for some kernels
        ref = RBFInterpolator(x[:, None], y, kernel=KERNELS[kernel_id], epsilon=epsilon, degree=-1)
        expected = ref(q[:, None])
    np.testing.assert_allclose(values, expected, rtol=1e-7, atol=1e-7)
    np.testing.assert_allclose(values[-9:], y, rtol=1e-8, atol=1e-8)


@pytest.mark.parametrize("kernel_id", range(5), ids=KERNELS)
@pytest.mark.parametrize("count", [1, 3, 4, 5, 7, 8, 9, 33])
def test_batch_equals_single_bit_for_bit_off_a_uniform_grid(lib, make, kernel_id, count):
    rng = np.random.default_rng(count)
    x = rng.uniform(-2, 2, 7)  # caller's order, not sorted, not uniform
    h = make(kernel_id, 0.8)
    assert fit(lib, h, x.tolist(), rng.normal(size=7).tolist()) == 0
    qs = rng.uniform(-4, 4, count).tolist()
    qs[0] = float(x[2])
    status, values = eval_many(lib, h, qs)
    assert status == 0 and last_error(lib) == ""
    assert hexes(values) == hexes(evaluate(lib, h, q)[1] for q in qs)


@pytest.mark.parametrize("epsilon", [1.0, 2.5, 4.0])
def test_gaussian_on_a_uniform_grid_agrees_with_the_direct_sum(lib, make, epsilon):
    rng = np.random.default_rng(7)
    x = np.linspace(-1.0, 2.0, 13)
    y = np.sin(3 * x)
    grid, loose = make(0, epsilon), make(0, epsilon)
    assert fit(lib, grid, x.tolist(), y.tolist()) == 0
    # The same centres in another order are no grid: the direct sums.
    order = rng.permutation(13)
    assert fit(lib, loose, x[order].tolist(), y[order].tolist()) == 0
    qs = np.concatenate([rng.uniform(-3, 4, 200), x]).tolist()
    _, on_grid = eval_many(lib, grid, qs)
    singles = [evaluate(lib, grid, q)[1] for q in qs]
    _, direct = eval_many(lib, loose, qs)
    scale = np.max(np.abs(direct))
    np.testing.assert_allclose(on_grid, singles, rtol=1e-10, atol=1e-10 * scale)
    np.testing.assert_allclose(on_grid, direct, rtol=1e-8, atol=1e-8 * scale)
    np.testing.assert_allclose(on_grid[-13:], y, atol=1e-8)


def test_nan_among_the_x_values_is_passed_on_without_a_fault(lib, make):
    h = make(0, 1.0)
    status = fit(lib, h, [0.0, math.nan, 1.0], [1.0, 2.0, 3.0])
    message = last_error(lib)
    assert (status == 0 and message == "") or (status == -1 and message != "")
