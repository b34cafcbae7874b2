"""What the header promises of kestrava_linear_fit with NaN among the x
values: numbers that ascend, NaN aside, are kept in the order given, NaN where
it stands; otherwise the sort puts NaN after every number. The values held
beyond the data show which end each fit kept."""
import ctypes
import math

import pytest

from conftest import GROUPS, doubles


@pytest.mark.parametrize("x, y, low, high", [
    # Kept as given: the last x is 1, so its y holds beyond the data.
    ([0.0, math.nan, 1.0], [0.0, 7.0, 1.0], 0.0, 1.0),
    ([math.nan, 0.0, 1.0], [7.0, 0.0, 1.0], None, 1.0),
    # Sorted: 0, 1, then NaN, so the left end is 0 whatever came first.
    ([1.0, math.nan, 0.0], [1.0, 7.0, 0.0], 0.0, None),
], ids=["nan-inside", "nan-first", "descending"])
def test_fit_keeps_or_sorts_nan_as_the_header_says(lib, handles, x, y, low, high):
    handle = handles(GROUPS["linear"])
    assert lib.kestrava_linear_fit(handle, doubles(x), len(x), doubles(y), len(y)) == 0
    for query, expected in ((-5.0, low), (5.0, high)):
        if expected is None:  # that end is the NaN: no value to hold
            continue
        out = ctypes.c_double()
        assert lib.kestrava_linear_eval(handle, query, ctypes.byref(out)) == 0
        assert out.value == expected
