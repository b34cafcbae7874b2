"""Argument lists and argument conversion of the entry points."""

import math
import os

import numpy as np
import pytest

import kestrava
from kestrava_testing import (
    ARRAY_IS_NO_FLOAT,
    KNOTS_X,
    KNOTS_Y,
    MAKERS,
    FloatRaising,
    make_fitted,
    make_unfitted,
    run_python,
)

L = kestrava.LinearInterpolator


def float_conversion_message(value):
    """The interpreter's own float-conversion TypeError text for `value`."""
    with pytest.raises(TypeError) as caught:
        math.fabs(value)
    return str(caught.value)


ARGUMENT_LIST_ERRORS = [
    (lambda o: o(), "LinearInterpolator.__call__() missing 1 required positional argument: 'x'"),
    (lambda o: o(0.5, 1.5), "LinearInterpolator.__call__() takes 1 positional arguments but 2 were given"),
    (lambda o: o(y=0.5), "LinearInterpolator.__call__() got an unexpected keyword argument 'y'"),
    (lambda o: o(0.5, x=0.5), "LinearInterpolator.__call__() got multiple values for argument 'x'"),
    (lambda o: o.fit(), "LinearInterpolator.fit() missing 2 required positional arguments: 'x' and 'y'"),
    (lambda o: o.fit([1.0]), "LinearInterpolator.fit() missing 1 required positional argument: 'y'"),
    (lambda o: o.fit(y=[1.0]), "LinearInterpolator.fit() missing 1 required positional argument: 'x'"),
    (lambda o: o.fit([1.0], [1.0], [1.0]), "LinearInterpolator.fit() takes 2 positional arguments but 3 were given"),
    (lambda o: o.fit([1.0], x=[1.0]), "LinearInterpolator.fit() got multiple values for argument 'x'"),
    (lambda o: o.fit([1.0], [1.0], z=1), "LinearInterpolator.fit() got an unexpected keyword argument 'z'"),
    (lambda o: o.update_y(), "LinearInterpolator.update_y() missing 1 required positional argument: 'y'"),
    (
        lambda o: o.add_point(),
        "LinearInterpolator.add_point() missing 2 required positional arguments: 'x_new' and 'y_new'",
    ),
    (lambda o: o.add_point(1.0, y=2.0), "LinearInterpolator.add_point() got an unexpected keyword argument 'y'"),
    (lambda o: L(1), "LinearInterpolator.__new__() takes 0 positional arguments but 1 was given"),
    (lambda o: L(1, 2), "LinearInterpolator.__new__() takes 0 positional arguments but 2 were given"),
    (lambda o: L(degree=2), "LinearInterpolator.__new__() got an unexpected keyword argument 'degree'"),
]


@pytest.mark.parametrize("call, message", ARGUMENT_LIST_ERRORS, ids=[m for _, m in ARGUMENT_LIST_ERRORS])
def test_wrong_argument_lists(call, message):
    fitted = make_fitted()
    before = fitted([0.5, 2.5])
    with pytest.raises(TypeError) as caught:
        call(fitted)
    assert str(caught.value) == message
    assert type(caught.value) is TypeError
    assert fitted([0.5, 2.5]) == before


def test_every_parameter_is_also_taken_by_keyword():
    unfitted = make_unfitted()
    unfitted.fit(y=KNOTS_Y, x=KNOTS_X)
    assert unfitted(x=1.5) == 15.0
    unfitted.update_y(y=[0.0, 1.0, 2.0, 3.0])
    unfitted.add_point(y_new=100.0, x_new=10.0)
    assert unfitted(x=[1.5, 10.0]) == [1.5, 100.0]


CONVERSION_ERRORS = [
    (lambda o: o.fit(5, [1.0]), "argument 'x': 'int' object cannot be cast as 'Sequence'"),
    (lambda o: o.fit([1.0], 5), "argument 'y': 'int' object cannot be cast as 'Sequence'"),
    (lambda o: o.fit(5, 6), "argument 'x': 'int' object cannot be cast as 'Sequence'"),
    (lambda o: o.fit(None, [1.0]), "argument 'x': 'NoneType' object cannot be cast as 'Sequence'"),
    (lambda o: o.fit({0.0: 1.0}, [1.0]), "argument 'x': 'dict' object cannot be cast as 'Sequence'"),
    (lambda o: o.fit({0.0}, [1.0]), "argument 'x': 'set' object cannot be cast as 'Sequence'"),
    (lambda o: o.fit((v for v in [0.0]), [1.0]), "argument 'x': 'generator' object cannot be cast as 'Sequence'"),
    (lambda o: o.fit(1.5, [1.0]), "argument 'x': 'float' object cannot be cast as 'Sequence'"),
    (lambda o: o.fit("01", [1.0, 2.0]), "argument 'x': a str is not accepted as a sequence of floats"),
    (lambda o: o.fit([0.0, 1.0], [1.0, "a"]), "argument 'y': " + float_conversion_message("a")),
    (lambda o: o.fit([0.0, None], [1.0, 2.0]), "argument 'x': " + float_conversion_message(None)),
    (lambda o: o.fit([[0.0]], [1.0]), "argument 'x': " + float_conversion_message([0.0])),
    (lambda o: o.update_y("abc"), "argument 'y': a str is not accepted as a sequence of floats"),
    (lambda o: o.update_y(3), "argument 'y': 'int' object cannot be cast as 'Sequence'"),
    (lambda o: o.add_point("a", 1.0), "argument 'x_new': " + float_conversion_message("a")),
    (lambda o: o.add_point(1.0, None), "argument 'y_new': " + float_conversion_message(None)),
    (lambda o: o.add_point([1.0], 1.0), "argument 'x_new': " + float_conversion_message([1.0])),
    # An array of one or more dimensions is no float, whatever its size.
    (lambda o: o.add_point(np.array([1.0]), 1.0), "argument 'x_new': " + ARRAY_IS_NO_FLOAT),
    (lambda o: o.add_point(1.0, np.zeros((1, 1))), "argument 'y_new': " + ARRAY_IS_NO_FLOAT),
    (lambda o: o.fit([0.0, 1.0], [1.0, np.array([2.0])]), "argument 'y': " + ARRAY_IS_NO_FLOAT),
    (lambda o: o.fit(np.zeros((2, 1)), [1.0, 2.0]), "argument 'x': " + ARRAY_IS_NO_FLOAT),
    (lambda o: o.fit((np.array([0.0]), 1.0), [1.0, 2.0]), "argument 'x': " + ARRAY_IS_NO_FLOAT),
]


@pytest.mark.parametrize("call, message", CONVERSION_ERRORS, ids=[m for _, m in CONVERSION_ERRORS])
@pytest.mark.parametrize("state", ["fitted", "unfitted"])
def test_failed_conversions_name_the_argument_and_change_nothing(state, call, message):
    interp = MAKERS[state]()
    before = repr(interp)
    with pytest.raises(TypeError) as caught:
        call(interp)
    assert type(caught.value) is TypeError
    assert str(caught.value) == message
    assert caught.value.args == (message,)
    assert caught.value.__cause__ is None
    assert repr(interp) == before


def test_replacement_takes_over_the_cause_of_the_original():
    unfitted = make_unfitted()
    root = KeyError("root")
    original = TypeError("inner text")
    original.__cause__ = root
    with pytest.raises(TypeError) as caught:
        unfitted.fit([FloatRaising(original)], [1.0])
    assert str(caught.value) == "argument 'x': inner text"
    assert caught.value is not original
    assert caught.value.__cause__ is root
    assert caught.value.__context__ is not original


class MyTypeError(TypeError):
    pass


@pytest.mark.parametrize(
    "error",
    [MyTypeError("subclass"), ValueError("value"), RuntimeError("runtime"), ZeroDivisionError("zero"), KeyError("k")],
    ids=lambda e: type(e).__name__,
)
@pytest.mark.parametrize(
    "call",
    [
        lambda o, item: o.fit([item], [1.0]),
        lambda o, item: o.fit([0.0], [item]),
        lambda o, item: o.update_y([item, 1.0, 2.0, 3.0]),
        lambda o, item: o.add_point(item, 1.0),
        lambda o, item: o.add_point(0.5, item),
    ],
    ids=["fit-x", "fit-y", "update_y", "add_point-x_new", "add_point-y_new"],
)
def test_other_conversion_exceptions_pass_unchanged(call, error):
    fitted = make_fitted()
    with pytest.raises(type(error)) as caught:
        call(fitted, FloatRaising(error))
    assert caught.value is error
    assert fitted(1.5) == 15.0


def test_overflow_of_a_huge_int_passes_unchanged():
    unfitted = make_unfitted()
    with pytest.raises(OverflowError) as caught:
        unfitted.fit([10**400], [1.0])
    assert type(caught.value) is OverflowError
    assert not str(caught.value).startswith("argument")


class SequenceWithFailingLength:
    """A sequence whose length query fails: the length only reserves room."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        raise RuntimeError("no length")

    def __getitem__(self, index):
        return self.items[index]


class IterationFails:
    def __len__(self):
        return 2

    def __getitem__(self, index):
        if index == 1:
            raise LookupError("iteration failed")
        return 0.0


ACCEPTED_SEQUENCES = [
    ([0.0, 1.0, 2.0], [0.0, 10.0, 20.0]),
    ((0.0, 1.0, 2.0), (0.0, 10.0, 20.0)),
    (range(3), [0, 10, 20]),
    (np.arange(3), np.array([0, 10, 20], dtype=np.int16)),
    (np.array([0.0, 1.0, 2.0], dtype=np.float32), [0.0, 10.0, 20.0]),
    (np.array([0.0, 1.0, 2.0, 3.0])[::2], [0.0, 20.0]),
    (b"\x00\x01\x02", [False, 10, 20.0]),
    (SequenceWithFailingLength([0.0, 1.0, 2.0]), [np.float64(0.0), np.int64(10), 20]),
]


@pytest.mark.parametrize("x, y", ACCEPTED_SEQUENCES, ids=lambda v: type(v).__name__)
def test_accepted_sequences(x, y):
    unfitted = make_unfitted()
    unfitted.fit(x, y)
    expected = np.interp([0.5, 1.5], [float(v) for v in x], [float(v) for v in y])
    assert unfitted([0.5, 1.5]) == list(expected)


def test_failing_iteration_passes_unchanged():
    unfitted = make_unfitted()
    with pytest.raises(LookupError, match="^iteration failed$"):
        unfitted.fit(IterationFails(), [0.0, 1.0])


class LengthRaising:
    """A sequence of `items` whose length query raises `error`."""

    def __init__(self, items, error):
        self.items, self.error = items, error

    def __len__(self):
        raise self.error

    def __getitem__(self, index):
        return self.items[index]


@pytest.mark.parametrize("error", [KeyboardInterrupt(), SystemExit(3)], ids=lambda e: type(e).__name__)
def test_a_length_query_that_is_interrupted_is_not_ignored(error):
    # Only an Exception of the length query is ignored; a Ctrl-C is not lost.
    unfitted = make_unfitted()
    with pytest.raises(type(error)) as caught:
        unfitted.fit(LengthRaising([0.0, 1.0], error), [0.0, 1.0])
    assert caught.value is error
    unfitted.fit([0.0, 1.0], [0.0, 1.0])  # the object was given back


@pytest.mark.skipif(bool(os.environ.get("KESTRAVA_SANITIZED")),
                    reason="the address sanitizer ends the process where an allocation fails")
def test_a_reservation_that_cannot_be_had_is_skipped():
    # A length that lies under a memory limit: the room it asks for cannot be
    # had, so the conversion goes on without it instead of ending the process.
    result = run_python("""
        import resource
        import kestrava

        class Lying:
            def __len__(self):
                return 2**40  # 2^24 items are reserved at most: 128 MiB

            def __getitem__(self, index):
                return [0.0, 1.0, 2.0][index]

        warm = kestrava.LinearInterpolator()  # NumPy is loaded before the limit
        warm.fit([0.0, 1.0], [0.0, 1.0])
        warm([0.5])
        with open("/proc/self/status") as status:
            size_kb = next(int(line.split()[1]) for line in status if line.startswith("VmSize:"))
        limit = size_kb * 1024 + 64 * 2**20
        resource.setrlimit(resource.RLIMIT_AS, (limit, resource.getrlimit(resource.RLIMIT_AS)[1]))
        interp = kestrava.LinearInterpolator()
        interp.fit(Lying(), Lying())
        print(interp(Lying()), interp(1.5))
    """)
    assert (result.returncode, result.stdout, result.stderr) == (0, "[0.0, 1.0, 2.0] 1.5\n", "")


def test_a_list_item_is_held_while_it_converts_even_when_the_list_drops_it():
    # The item's only owner is the list, which its __float__ empties; the
    # non-float it returns makes the interpreter name the item's type after
    # the call, so an item not held by the conversion is read after it was
    # freed (the debug allocator overwrites freed memory at once).
    done = run_python("""
        import kestrava

        class Empties:
            def __float__(self):
                values.clear()
                return "not a float"

        values = [0.0, Empties()]
        try:
            kestrava.LinearInterpolator().fit(values, [0.0, 1.0])
        except TypeError as error:
            print(error)
    """, env={"PYTHONMALLOC": "debug"})
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == "argument 'x': Empties.__float__ returned non-float (type str)\n"
