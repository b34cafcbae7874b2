"""ChebyshevInterpolator: construction, nodes, fits, method switch, call, repr."""

import math
import os

import numpy as np
import pytest
from numpy.polynomial import chebyshev as npcheb

import kestrava
from kestrava_testing import (
    ARRAY_IS_NO_FLOAT,
    CHEBYSHEV_NOT_FITTED as NOT_FITTED,
    expect_batch_is_single,
    hexes,
    run_python,
)

Cheb = kestrava.ChebyshevInterpolator

# The largest count whose node array can be sized: 8-byte doubles within the
# largest object of a 64-bit address space.
MAX_NODES = (2**63 - 1) // 8
TOO_MANY = f"n_points must be at most {MAX_NODES}"


def fitted(func, *args, **kwargs):
    interp = Cheb(*args, **kwargs)
    interp.fit_function(func)
    return interp


# ---- Construction and repr ----------------------------------------------------------


def _fit_five():
    interp = Cheb(5, 0.0, 2.0, False)
    interp.fit([1.0, 2.0, 3.0, 4.0, 5.0])
    return interp


def _direct_before_fit():
    interp = Cheb()
    interp.set_method(False)
    return interp


@pytest.mark.parametrize(
    "make, expected",
    [
        (Cheb, "ChebyshevInterpolator(n_points=10, x_range=[-1.00, 1.00], method=Clenshaw, not fitted)"),
        (lambda: Cheb(5, 0.0, 2.0, False), "ChebyshevInterpolator(n_points=5, x_range=[0.00, 2.00], method=Direct, not fitted)"),
        (_fit_five, "ChebyshevInterpolator(n_points=5, x_range=[0.00, 2.00], method=Direct, fitted)"),
        (_direct_before_fit, "ChebyshevInterpolator(n_points=10, x_range=[-1.00, 1.00], method=Direct, not fitted)"),
        (
            lambda: Cheb(use_clenshaw=np.bool_(False), x_max=12.345, x_min=-0.005, n_points=3),
            "ChebyshevInterpolator(n_points=3, x_range=[-0.01, 12.35], method=Direct, not fitted)",
        ),
        (lambda: Cheb(1, x_min=True, x_max=np.float32(2.5)), "ChebyshevInterpolator(n_points=1, x_range=[1.00, 2.50], method=Clenshaw, not fitted)"),
        (lambda: Cheb(2, math.nan, 1.0), "ChebyshevInterpolator(n_points=2, x_range=[NaN, 1.00], method=Clenshaw, not fitted)"),
    ],
)
def test_repr(make, expected):
    assert repr(make()) == expected


@pytest.mark.parametrize(
    "args, kwargs, exception, text",
    [
        ((0,), {}, ValueError, "n_points must be positive"),
        ((0, 5.0, 1.0), {}, ValueError, "n_points must be positive"),
        ((3, 1.0, 1.0), {}, ValueError, "x_min must be less than x_max"),
        ((3, 2.0, 1.0), {}, ValueError, "x_min must be less than x_max"),
        ((), {"x_max": -2.0}, ValueError, "x_min must be less than x_max"),
        ((1, 0.0, 1.0, 1), {}, TypeError, "argument 'use_clenshaw': 'int' object cannot be cast as 'bool'"),
        ((), {"use_clenshaw": None}, TypeError, "argument 'use_clenshaw': 'NoneType' object cannot be cast as 'bool'"),
        ((0, np.array([0.0])), {}, TypeError, "argument 'x_min': " + ARRAY_IS_NO_FLOAT),
        # A node array that cannot even be sized is a refusal, after the bounds.
        ((2**62, 1.0, 0.0), {}, ValueError, "x_min must be less than x_max"),
        ((MAX_NODES + 1,), {}, ValueError, TOO_MANY),
        ((2**62,), {}, ValueError, TOO_MANY),
        ((2**64 - 1,), {}, ValueError, TOO_MANY),
    ],
)
def test_constructor_refusals_with_fixed_texts(args, kwargs, exception, text):
    with pytest.raises(exception) as info:
        Cheb(*args, **kwargs)
    assert type(info.value) is exception
    assert info.value.args == (text,)


@pytest.mark.parametrize(
    "args, kwargs, exception, prefix",
    [
        ((-1,), {}, OverflowError, None),
        ((2**64,), {}, OverflowError, None),
        ((2.0,), {}, TypeError, "argument 'n_points': "),
        # Every conversion comes before the value checks.
        ((0, "a"), {}, TypeError, "argument 'x_min': "),
        ((0,), {"x_max": "b"}, TypeError, "argument 'x_max': "),
    ],
)
def test_constructor_conversion_errors(args, kwargs, exception, prefix):
    with pytest.raises(exception) as info:
        Cheb(*args, **kwargs)
    assert type(info.value) is exception
    if prefix is not None:
        assert str(info.value).startswith(prefix)


@pytest.mark.skipif(bool(os.environ.get("KESTRAVA_SANITIZED")),
                    reason="the address sanitizer ends the process where an allocation fails")
def test_a_node_array_that_can_be_sized_but_not_had_ends_the_process():
    done = run_python(f"""
        import kestrava
        kestrava.ChebyshevInterpolator({MAX_NODES})
        print("survived")
    """)
    assert done.returncode != 0 and done.stdout == ""
    assert done.stderr == "kestrava: out of memory, aborting\n"


def test_constructor_argument_list_errors():
    with pytest.raises(TypeError) as info:
        Cheb(1, 2, 3, True, 5)
    assert str(info.value) == "ChebyshevInterpolator.__new__() takes from 0 to 4 positional arguments but 5 were given"
    with pytest.raises(TypeError) as info:
        Cheb(3, n_points=3)
    assert str(info.value) == "ChebyshevInterpolator.__new__() got multiple values for argument 'n_points'"


# ---- Nodes ------------------------------------------------------------------------------


def test_nodes_of_the_default_interval_are_the_unit_cosines():
    nodes = Cheb().get_nodes()
    assert len(nodes) == 10
    assert hexes([nodes[0], nodes[9]]) == hexes([math.cos(math.pi / 20), -math.cos(math.pi / 20)])
    assert all(type(v) is float for v in nodes)


@pytest.mark.parametrize(
    "n, lo, hi, expected",
    [
        (1, 2.0, 5.0, [3.5]),
        (1, -1.0, 1.0, [0.0]),
        (2, 0.0, 3.0, [1.5 + math.cos(math.pi / 4) * 1.5, 1.5 - math.cos(math.pi / 4) * 1.5]),
    ],
)
def test_small_node_sets(n, lo, hi, expected):
    assert hexes(Cheb(n, lo, hi).get_nodes()) == hexes(expected)


@pytest.mark.parametrize("n, lo, hi", [(3, 0.1, 0.7), (7, -3.0, 11.0), (16, 0.0, 3.0), (33, -1e3, 1e-3)])
def test_nodes_descend_inside_the_interval_and_match_the_first_kind_points(n, lo, hi):
    nodes = Cheb(n, lo, hi).get_nodes()
    assert all(a > b for a, b in zip(nodes, nodes[1:]))
    assert lo < nodes[-1] and nodes[0] < hi
    reference = (lo + hi) / 2 + (hi - lo) / 2 * npcheb.chebpts1(n)[::-1]
    np.testing.assert_allclose(nodes, reference, rtol=0, atol=4e-16 * max(abs(lo), abs(hi)))
    if n % 2 == 1:
        assert nodes[n // 2] == (lo + hi) * 0.5


# ---- Fits ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "func, n, lo, hi",
    [
        (math.sin, 16, 0.0, 3.0),
        (math.exp, 11, -1.0, 1.0),
        (lambda x: 1.0 / (1.0 + 25.0 * x * x), 21, -1.0, 1.0),
        (lambda x: x**3 - 2.0 * x, 4, -2.0, 5.0),
    ],
)
def test_coefficients_match_the_discrete_chebyshev_transform(func, n, lo, hi):
    interp = fitted(func, n, lo, hi)
    mid, half = (lo + hi) / 2, (hi - lo) / 2
    reference = npcheb.chebinterpolate(lambda t: np.array([func(mid + half * v) for v in t]), n - 1)
    coefficients = interp.get_coefficients()
    assert len(coefficients) == n
    scale = max(abs(c) for c in reference)
    np.testing.assert_allclose(coefficients, reference, rtol=0, atol=1e-14 * scale)


def test_fit_function_equals_fit_at_the_listed_nodes_bit_for_bit():
    func = lambda x: math.exp(math.sin(3.0 * x)) / (1.0 + x * x)  # noqa: E731
    calls = []

    def recording(x):
        calls.append(x)
        return func(x)

    by_function = Cheb(13, -0.7, 2.9)
    by_function.fit_function(func=recording)
    by_values = Cheb(13, -0.7, 2.9)
    nodes = by_values.get_nodes()
    by_values.fit(y=[func(x) for x in nodes])
    assert hexes(calls) == hexes(nodes) and all(type(x) is float for x in calls)
    assert hexes(by_function.get_coefficients()) == hexes(by_values.get_coefficients())


@pytest.mark.parametrize("result", [3, True, np.float64(2.5), np.int32(-7), -1.0])
def test_fit_function_accepts_float_convertible_results(result):
    interp = fitted(lambda x: result, 4)
    assert interp.get_coefficients()[0] == float(result)


@pytest.mark.parametrize("n", [2, 6, 10])
def test_constant_with_even_count_has_exactly_zero_odd_coefficients(n):
    coefficients = fitted(lambda x: 1.7, n).get_coefficients()
    assert coefficients[0] == pytest.approx(1.7, rel=1e-15)
    assert all(c == 0.0 for c in coefficients[1::2])


@pytest.mark.parametrize("n", [3, 7, 11])
def test_constant_with_odd_count_weighs_the_middle_by_its_computed_cosine(n):
    coefficients = fitted(lambda x: 1.7, n).get_coefficients()
    assert coefficients[0] == pytest.approx(1.7, rel=1e-15)
    assert coefficients[1] != 0.0
    assert all(abs(c) < 1e-15 for c in coefficients[1::2])


def test_single_node_model():
    interp = Cheb(1, 2.0, 4.0)
    interp.fit([-0.25])
    assert interp.get_coefficients() == [-0.25]
    for q in (2.0, 3.0, 3.999, 4.0):
        assert interp(q) == -0.25
    assert math.isnan(interp(math.nan))  # Clenshaw: b_0 - t * b_1 with t NaN
    interp.set_method(False)
    assert interp(math.nan) == -0.25  # direct: T_0 * c_0 only


@pytest.mark.parametrize("use_clenshaw", [True, False])
@pytest.mark.parametrize("n, lo, hi", [(1, 0.0, 1.0), (2, -1.0, 1.0), (9, -2.0, 6.0), (24, 0.0, 3.0)])
def test_evaluation_at_the_nodes_returns_the_values(use_clenshaw, n, lo, hi):
    interp = Cheb(n, lo, hi, use_clenshaw)
    y = [math.sin(1.0 + 2.0 * k) + 0.5 * k for k in range(n)]
    interp.fit(y)
    np.testing.assert_allclose([interp(x) for x in interp.get_nodes()], y, rtol=0, atol=1e-13 * n)


def test_refused_fits_leave_the_old_model():
    interp = fitted(math.cos, 10)
    before = hexes(interp.get_coefficients())
    with pytest.raises(ValueError) as info:
        interp.fit([1.0] * 9)
    assert info.value.args == ("Expected 10 y values (one for each Chebyshev node), got 9",)
    with pytest.raises(ValueError) as info:
        interp.fit([])
    assert info.value.args == ("Expected 10 y values (one for each Chebyshev node), got 0",)
    with pytest.raises(TypeError) as info:
        interp.fit(5)
    assert str(info.value) == "argument 'y': 'int' object cannot be cast as 'Sequence'"
    assert hexes(interp.get_coefficients()) == before
    assert interp(0.5) == pytest.approx(math.cos(0.5), abs=1e-9)


def test_wrong_length_on_an_unfitted_model_keeps_it_unfitted():
    interp = Cheb(3)
    with pytest.raises(ValueError):
        interp.fit([1.0, 2.0])
    assert repr(interp).endswith("not fitted)")
    with pytest.raises(ValueError) as info:
        interp.get_coefficients()
    assert info.value.args == (NOT_FITTED,)


class Boom(Exception):
    pass


class BadFloat:
    def __float__(self):
        raise Boom("no float")


def _raise_at_third(calls):
    def func(x):
        calls.append(x)
        if len(calls) == 3:
            raise Boom("third")
        return 2.0 * x

    return func


@pytest.mark.parametrize(
    "make_func, exception, expected_calls",
    [
        (_raise_at_third, Boom, 3),
        (lambda calls: (lambda x: calls.append(x) or "text"), TypeError, 1),
        (lambda calls: (lambda x: calls.append(x) or BadFloat()), Boom, 1),
        (lambda calls: (lambda x: calls.append(x) or None), TypeError, 1),
    ],
)
@pytest.mark.parametrize("previously_fitted", [True, False])
def test_failing_fit_function_changes_nothing(make_func, exception, expected_calls, previously_fitted):
    interp = Cheb(6, 0.0, 1.0)
    if previously_fitted:
        interp.fit([1.0, 2.0, 3.0, 4.0, 5.0, 6.0])
    before = repr(interp), hexes(interp.get_coefficients()) if previously_fitted else None
    calls = []
    with pytest.raises(exception) as info:
        interp.fit_function(make_func(calls))
    assert type(info.value) is exception
    assert not str(info.value).startswith("argument")
    assert len(calls) == expected_calls
    assert (repr(interp), hexes(interp.get_coefficients()) if previously_fitted else None) == before


def test_fit_function_with_a_non_callable():
    interp = Cheb(4)
    with pytest.raises(TypeError):
        interp.fit_function(5)
    assert repr(interp).endswith("not fitted)")
    interp.fit_function(math.sin)  # the object is free again
    assert repr(interp).endswith(", fitted)")


@pytest.mark.parametrize(
    "reenter, text",
    [
        (lambda obj: obj.get_nodes(), "Already mutably borrowed"),
        (lambda obj: obj.get_coefficients(), "Already mutably borrowed"),
        (lambda obj: obj(0.0), "Already mutably borrowed"),
        (lambda obj: repr(obj), "Already mutably borrowed"),
        (lambda obj: obj.fit([0.0] * 5), "Already borrowed"),
        (lambda obj: obj.set_method(False), "Already borrowed"),
        (lambda obj: obj.fit_function(math.sin), "Already borrowed"),
    ],
)
def test_the_object_is_held_while_func_runs(reenter, text):
    interp = fitted(math.sin, 5)
    before = hexes(interp.get_coefficients())
    with pytest.raises(RuntimeError) as info:
        interp.fit_function(lambda x: reenter(interp))
    assert info.value.args == (text,)
    assert hexes(interp.get_coefficients()) == before
    assert repr(interp).endswith("method=Clenshaw, fitted)")


def test_func_that_handles_the_refusal_completes_the_fit():
    interp = Cheb(3)
    refusals = []

    def func(x):
        try:
            interp.get_nodes()
        except RuntimeError as error:
            refusals.append(str(error))
        return x

    interp.fit_function(func)
    assert refusals == ["Already mutably borrowed"] * 3
    assert interp(0.25) == pytest.approx(0.25, abs=1e-15)


# ---- Method switch --------------------------------------------------------------------


def test_set_method_refuses_an_int_and_keeps_the_method():
    interp = Cheb()
    with pytest.raises(TypeError) as info:
        interp.set_method(1)
    assert str(info.value) == "argument 'use_clenshaw': 'int' object cannot be cast as 'bool'"
    assert "method=Clenshaw" in repr(interp)


def test_set_method_switches_the_next_evaluation_only():
    interp = Cheb(1)
    interp.fit([4.0])
    for use_clenshaw, direct in [(False, True), (True, False), (np.bool_(False), True)]:
        interp.set_method(use_clenshaw=use_clenshaw)
        # Only the direct sum gives c_0 at a NaN query of a one-node model.
        assert (interp(math.nan) == 4.0) is direct
        assert (interp([math.nan])[0] == 4.0) is direct
        assert bool(interp(np.array([math.nan] * 40))[39] == 4.0) is direct
        assert interp.get_coefficients() == [4.0]
        assert repr(interp).endswith(("Direct" if direct else "Clenshaw") + ", fitted)")


def test_methods_agree_up_to_rounding():
    interp = fitted(math.exp, 15, -1.0, 2.0)
    xs = np.linspace(-1.0, 2.0, 101)
    clenshaw = interp(xs)
    interp.set_method(False)
    np.testing.assert_allclose(interp(xs), clenshaw, rtol=1e-14)


# ---- Call -------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "lo, hi, x, text",
    [
        (-1.0, 1.0, 1.00001, "x value 1.0000 is outside interpolation range [-1.0000, 1.0000]"),
        (-1.0, 1.0, -2.5, "x value -2.5000 is outside interpolation range [-1.0000, 1.0000]"),
        (0.0, 3.0, 3.5, "x value 3.5000 is outside interpolation range [0.0000, 3.0000]"),
        (0.0, 3.0, -math.inf, "x value -inf is outside interpolation range [0.0000, 3.0000]"),
    ],
)
@pytest.mark.parametrize("use_clenshaw", [True, False])
@pytest.mark.parametrize("form", ["scalar", "list", "array"])
def test_query_outside_the_interval(lo, hi, x, text, use_clenshaw, form):
    interp = fitted(math.sin, 8, lo, hi, use_clenshaw)
    query = {"scalar": x, "list": [lo, x, hi], "array": np.array([lo, x, hi])}[form]
    with pytest.raises(ValueError) as info:
        interp(query)
    assert info.value.args == (text,)


@pytest.mark.parametrize("use_clenshaw", [True, False])
@pytest.mark.parametrize("lo, hi, count", [(-1.0, 1.0, 40), (-1.0, 1.0, 3), (0.0, 3.0, 45)])
def test_batch_failure_names_the_first_point_outside(use_clenshaw, lo, hi, count):
    interp = fitted(math.cos, 6, lo, hi, use_clenshaw)
    xs = list(np.linspace(lo, hi, count))
    xs[count - 1] = hi + 7.0
    xs[1] = hi + 0.5  # the same block as index 0 and before the other
    with pytest.raises(ValueError) as info:
        interp(np.array(xs))
    assert str(info.value).startswith(f"x value {hi + 0.5:.4f} is outside")


@pytest.mark.parametrize("use_clenshaw", [True, False])
def test_ends_are_inside_and_nan_passes(use_clenshaw):
    interp = fitted(lambda x: x * x, 6, 0.0, 3.0, use_clenshaw)
    assert interp(0.0) == pytest.approx(0.0, abs=1e-14)
    assert interp(3.0) == pytest.approx(9.0, rel=1e-14)
    assert math.isnan(interp(math.nan))
    assert math.isnan(interp([1.0, math.nan])[1])


def _dyadic_queries(lo, hi, count):
    # Points whose map to [-1, 1] is exact both in the single mapping and in
    # the batch's scale-and-offset form, so the two must agree bit for bit.
    step = (hi - lo) / 64.0
    return [lo + step * ((7 * i) % 65) for i in range(count)]


@pytest.mark.parametrize("count", [0, 1, 3, 4, 7, 16, 31, 32, 45, 77, 100])
@pytest.mark.parametrize("lo, hi", [(-1.0, 1.0), (0.0, 4.0), (-3.0, 5.0)])
def test_clenshaw_batch_equals_scalar_calls_bit_for_bit(count, lo, hi):
    interp = fitted(lambda x: math.exp(0.3 * x) * math.sin(x), 19, lo, hi)
    xs = _dyadic_queries(lo, hi, count)
    expect_batch_is_single(interp, xs)


@pytest.mark.parametrize("count", [1, 5, 45])
def test_direct_batch_equals_scalar_calls_bit_for_bit(count):
    interp = fitted(math.atan, 12, -0.3, 2.7, False)
    xs = list(np.random.default_rng(7).uniform(-0.3, 2.7, count)) + [-0.3, 2.7]
    scalars = hexes(interp(x) for x in xs)
    assert hexes(interp(xs)) == scalars
    assert hexes(interp(tuple(xs))) == scalars
    assert hexes(interp(np.array(xs))) == scalars


def test_unit_interval_batch_sums_the_series_at_the_query_itself():
    interp = fitted(math.exp, 12)
    coefficients = interp.get_coefficients()
    xs = np.random.default_rng(3).uniform(-1.0, 1.0, 40)
    np.testing.assert_allclose(interp(xs), npcheb.chebval(xs, coefficients), rtol=2e-15)


@pytest.mark.parametrize("use_clenshaw", [True, False])
@pytest.mark.parametrize(
    "func, n, lo, hi, atol",
    [
        (math.sin, 16, 0.0, 3.0, 1e-13),
        (math.exp, 20, -2.0, 2.0, 1e-13),
        (lambda x: math.log1p(x), 30, 0.0, 1.0, 1e-13),
    ],
)
def test_values_approximate_smooth_functions(use_clenshaw, func, n, lo, hi, atol):
    interp = fitted(func, n, lo, hi, use_clenshaw)
    xs = np.random.default_rng(11).uniform(lo, hi, 60)
    reference = npcheb.Chebyshev(interp.get_coefficients(), domain=[lo, hi])(xs)
    np.testing.assert_allclose(interp(xs), reference, rtol=0, atol=atol)
    np.testing.assert_allclose(interp(xs), [func(x) for x in xs], rtol=0, atol=atol * 10)
