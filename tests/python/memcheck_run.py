"""A short run of every class of the module for the memcheck stage, which runs
it under valgrind: each class made, fitted from lists and from arrays, called
with a float, a list and an array, printed, and refused on its error paths
(a failed conversion, a failed fit, a refused use), so that every path that
takes and gives back memory or references runs at least once. Not a test of
values: the suites check those."""

import numpy as np

import kestrava

X = [0.0, 1.0, 2.5, 3.0, 4.0]
Y = [1.0, -2.0, 0.5, 3.0, 2.0]
QUERIES = [-0.5, 0.25, 1.5, 2.75, 3.0]


def refused(action):
    try:
        action()
    except (TypeError, ValueError, RuntimeError, OverflowError):
        return
    raise AssertionError("not refused")


def exercise(make, fit):
    interp = make()
    repr(interp)
    refused(lambda: interp(0.5))
    refused(lambda: fit(interp, "x"))
    fit(interp, None)
    interp(0.5), interp(QUERIES), interp(np.array(QUERIES)), interp(np.array([1.5]))
    refused(lambda: interp(np.array(QUERIES)[::2]))
    refused(lambda: interp(np.zeros((2, 2))))
    refused(lambda: interp("0.5"))

    class Reenters:
        def __float__(self):
            refused(lambda: fit(interp, None))
            return 0.5

    interp([Reenters()])
    repr(interp)


def fit_xy(interp, bad, arrays=True):
    if bad is not None:
        interp.fit(bad, Y)
    interp.fit(X, Y)
    if arrays:
        interp.fit(np.array(X), np.array(Y))


def fit_hermite(interp, bad):
    if bad is not None:
        interp.fit(X, Y, bad)
    interp.fit(X, Y, Y)
    interp.get_coefficients()


def fit_chebyshev(interp, bad):
    if bad is not None:
        interp.fit(bad)
    interp.fit(np.array(Y))
    interp.fit_function(lambda t: t * t)
    interp.get_nodes(), interp.get_coefficients()
    interp.set_method(use_clenshaw=False)


def fit_least_squares(interp, bad):
    fit_xy(interp, bad)
    interp.get_coefficients(), interp.r_squared(), interp.get_degree()


def fit_spline(interp, bad):
    fit_xy(interp, bad)
    refused(lambda: interp.fit(np.array([0.0, 2.0, 1.0]), np.array([1.0, 2.0, 3.0])))
    interp.num_segments()


def fit_updatable(interp, bad):
    fit_xy(interp, bad)
    interp.update_y(np.array(Y))
    interp.add_point(5.0, 1.0)
    refused(lambda: interp.add_point(np.array([6.0]), 1.0))


exercise(kestrava.LinearInterpolator, fit_updatable)
exercise(kestrava.LagrangeInterpolator, fit_updatable)
exercise(kestrava.NewtonInterpolator, fit_xy)
exercise(kestrava.HermiteInterpolator, fit_hermite)
exercise(lambda: kestrava.ChebyshevInterpolator(len(Y), -1.0, 5.0), fit_chebyshev)
exercise(kestrava.QuadraticInterpolator, fit_xy)
exercise(kestrava.CubicSplineInterpolator, fit_spline)
exercise(lambda: kestrava.LeastSquaresInterpolator(2), fit_least_squares)
exercise(lambda: kestrava.RBFInterpolator("gaussian", 1.0), fit_xy)
refused(lambda: kestrava.ChebyshevInterpolator(2**62))
refused(lambda: kestrava.RBFInterpolator("no such kernel"))
print("memcheck run: every class exercised")
