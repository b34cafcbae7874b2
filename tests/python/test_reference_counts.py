"""Every entry point gives back what it takes, on good and on bad arguments.

Each case runs many times; neither the reference counts of its arguments
nor the memory traced by tracemalloc may grow.
"""

import gc
import sys
import tracemalloc

import numpy as np
import pytest

import kestrava

ROUNDS = 3000
X = [0.0, 1.0, 2.0, 3.0]
Y = [0.0, 10.0, 20.0, 30.0]
X_ARRAY = np.array([0.5, 1.5, 2.5])
STRIDED = np.array([0.5, 1.5, 2.5, 3.5])[::2]
TUPLE = (0.25, 0.75)
BAD_ITEMS = [0.0, "a"]
HUGE = 10**400


class Floaty:
    def __float__(self):
        return 1.5


FLOATY = Floaty()


def make():
    interp = kestrava.LinearInterpolator()
    interp.fit(X, Y)
    return interp


FITTED = make()
UNFITTED = kestrava.LinearInterpolator()


def make_newton():
    interp = kestrava.NewtonInterpolator()
    interp.fit(X, Y)
    return interp


def make_hermite():
    interp = kestrava.HermiteInterpolator()
    interp.fit(X, Y, Y)
    return interp


NEWTON = make_newton()
HERMITE = make_hermite()


def fitted(cls, *args, **kwargs):
    interp = cls(*args, **kwargs)
    interp.fit(X, Y)
    return interp


def fitted_chebyshev():
    interp = kestrava.ChebyshevInterpolator(4, 0.0, 3.0)
    interp.fit(Y)
    return interp


def square(x):
    return x * x


def raises(x):
    raise ValueError("refused")


LAGRANGE = fitted(kestrava.LagrangeInterpolator)
LEAST_SQUARES = fitted(kestrava.LeastSquaresInterpolator, 1)
RBF = fitted(kestrava.RBFInterpolator, "multiquadric", 0.5)
SPLINE = fitted(kestrava.CubicSplineInterpolator)
CHEBYSHEV = fitted_chebyshev()
OTHERS = [LAGRANGE, LEAST_SQUARES, RBF, SPLINE, CHEBYSHEV]


def swallow(call):
    try:
        call()
    except (TypeError, ValueError, RuntimeError, OverflowError):
        pass


def reentrant_item():
    class Reenters:
        def __float__(self):
            swallow(lambda: FITTED.fit(X, Y))
            return FITTED(0.5)

    return Reenters()


REENTRANT = reentrant_item()

CASES = {
    "new": (lambda: kestrava.LinearInterpolator(), []),
    "new-bad": (lambda: swallow(lambda: kestrava.LinearInterpolator(X)), [X]),
    "fit": (lambda: make().fit(X, Y), [X, Y]),
    "fit-keywords": (lambda: make().fit(y=Y, x=X), [X, Y]),
    "fit-array": (lambda: make().fit(X_ARRAY, X_ARRAY), [X_ARRAY]),
    "fit-not-sequence": (lambda: swallow(lambda: FITTED.fit(HUGE, Y)), [HUGE, Y]),
    "fit-bad-item": (lambda: swallow(lambda: FITTED.fit(BAD_ITEMS, Y)), [BAD_ITEMS, Y]),
    "fit-mismatch": (lambda: swallow(lambda: FITTED.fit(X, TUPLE)), [X, TUPLE]),
    "fit-missing": (lambda: swallow(lambda: FITTED.fit(X)), [X]),
    "update_y": (lambda: make().update_y(Y), [Y]),
    "update_y-bad": (lambda: swallow(lambda: FITTED.update_y(TUPLE)), [TUPLE]),
    "add_point": (lambda: make().add_point(FLOATY, 2.5), [FLOATY]),
    "add_point-duplicate": (lambda: swallow(lambda: FITTED.add_point(1.0, FLOATY)), [FLOATY]),
    "add_point-unfitted": (lambda: swallow(lambda: UNFITTED.add_point(FLOATY, 1.0)), [FLOATY]),
    "call-float": (lambda: FITTED(0.5), []),
    "call-object": (lambda: FITTED(FLOATY), [FLOATY]),
    "call-list": (lambda: FITTED(X), [X]),
    "call-tuple": (lambda: FITTED(TUPLE), [TUPLE]),
    "call-array": (lambda: FITTED(X_ARRAY), [X_ARRAY]),
    "call-keyword": (lambda: FITTED(x=X_ARRAY), [X_ARRAY]),
    "call-strided": (lambda: swallow(lambda: FITTED(STRIDED)), [STRIDED]),
    "call-no-form": (lambda: swallow(lambda: FITTED(BAD_ITEMS)), [BAD_ITEMS]),
    "call-huge": (lambda: swallow(lambda: FITTED(HUGE)), [HUGE]),
    "call-unfitted-list": (lambda: swallow(lambda: UNFITTED(X)), [X]),
    "call-unfitted-array": (lambda: swallow(lambda: UNFITTED(X_ARRAY)), [X_ARRAY]),
    "call-two-arguments": (lambda: swallow(lambda: FITTED(X, X)), [X]),
    "call-reentrant": (lambda: FITTED([REENTRANT, 0.5]), [REENTRANT]),
    "fit-reentrant": (lambda: swallow(lambda: FITTED.update_y([REENTRANT] * 4)), [REENTRANT]),
    "repr": (lambda: repr(FITTED), []),
    "newton-new-bad": (lambda: swallow(lambda: kestrava.NewtonInterpolator(X)), [X]),
    "newton-fit": (lambda: make_newton().fit(X_ARRAY, TUPLE + (FLOATY,)), [X_ARRAY, TUPLE, FLOATY]),
    "newton-fit-mismatch": (lambda: swallow(lambda: NEWTON.fit(X, TUPLE)), [X, TUPLE]),
    "newton-fit-bad-item": (lambda: swallow(lambda: NEWTON.fit(X, BAD_ITEMS)), [X, BAD_ITEMS]),
    "newton-get_coefficients": (lambda: NEWTON.get_coefficients(), []),
    "newton-get_coefficients-unfitted": (lambda: swallow(kestrava.NewtonInterpolator().get_coefficients), []),
    "newton-call-list": (lambda: NEWTON(X), [X]),
    "newton-call-array": (lambda: NEWTON(X_ARRAY), [X_ARRAY]),
    "newton-repr": (lambda: repr(NEWTON), []),
    "hermite-fit": (lambda: make_hermite().fit(y=X_ARRAY, dy=X[:3], x=TUPLE + (FLOATY,)), [X_ARRAY, TUPLE, FLOATY]),
    "hermite-fit-missing": (lambda: swallow(lambda: HERMITE.fit(X, Y)), [X, Y]),
    "hermite-fit-mismatch": (lambda: swallow(lambda: HERMITE.fit(X, Y, TUPLE)), [X, Y, TUPLE]),
    "hermite-fit-not-sequence": (lambda: swallow(lambda: HERMITE.fit(X, Y, HUGE)), [X, Y, HUGE]),
    "hermite-get_coefficients": (lambda: HERMITE.get_coefficients(), []),
    "hermite-call-float": (lambda: HERMITE(FLOATY), [FLOATY]),
    "hermite-call-tuple": (lambda: HERMITE(TUPLE), [TUPLE]),
    "hermite-call-unfitted-array": (lambda: swallow(lambda: kestrava.HermiteInterpolator()(X_ARRAY)), [X_ARRAY]),
    "hermite-call-reentrant": (lambda: HERMITE([REENTRANT, 0.5]), [REENTRANT]),
    "hermite-repr": (lambda: repr(HERMITE), []),
    "lagrange-fit-update-add": (lambda: fitted(kestrava.LagrangeInterpolator).update_y(TUPLE + (FLOATY, 1.0)),
                                [TUPLE, FLOATY]),
    "lagrange-add_point-duplicate": (lambda: swallow(lambda: LAGRANGE.add_point(1.0, FLOATY)), [FLOATY]),
    "lagrange-call-array": (lambda: LAGRANGE(X_ARRAY), [X_ARRAY]),
    "quadratic-fit-call": (lambda: fitted(kestrava.QuadraticInterpolator)(X_ARRAY), [X_ARRAY]),
    "quadratic-fit-too-few": (lambda: swallow(lambda: kestrava.QuadraticInterpolator().fit(TUPLE, TUPLE)), [TUPLE]),
    "spline-num_segments-call": (lambda: (SPLINE.num_segments(), SPLINE(TUPLE)), [TUPLE]),
    "least_squares-new": (lambda: kestrava.LeastSquaresInterpolator(degree=3), []),
    "least_squares-new-bad": (lambda: swallow(lambda: kestrava.LeastSquaresInterpolator(-1)), []),
    "least_squares-getters": (lambda: (LEAST_SQUARES.get_coefficients(), LEAST_SQUARES.r_squared(),
                                       repr(LEAST_SQUARES)), []),
    "least_squares-singular": (lambda: swallow(lambda: kestrava.LeastSquaresInterpolator(2).fit(TUPLE, TUPLE)),
                               [TUPLE]),
    "rbf-new-bad-kernel": (lambda: swallow(lambda: kestrava.RBFInterpolator("cubic", FLOATY)), [FLOATY]),
    "rbf-new-bad-epsilon": (lambda: swallow(lambda: kestrava.RBFInterpolator(epsilon=-1.0)), []),
    "rbf-fit-weights-call": (lambda: (fitted(kestrava.RBFInterpolator).get_weights(), RBF(X_ARRAY)), [X_ARRAY]),
    "chebyshev-new-bad": (lambda: swallow(lambda: kestrava.ChebyshevInterpolator(4, FLOATY, 1.0, 1)), [FLOATY]),
    "chebyshev-nodes-fit": (lambda: kestrava.ChebyshevInterpolator(4).fit(TUPLE + TUPLE), [TUPLE]),
    "chebyshev-fit_function": (lambda: kestrava.ChebyshevInterpolator(5).fit_function(square), [square]),
    "chebyshev-fit_function-raises": (lambda: swallow(lambda: kestrava.ChebyshevInterpolator(5).fit_function(raises)),
                                      [raises]),
    "chebyshev-set_method-call": (lambda: (CHEBYSHEV.set_method(False), CHEBYSHEV(TUPLE), CHEBYSHEV.set_method(True)),
                                  [TUPLE]),
    "chebyshev-out-of-range": (lambda: swallow(lambda: CHEBYSHEV(X_ARRAY * 10)), []),
}


@pytest.mark.parametrize("name", list(CASES))
def test_no_reference_or_memory_grows(name):
    call, arguments = CASES[name]
    watched = arguments + [FITTED, UNFITTED, NEWTON, HERMITE] + OTHERS
    watched += [getattr(kestrava, name) for name in kestrava.__all__]
    for _ in range(100):
        call()
    gc.collect()
    counts = [sys.getrefcount(a) for a in watched]
    tracemalloc.start()
    try:
        for _ in range(100):
            call()
        gc.collect()
        start, _ = tracemalloc.get_traced_memory()
        for _ in range(ROUNDS):
            call()
        gc.collect()
        end, _ = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert [sys.getrefcount(a) for a in watched] == counts
    # One leaked object per call would be tens of kilobytes here; the bound
    # is tight enough to also catch names stranded in the interpreter's
    # attribute cache by a fresh name string per lookup.
    assert end - start < 1024, f"traced memory grew by {end - start} bytes over {ROUNDS} calls"
