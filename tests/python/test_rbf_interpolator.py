"""RBFInterpolator: constructor, kernel names, fit, get_weights, call, repr."""

import math
import warnings

import numpy as np
import pytest
from scipy.interpolate import RBFInterpolator as PeerRBF

import kestrava
from kestrava_testing import NOT_FITTED, Reenters, expect_batch_is_single, expect_refusal_keeps, hexes

AVAILABLE = "Available: gaussian, multiquadric, inverse_multiquadric, thin_plate_spline, linear"
KERNELS = ["gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"]

# Irregular, unordered centres with data whose every bit matters.
IRREGULAR_X = [0.3, -1.2, 2.05, 0.9, -0.4, 1.7, 3.1]
IRREGULAR_Y = [1.0 / 3.0, math.e, -0.7, math.pi, 0.01, -2.5, 1.25]
QUERIES = [-3.0, -1.2, -0.77, 0.0, 0.3, 0.5, 1.234, 2.05, 2.9, 4.4, 10.0]


def rbf(x, y, kernel="gaussian", epsilon=1.0):
    interp = kestrava.RBFInterpolator(kernel, epsilon)
    interp.fit(x, y)
    return interp


def unknown(name):
    return f"Unknown kernel type '{name}'. {AVAILABLE}"


# ---- Constructor and repr ---------------------------------------------------------


@pytest.mark.parametrize(
    "args, kwargs, expected",
    [
        ((), {}, "RBFInterpolator(kernel='gaussian', epsilon=1.00, not fitted)"),
        ((" Thin Plate Spline\n",), {}, "RBFInterpolator(kernel='thin_plate_spline', epsilon=1.00, not fitted)"),
        (("THIN_PLATE_SPLINE",), {}, "RBFInterpolator(kernel='thin_plate_spline', epsilon=1.00, not fitted)"),
        (("inverse multiquadric",), {}, "RBFInterpolator(kernel='inverse_multiquadric', epsilon=1.00, not fitted)"),
        (("\tInverse_MultiQuadric\r\x0b\x0c",), {}, "RBFInterpolator(kernel='inverse_multiquadric', epsilon=1.00, not fitted)"),
        (("\u00a0\u2003Multiquadric\u3000\u2029\u0085",), {}, "RBFInterpolator(kernel='multiquadric', epsilon=1.00, not fitted)"),
        (("\u1680\u202f\u205fLINEAR\u2028",), {}, "RBFInterpolator(kernel='linear', epsilon=1.00, not fitted)"),
        ((), {"epsilon": 0.5, "kernel": "linear"}, "RBFInterpolator(kernel='linear', epsilon=0.50, not fitted)"),
        (("gaussian", 2), {}, "RBFInterpolator(kernel='gaussian', epsilon=2.00, not fitted)"),
        (("gaussian", True), {}, "RBFInterpolator(kernel='gaussian', epsilon=1.00, not fitted)"),
        ((), {"epsilon": 0.005}, "RBFInterpolator(kernel='gaussian', epsilon=0.01, not fitted)"),
        ((), {"epsilon": 1.235}, "RBFInterpolator(kernel='gaussian', epsilon=1.24, not fitted)"),
        ((), {"epsilon": 0.125}, "RBFInterpolator(kernel='gaussian', epsilon=0.12, not fitted)"),
        ((), {"epsilon": 1e-300}, "RBFInterpolator(kernel='gaussian', epsilon=0.00, not fitted)"),
        ((), {"epsilon": float("nan")}, "RBFInterpolator(kernel='gaussian', epsilon=NaN, not fitted)"),
        ((), {"epsilon": float("inf")}, "RBFInterpolator(kernel='gaussian', epsilon=inf, not fitted)"),
        ((), {"epsilon": np.float32(0.25)}, "RBFInterpolator(kernel='gaussian', epsilon=0.25, not fitted)"),
    ],
)
def test_constructor_repr(args, kwargs, expected):
    assert repr(kestrava.RBFInterpolator(*args, **kwargs)) == expected


def test_str_subclass_is_a_kernel_name():
    class Name(str):
        pass

    assert repr(kestrava.RBFInterpolator(Name("Linear"))) == (
        "RBFInterpolator(kernel='linear', epsilon=1.00, not fitted)"
    )


@pytest.mark.parametrize(
    "kernel, shown",
    [
        ("thin_plate spline", "thin_plate spline"),
        (" Cubic ", "cubic"),
        ("", ""),
        ("   ", ""),
        ("thin  plate spline", "thin  plate spline"),
        ("thin-plate-spline", "thin-plate-spline"),
        ("inverse\tmultiquadric", "inverse\tmultiquadric"),
        ("gauss", "gauss"),
        ("tps", "tps"),
        ("gaussian\u200b", "gaussian\u200b"),  # zero width space is not white space
        ("\x1cgaussian", "\x1cgaussian"),  # neither is the file separator
        ("ΜΕΓΑΣ ΟΔΟΣ", "μεγας οδος"),  # final sigma at the end of each word
        ("İ", "i\u0307"),  # full mapping: one capital, two lowercase code points
    ],
)
def test_unknown_kernel_name(kernel, shown):
    with pytest.raises(ValueError) as raised:
        kestrava.RBFInterpolator(kernel)
    assert raised.value.args == (unknown(shown),)


@pytest.mark.parametrize(
    "kwargs, error, text",
    [
        ({"kernel": None}, TypeError, "argument 'kernel': 'NoneType' object cannot be cast as 'str'"),
        ({"kernel": 3}, TypeError, "argument 'kernel': 'int' object cannot be cast as 'str'"),
        ({"kernel": b"gaussian"}, TypeError, "argument 'kernel': 'bytes' object cannot be cast as 'str'"),
        ({"epsilon": 0}, ValueError, "epsilon must be positive"),
        ({"epsilon": 0.0}, ValueError, "epsilon must be positive"),
        ({"epsilon": -0.0}, ValueError, "epsilon must be positive"),
        ({"epsilon": -1.0}, ValueError, "epsilon must be positive"),
        ({"epsilon": float("-inf")}, ValueError, "epsilon must be positive"),
        ({"kernel": "linear", "epsilon": -5e-324}, ValueError, "epsilon must be positive"),
        # The name is tested before epsilon, both after both conversions.
        ({"kernel": "cubic", "epsilon": -1.0}, ValueError, unknown("cubic")),
        ({"kernel": "cubic", "epsilon": 0.0}, ValueError, unknown("cubic")),
        ({"kernel": None, "epsilon": "a"}, TypeError, "argument 'kernel': 'NoneType' object cannot be cast as 'str'"),
        (
            {"kernel": "cubic", "epsilon": "a"},
            TypeError,
            "argument 'epsilon': must be real number, not str",
        ),
        (
            {"kernel": "linear", "epsilon": None},
            TypeError,
            "argument 'epsilon': must be real number, not NoneType",
        ),
    ],
)
def test_constructor_refusals(kwargs, error, text):
    with pytest.raises(error) as raised:
        kestrava.RBFInterpolator(**kwargs)
    assert type(raised.value) is error
    assert raised.value.args == (text,)


def test_kernel_without_utf8_form_raises_the_encoding_error():
    with pytest.raises(UnicodeEncodeError):
        kestrava.RBFInterpolator("gauss\udcffian", -1.0)


def test_epsilon_conversion_error_other_than_type_error_passes_unchanged():
    class Bad:
        def __float__(self):
            raise ZeroDivisionError("boom")

    with pytest.raises(ZeroDivisionError, match="^boom$"):
        kestrava.RBFInterpolator("cubic", Bad())


@pytest.mark.parametrize(
    "args, kwargs, text",
    [
        (
            ("gaussian", 1.0, 3),
            {},
            "RBFInterpolator.__new__() takes from 0 to 2 positional arguments but 3 were given",
        ),
        ((), {"width": 1.0}, "RBFInterpolator.__new__() got an unexpected keyword argument 'width'"),
        (("linear",), {"kernel": "linear"}, "RBFInterpolator.__new__() got multiple values for argument 'kernel'"),
    ],
)
def test_constructor_argument_list(args, kwargs, text):
    with pytest.raises(TypeError) as raised:
        kestrava.RBFInterpolator(*args, **kwargs)
    assert raised.value.args == (text,)


def test_nan_epsilon_is_a_working_model():
    interp = rbf([0.0, 1.0], [1.0, 2.0], epsilon=float("nan"))
    assert repr(interp) == "RBFInterpolator(kernel='gaussian', epsilon=NaN, fitted with 2 points)"
    assert all(math.isnan(w) for w in interp.get_weights())


def test_fitted_repr_and_weights():
    interp = kestrava.RBFInterpolator()
    interp.fit([0.0, 0.5, 1.5, 2.0, 3.5], [1.0, 2.0, 0.0, -1.0, 4.0])
    assert repr(interp) == "RBFInterpolator(kernel='gaussian', epsilon=1.00, fitted with 5 points)"
    weights = interp.get_weights()
    assert type(weights) is list and len(weights) == 5 and all(type(w) is float for w in weights)


# ---- fit and get_weights -----------------------------------------------------------


@pytest.mark.parametrize(
    "kernel, x, y, text",
    [
        ("gaussian", [], [1.0], "x and y must have the same length (0 vs 1)"),
        ("gaussian", [1.0, 2.0, 3.0], [1.0], "x and y must have the same length (3 vs 1)"),
        ("gaussian", [], [], "x and y cannot be empty"),
        ("gaussian", [0.0, -0.0], [1.0, 2.0], "x values must be distinct"),
        ("multiquadric", [2.0, 1.0, 2.0], [1.0, 2.0, 3.0], "x values must be distinct"),
        ("linear", [0.0, 1.0, 1.0, 2.0], [0.0, 1.0, 2.0, 3.0], "x values must be distinct"),
        ("thin_plate_spline", [5.0], [1.0], "Singular matrix near pivot 0"),
        ("linear", [5.0], [1.0], "Singular matrix near pivot 0"),
        ("thin_plate_spline", [0.0, 1.0], [1.0, 2.0], "Singular matrix near pivot 0"),
    ],
)
def test_fit_refusals_leave_the_previous_model(kernel, x, y, text):
    interp = rbf([0.0, 0.7, 2.0], [1.0, -1.0, 0.5], kernel)
    weights = interp.get_weights()
    expect_refusal_keeps(interp, lambda o: o.fit(x, y), ValueError, text, QUERIES)
    assert interp.get_weights() == weights
    assert repr(interp).endswith("fitted with 3 points)")


def test_fit_refusal_on_unfitted_model_leaves_it_unfitted():
    interp = kestrava.RBFInterpolator()
    with pytest.raises(ValueError, match="must be distinct"):
        interp.fit([1.0, 1.0], [0.0, 0.0])
    assert repr(interp) == "RBFInterpolator(kernel='gaussian', epsilon=1.00, not fitted)"
    with pytest.raises(ValueError) as raised:
        interp.get_weights()
    assert raised.value.args == (NOT_FITTED,)


@pytest.mark.parametrize(
    "kwargs, text",
    [
        ({"x": 5, "y": [1.0]}, "argument 'x': 'int' object cannot be cast as 'Sequence'"),
        ({"x": [1.0], "y": "1"}, None),
        ({"x": [1.0], "y": {1.0}}, "argument 'y': 'set' object cannot be cast as 'Sequence'"),
        ({"x": [1.0, "a"], "y": [1.0, 2.0]}, "argument 'x': must be real number, not str"),
    ],
)
def test_fit_conversion_errors(kwargs, text):
    interp = rbf([0.0, 1.0], [3.0, 4.0])
    weights = interp.get_weights()
    with pytest.raises(TypeError) as raised:
        interp.fit(**kwargs)
    if text is None:
        assert raised.value.args[0].startswith("argument 'y': ")
    else:
        assert raised.value.args == (text,)
    assert interp.get_weights() == weights


def test_fit_accepts_keywords_tuples_and_arrays():
    by_position = rbf([0.0, 1.0, 2.5], [1.0, 0.0, 2.0])
    by_keyword = kestrava.RBFInterpolator()
    assert by_keyword.fit(y=np.array([1, 0, 2]), x=(0.0, 1.0, 2.5)) is None
    assert hexes(by_keyword.get_weights()) == hexes(by_position.get_weights())


def test_get_weights_before_fit():
    with pytest.raises(ValueError) as raised:
        kestrava.RBFInterpolator("linear").get_weights()
    assert raised.value.args == (NOT_FITTED,)


def test_get_weights_is_a_copy():
    interp = rbf([0.0, 1.0], [1.0, 0.0])
    interp.get_weights().append(9.0)
    assert len(interp.get_weights()) == 2


def test_weights_follow_the_callers_order():
    # [3, 1, 2] is not sorted: each weight stays with its own centre.
    unordered = rbf([3.0, 1.0, 2.0], [0.5, -1.0, 2.0]).get_weights()
    ordered = rbf([1.0, 2.0, 3.0], [-1.0, 2.0, 0.5]).get_weights()
    assert unordered == pytest.approx([ordered[2], ordered[0], ordered[1]], rel=1e-12, abs=1e-12)
    assert unordered != pytest.approx(ordered, rel=1e-3)


@pytest.mark.parametrize("kernel", ["gaussian", "multiquadric", "inverse_multiquadric"])
def test_single_centre(kernel):
    interp = rbf([1.5], [-2.75], kernel, 0.8)
    assert interp.get_weights() == [-2.75]
    r = 2.5  # query 4.0
    phi = {
        "gaussian": math.exp(-(0.8 * 0.8) * r * r),
        "multiquadric": math.sqrt((0.8 * r) ** 2 + 1.0),
        "inverse_multiquadric": 1.0 / math.sqrt((0.8 * r) ** 2 + 1.0),
    }[kernel]
    assert interp(4.0) == -2.75 * phi
    assert interp(1.5) == -2.75


def test_linear_kernel_extrapolates():
    interp = rbf([0.0, 1.0], [1.0, 1.0], "linear")
    assert interp.get_weights() == [1.0, 1.0]
    assert interp(0.5) == 1.0
    assert interp(5.0) == 9.0
    assert interp([-3.0, 5.0]) == [7.0, 9.0]


def test_gaussian_two_points():
    interp = rbf([0.0, 1.0], [1.0, 0.0])
    e2 = math.exp(-2.0)
    assert interp.get_weights() == pytest.approx([1.0 / (1.0 - e2), -math.exp(-1.0) / (1.0 - e2)], rel=1e-14)
    assert interp(0.5) == pytest.approx(0.569349, abs=1e-6)
    assert interp(2.0) == pytest.approx(-0.135335, abs=1e-6)
    assert abs(interp(1.0)) < 1e-15


@pytest.mark.parametrize("kernel", ["thin_plate_spline", "linear"])
def test_epsilon_does_not_shape_thin_plate_and_linear(kernel):
    a = rbf(IRREGULAR_X, IRREGULAR_Y, kernel, 0.3)
    b = rbf(IRREGULAR_X, IRREGULAR_Y, kernel, 7.0)
    assert hexes(a.get_weights()) == hexes(b.get_weights())
    assert hexes(a(QUERIES)) == hexes(b(QUERIES))


# ---- Values against a peer -----------------------------------------------------------

# The peer's multiquadric and linear kernels are the negatives of ours; without
# a polynomial tail the interpolant is the same with negated weights. The peer
# scales every distance by epsilon; ours leaves thin_plate_spline and linear
# unscaled, which is the peer at epsilon 1.
@pytest.mark.parametrize("kernel", KERNELS)
@pytest.mark.parametrize("epsilon", [0.7, 1.9])
def test_values_against_peer(kernel, epsilon):
    x = np.array(IRREGULAR_X)
    y = np.array(IRREGULAR_Y)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the peer warns about a missing tail
        peer_epsilon = 1.0 if kernel in ("thin_plate_spline", "linear") else epsilon
        peer = PeerRBF(x[:, None], y, kernel=kernel, epsilon=peer_epsilon, degree=-1)
    expected = peer(np.array(QUERIES)[:, None])
    interp = rbf(IRREGULAR_X, IRREGULAR_Y, kernel, epsilon)
    scale = max(1.0, float(np.max(np.abs(expected))))
    assert np.allclose(interp(np.array(QUERIES)), expected, rtol=1e-9, atol=1e-9 * scale)
    # The model passes through every data point.
    assert np.allclose(interp(IRREGULAR_X), IRREGULAR_Y, rtol=0, atol=1e-9)


# ---- The call ------------------------------------------------------------------------

# Every path except the gaussian grid recurrence gives the single evaluation
# bit for bit; the lengths cover full blocks of four and remainders.
DIRECT = {
    "multiquadric": lambda: rbf(IRREGULAR_X, IRREGULAR_Y, "multiquadric", 0.9),
    "inverse_multiquadric": lambda: rbf(IRREGULAR_X, IRREGULAR_Y, "inverse_multiquadric", 1.3),
    "thin_plate_spline": lambda: rbf(IRREGULAR_X, IRREGULAR_Y, "thin_plate_spline"),
    "linear": lambda: rbf(IRREGULAR_X, IRREGULAR_Y, "linear"),
    "gaussian irregular": lambda: rbf(IRREGULAR_X, IRREGULAR_Y, "gaussian", 1.1),
    "gaussian descending grid": lambda: rbf([2.0, 1.0, 0.0], [0.3, -0.6, 1.7], "gaussian", 0.9),
}


@pytest.mark.parametrize("name", DIRECT)
@pytest.mark.parametrize("count", [1, 3, 4, 5, 8, 11])
def test_batch_equals_single_bit_for_bit(name, count):
    expect_batch_is_single(DIRECT[name](), QUERIES[:count])


@pytest.mark.parametrize("epsilon", [0.4, 1.0, 2.5])
def test_gaussian_grid_batch_agrees_with_single(epsilon):
    x = [float(i) for i in range(10)]
    y = [math.sin(1.3 * v) + 0.1 * v for v in x]
    interp = rbf(x, y, "gaussian", epsilon)
    queries = [-100.0, -0.5, 0.0, 0.5, 1.5, 3.25, 4.999, 8.5, 9.0, 9.5, 100.0]
    singles = np.array([interp(q) for q in queries])
    batch = interp(np.array(queries))
    centres = np.array(x)
    weights = np.array(interp.get_weights())
    # Largest |w_j phi| over the terms of each query: the scale of rounding.
    terms = np.abs(weights[None, :] * np.exp(-(epsilon * epsilon) * (np.array(queries)[:, None] - centres) ** 2))
    assert np.all(np.abs(batch - singles) <= 64 * np.finfo(float).eps * np.maximum(terms.max(axis=1), 1e-300))
    assert batch[2] == pytest.approx(y[0], abs=1e-9) and batch[8] == pytest.approx(y[9], abs=1e-9)


def test_nan_query_gives_nan_on_every_path():
    for interp in (rbf([0.0, 1.0, 2.0], [1.0, 2.0, 0.0]), DIRECT["linear"]()):
        assert math.isnan(interp(float("nan")))
        assert all(math.isnan(v) for v in interp(np.array([float("nan")] * 5)))


def test_fitted_empty_inputs():
    interp = rbf([0.0, 1.0], [1.0, 2.0])
    assert interp([]) == []
    empty = interp(np.array([]))
    assert type(empty) is np.ndarray and empty.dtype == np.float64 and empty.shape == (0,)


# ---- Object access -------------------------------------------------------------------


@pytest.mark.parametrize(
    "use",
    [repr, lambda interp: interp.get_weights(), lambda interp: interp(0.5)],
    ids=["repr", "get_weights", "call"],
)
def test_shared_uses_during_fit_are_refused(use):
    interp = rbf([0.0, 1.0], [1.0, 2.0])
    weights = interp.get_weights()
    with pytest.raises(RuntimeError) as raised:
        interp.fit([0.0, Reenters(lambda: use(interp), value=1.0, swallow=False)], [5.0, 6.0])
    assert raised.value.args == ("Already mutably borrowed",)
    assert interp.get_weights() == weights


def test_fit_during_call_is_refused():
    interp = rbf([0.0, 1.0], [1.0, 2.0])
    seen = []

    def refit():
        with pytest.raises(RuntimeError) as raised:
            interp.fit([0.0, 1.0], [7.0, 8.0])
        seen.append(raised.value.args)
        seen.append(interp.get_weights())  # a second shared use is fine

    expected = interp(0.25)
    assert interp(Reenters(refit, value=0.25)) == expected
    assert seen[0] == ("Already borrowed",)
    assert repr(interp) == "RBFInterpolator(kernel='gaussian', epsilon=1.00, fitted with 2 points)"
