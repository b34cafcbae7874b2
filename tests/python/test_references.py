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
}


@pytest.mark.parametrize("name", list(CASES))
def test_no_reference_or_memory_grows(name):
    call, arguments = CASES[name]
    watched = arguments + [FITTED, UNFITTED, NEWTON, HERMITE]
    watched += [kestrava.LinearInterpolator, kestrava.NewtonInterpolator, kestrava.HermiteInterpolator]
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
    # One leaked object per call would be tens of kilobytes here.
    assert end - start < 4096, f"traced memory grew by {end - start} bytes over {ROUNDS} calls"
