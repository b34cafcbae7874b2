"""The call obj(x): scalar, NumPy array, sequence, or ValueError, in that order."""

import os
import signal
import warnings

import numpy as np
import pytest

import kestrava
from kestrava_testing import (
    CALL_FORMS,
    FloatRaising,
    KNOTS_X,
    KNOTS_Y,
    MAKERS,
    UNFITTED,
    ARRAY_IS_NO_FLOAT,
    hexes,
    make_fitted,
    make_unfitted,
    run_python,
)

NO_FORM = "Input must be a float, list of floats, or NumPy array"
NOT_CONTIGUOUS = "The given array is not contiguous"


def swapped(values):
    return np.array(values, dtype=np.float64).astype(np.dtype(np.float64).newbyteorder())


class ArraySubclass(np.ndarray):
    pass


SCALARS = [
    (0.5, 5.0),
    (1, 10.0),
    (True, 10.0),
    (False, 0.0),
    (np.float64(2.5), 25.0),
    (np.float32(0.5), 5.0),
    (np.int64(2), 20.0),
    (np.bool_(True), 10.0),
    (np.array(1.5), 15.0),
    # A masked array keeps its own float conversion, which takes one element.
    (np.ma.masked_array([1.5]), 15.0),
    (-7.0, 0.0),
    (99.0, 30.0),
]


@pytest.mark.parametrize("x, expected", SCALARS, ids=lambda v: repr(v))
def test_scalars_give_a_float(x, expected):
    fitted = make_fitted()
    result = fitted(x)
    assert type(result) is float
    assert result == expected


SEQUENCES = [
    ([0.5], [5.0]),
    ([0.5, 1.5, 2.5], [5.0, 15.0, 25.0]),
    ((0.5, 1.5), [5.0, 15.0]),
    (range(3), [0.0, 10.0, 20.0]),
    (b"\x01\x02", [10.0, 20.0]),
    (np.array([0, 1, 2], dtype=np.int64), [0.0, 10.0, 20.0]),
    (np.array([0.5, 1.5], dtype=np.float32), [5.0, 15.0]),
    (swapped([0.5, 1.5]), [5.0, 15.0]),
    ([np.float64(0.5), 1, True], [5.0, 10.0, 10.0]),
    ([], []),
    # One element: an array of one or more dimensions is never a float.
    (np.array([1], dtype=np.int64), [10.0]),
    (np.array([0.5], dtype=np.float32), [5.0]),
    (swapped([0.5]), [5.0]),
    ([np.array(0.5), np.float32(1.5)], [5.0, 15.0]),
]


@pytest.mark.parametrize("x, expected", SEQUENCES, ids=lambda v: repr(v))
def test_other_sequences_give_a_list(x, expected):
    fitted = make_fitted()
    result = fitted(x)
    assert type(result) is list
    assert all(type(v) is float for v in result)
    assert result == expected


ARRAYS = [
    np.array([0.5, 1.5]),
    np.array([]),
    np.array([0.5, 1.5, 2.5]).reshape(3, order="F"),
    np.array([[0.5, 1.5], [2.5, 3.0]])[1],
    np.array([0.5, 1.5]).view(ArraySubclass),
    np.asarray(np.array([0.5, 1.5]), dtype=np.dtype("=f8")),
    np.array([1.5]),
    np.array([1.5]).view(ArraySubclass),
]


@pytest.mark.parametrize(
    "x", ARRAYS, ids=["plain", "empty", "fortran", "row-view", "subclass", "native-order", "one", "one-subclass"]
)
def test_float64_vectors_give_a_new_float64_array(x):
    fitted = make_fitted()
    before = x.copy()
    result = fitted(x)
    assert type(result) is np.ndarray
    assert result.dtype == np.float64 and result.ndim == 1 and result.shape == x.shape
    assert result.flags.c_contiguous and result.flags.owndata and result.flags.writeable
    assert result is not x and not np.shares_memory(result, x)
    assert np.array_equal(x, before)
    assert result.tolist() == fitted(x.tolist())


def test_read_only_array_is_read_in_place():
    fitted = make_fitted()
    x = np.array([0.5, 2.5])
    x.flags.writeable = False
    assert fitted(x).tolist() == [5.0, 25.0]


@pytest.mark.parametrize(
    "x",
    [
        np.array([0.5, 1.5, 2.5, 3.5])[::2],
        np.array([0.5, 1.5, 2.5, 3.5])[::-1],
        np.array([[0.5, 1.5], [2.5, 3.0]])[:, 0],
    ],
    ids=["every-second", "reversed", "column"],
)
@pytest.mark.parametrize("state", ["fitted", "unfitted"])
def test_non_contiguous_float64_array_is_refused(state, x):
    interp = MAKERS[state]()
    with pytest.raises(TypeError) as caught:
        interp(x)
    assert str(caught.value) == NOT_CONTIGUOUS and type(caught.value) is TypeError


def generator():
    yield 0.5


NO_ACCEPTED_FORM = [
    np.array([[0.5, 1.5], [2.5, 3.0]]),
    np.array([[0.5]]),
    np.array([[0.5], [1.5]]),
    [np.array([0.5])],
    "0.5",
    None,
    {0.5: 1.0},
    {0.5},
    generator(),
    ["0.5"],
    [[0.5, 1.5]],
    [0.5, None],
    10**400,
    [10**400],
    object(),
    1j,
]


def test_arrays_are_told_from_floats_before_any_array_reached_the_call():
    # In a fresh process the array type is first recognised by the double
    # conversion itself, here from a subclass, with NumPy's C-API table not
    # loaded yet; the answers are those of every later call.
    done = run_python(f"""
        import numpy as np
        import kestrava

        interp = kestrava.LinearInterpolator()
        interp.fit([0.0, 2.0], [0.0, 20.0])
        print(repr(interp(np.ma.masked_array([1.5]))), repr(interp(np.float32(0.5))))
        try:
            interp.add_point(np.array([1.0]), 10.0)
        except TypeError as error:
            print(error)
        interp.add_point(np.array(1.0), 10.0)
        print(interp(np.array([0.5])), interp([np.array(0.25)]))
    """)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.splitlines() == ["15.0 5.0", f"argument 'x_new': {ARRAY_IS_NO_FLOAT}", "[5.] [2.5]"]


@pytest.mark.parametrize("x", NO_ACCEPTED_FORM, ids=lambda v: type(v).__name__)
@pytest.mark.parametrize("state", ["fitted", "unfitted"])
def test_no_accepted_form_is_value_error(state, x):
    interp = MAKERS[state]()
    with pytest.raises(ValueError) as caught:
        interp(x)
    assert type(caught.value) is ValueError
    assert caught.value.args == (NO_FORM,)
    # The failures of the forms tried leave no trace.
    assert caught.value.__cause__ is None and caught.value.__context__ is None


@pytest.mark.parametrize("form", CALL_FORMS)
@pytest.mark.parametrize("name", UNFITTED)
def test_unfitted_object_refuses_every_form_and_stays_as_it_was(name, form):
    unfitted = UNFITTED[name]
    interp = unfitted.make()
    before = repr(interp)
    with pytest.raises(ValueError) as caught:
        interp(CALL_FORMS[form])
    assert type(caught.value) is ValueError and caught.value.args == (unfitted.text,)
    assert repr(interp) == before


@pytest.mark.parametrize("name, operation", [(n, op) for n, u in UNFITTED.items() for op in u.needs_fit])
def test_unfitted_object_refuses_what_needs_a_fit(name, operation):
    unfitted = UNFITTED[name]
    interp = unfitted.make()
    before = repr(interp)
    with pytest.raises(ValueError) as caught:
        unfitted.needs_fit[operation](interp)
    assert type(caught.value) is ValueError and caught.value.args == (unfitted.text,)
    assert repr(interp) == before


def test_argument_by_keyword_is_served_like_by_position():
    fitted = make_fitted()
    assert fitted(x=0.5) == fitted(0.5) == 5.0
    assert fitted(x=np.array([0.5, 1.5])).tolist() == [5.0, 15.0]
    assert fitted(x=[0.5]) == [5.0]


def test_misaligned_array_gives_the_bits_of_an_aligned_one():
    # A float64 view at an odd byte offset: reading it as doubles in place
    # would be a misaligned access.
    values = np.linspace(-1.0, 4.0, 1001)
    raw = bytearray(values.nbytes + 1)
    misaligned = np.frombuffer(raw, np.float64, count=values.size, offset=1)
    misaligned[:] = values
    assert not misaligned.flags.aligned
    chebyshev = kestrava.ChebyshevInterpolator(12, -1.0, 4.0)
    chebyshev.fit_function(lambda t: t * t)
    for interp in (make_fitted(), chebyshev):
        assert hexes(interp(misaligned)) == hexes(interp(values))
    assert hexes(misaligned) == hexes(values)


def test_array_list_and_scalar_paths_agree_bit_for_bit():
    rng = np.random.default_rng(7)
    x = np.sort(rng.uniform(-3.0, 3.0, 40))
    interp = kestrava.LinearInterpolator()
    interp.fit(x.tolist(), np.sin(x).tolist())
    queries = rng.uniform(-4.0, 4.0, 500)  # unsorted: each as the single query
    from_array = interp(queries)
    from_list = np.array(interp(queries.tolist()))
    from_scalars = np.array([interp(float(q)) for q in queries])
    assert hexes(from_array) == hexes(from_list) == hexes(from_scalars)


def test_fit_data_are_copied():
    unfitted = make_unfitted()
    x = np.array(KNOTS_X)
    y = np.array(KNOTS_Y)
    unfitted.fit(x, y)
    x[:] = 100.0
    y[:] = -1.0
    assert unfitted(1.5) == 15.0


class ListFloatRaising(list):
    """A list that the scalar form tries first: its float conversion raises."""

    def __init__(self, items, error):
        super().__init__(items)
        self.error = error

    def __float__(self):
        raise self.error


class Sequence:
    """A sequence of `items` whose length query or item `fail_at` raises `error`."""

    def __init__(self, items, error, fail_at=None):
        self.items, self.error, self.fail_at = items, error, fail_at

    def __len__(self):
        if self.fail_at is None:
            raise self.error
        return len(self.items)

    def __getitem__(self, index):
        if index == self.fail_at:
            raise self.error
        return self.items[index]


class Stop(BaseException):
    pass


# Where the error arises, and what the call gives when it is an Exception: the
# failure of that form is discarded and the next form decides.
FORM_FAILURES = {
    "scalar": (lambda e: ListFloatRaising([0.5], e), [5.0]),
    "item": (lambda e: [0.5, FloatRaising(e)], NO_FORM),
    "length": (lambda e: Sequence([0.5], e), [5.0]),
    "iteration": (lambda e: Sequence([0.5, 1.5], e, fail_at=1), NO_FORM),
}


@pytest.mark.parametrize("where", FORM_FAILURES)
@pytest.mark.parametrize(
    "error", [KeyboardInterrupt(), SystemExit(2), GeneratorExit(), Stop()], ids=lambda e: type(e).__name__
)
def test_exceptions_that_are_no_exception_are_never_discarded(where, error):
    fitted = make_fitted()
    with pytest.raises(type(error)) as caught:
        fitted(FORM_FAILURES[where][0](error))
    assert caught.value is error
    assert fitted(0.5) == 5.0  # the object was given back


@pytest.mark.parametrize("where", FORM_FAILURES)
@pytest.mark.parametrize("error", [ValueError("v"), TypeError("t"), LookupError("l")], ids=lambda e: type(e).__name__)
def test_exceptions_of_the_forms_tried_are_discarded(where, error):
    make, expected = FORM_FAILURES[where]
    fitted = make_fitted()
    if expected == NO_FORM:
        with pytest.raises(ValueError) as caught:
            fitted(make(error))
        assert caught.value.args == (NO_FORM,) and caught.value.__context__ is None
    else:
        assert fitted(make(error)) == expected


class Interrupting:
    """Sends this process SIGINT when it is converted: a Ctrl-C during the
    conversion of a long sequence."""

    def __float__(self):
        os.kill(os.getpid(), signal.SIGINT)
        return 0.5


@pytest.fixture
def ctrl_c_raises():
    """The interpreter's own SIGINT handler for the test: a run started in the
    background of a shell inherits SIGINT ignored, and Python keeps it so."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


def test_ctrl_c_during_a_long_conversion_is_a_keyboard_interrupt(ctrl_c_raises):
    fitted = make_fitted()
    # The interpreter raises at its next check, in a later item's conversion.
    queries = [0.5] * 1000 + [Interrupting()] + [FloatRaising(AssertionError("not reached"))] * 1000
    with pytest.raises(KeyboardInterrupt):
        fitted(queries)
