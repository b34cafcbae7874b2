"""Timing helpers shared by the benchmark scripts: best of several repeats,
in nanoseconds per query or per call."""

import math
import time
import timeit


def best_ns(run, repeats, per):
    """The fastest of `repeats` runs of `run()`, divided by `per`."""
    best = math.inf
    for _ in range(repeats):
        start = time.perf_counter_ns()
        run()
        best = min(best, time.perf_counter_ns() - start)
    return best / per


def statement_ns(statement, names, calls, repeats):
    """Per execution of `statement` with q = 0.123456 and `names` bound."""
    # timeit's loop keeps the per-call overhead of the loop itself small.
    timer = timeit.Timer(statement, globals=dict(names, q=0.123456))
    return min(timer.repeat(repeat=repeats, number=calls)) * 1e9 / calls


def scalar_ns(f, calls, repeats):
    """Per call f(q) on a Python float."""
    return statement_ns("f(q)", {"f": f}, calls, repeats)


# The footnote of every table with a quadratic row.
QUADRATIC_PEER_NOTE = "* no piecewise quadratic in NumPy or SciPy: the not-a-knot cubic spline is the closest peer"
