"""The NumPy bridge: its once-only tables and the table of borrowed arrays.

The table sits behind a capsule on NumPy's multiarray module. These tests
act as another module would: they register arrays for reading or writing
through the table's own functions, and a call that reads memory registered
for writing meanwhile is refused with the internal-fault exception.
"""

import ctypes

import numpy as np
import pytest

from kestrava_testing import make_fitted, run_python

CAPSULE_NAME = b"kestrava.binding.array_borrows"


def multiarray():
    major = int(np.__version__.split(".")[0])
    if major >= 2:
        import numpy._core.multiarray as module
    else:
        import numpy.core.multiarray as module
    return module


class SharedTable(ctypes.Structure):
    _fields_ = [
        ("version", ctypes.c_uint64),
        ("state", ctypes.c_void_p),
        ("acquire_read", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.py_object)),
        ("release_read", ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.py_object)),
        ("acquire_write", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.py_object)),
        ("release_write", ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.py_object)),
    ]


@pytest.fixture
def table():
    fitted = make_fitted()
    fitted(np.array([0.5, 1.5]))  # the first array call creates the table
    capsules = [v for v in vars(multiarray()).values() if type(v).__name__ == "PyCapsule" and "kestrava" in repr(v)]
    assert len(capsules) == 1
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.c_void_p
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    shared = SharedTable.from_address(get_pointer(capsules[0], CAPSULE_NAME))
    assert shared.version >= 1
    return shared


def expect_fault(call):
    try:
        call()
    except Exception as error:  # noqa: BLE001 - must not be reached
        pytest.fail(f"an Exception escaped: {error!r}")
    except BaseException as fault:
        return fault
    pytest.fail("no fault was raised")


def writer_refused(table, array):
    """Whether another module is refused the array for writing; a
    registration it is given goes back at once."""
    if table.acquire_write(table.state, array) == 0:
        table.release_write(table.state, array)
        return False
    return True


def test_an_array_written_elsewhere_cannot_be_read(table):
    fitted = make_fitted()
    data = np.array([0.5, 1.5, 2.0, 2.5, 3.0, 3.5])
    writer_view = data[2:4]
    assert table.acquire_write(table.state, writer_view) == 0
    try:
        for overlapping in (data, data[3:], writer_view, data[3:4]):
            fault = expect_fault(lambda: fitted(overlapping))
            assert type(fault).__bases__ == (BaseException,)
            assert "registered for writing" in str(fault)
        assert fitted(data[4:]).tolist() == [30.0, 30.0]  # disjoint memory is free
        assert fitted(data[:2]).tolist() == [5.0, 15.0]
        # A second writer is refused while the first holds the memory.
        assert table.acquire_write(table.state, data) == -1
    finally:
        table.release_write(table.state, writer_view)
    assert fitted(data).tolist() == [5.0, 15.0, 20.0, 25.0, 30.0, 30.0]
    assert repr(fitted) == "LinearInterpolator(fitted with 4 points, x range: [0.00, 3.00])"


def test_a_reversed_view_covers_the_bytes_below_its_data_pointer(table):
    fitted = make_fitted()
    data = np.array([0.5, 1.5, 2.0, 2.5, 3.0, 3.5, 0.25, 0.75])
    reversed_writer = data[4:1:-1]  # starts at data[4], reaches down to data[2]
    assert table.acquire_write(table.state, reversed_writer) == 0
    try:
        for below in (data[2:3], data[3:4], data[:3]):
            fault = expect_fault(lambda: fitted(below))
            assert "registered for writing" in str(fault)
        assert fitted(data[5:]).tolist() == [30.0, 2.5, 7.5]
    finally:
        table.release_write(table.state, reversed_writer)
    # A call registers a reversed view's bytes the same way, before it
    # refuses the view as non-contiguous.
    writer = data[1:2]
    assert table.acquire_write(table.state, writer) == 0
    try:
        fault = expect_fault(lambda: fitted(data[3:0:-1]))
        assert "registered for writing" in str(fault)
        with pytest.raises(TypeError, match="^The given array is not contiguous$"):
            fitted(data[5:2:-1])
    finally:
        table.release_write(table.state, writer)
    assert not writer_refused(table, data)


def test_a_reader_stays_registered_when_another_reader_of_its_range_ends(table):
    fitted = make_fitted()
    data = np.array([0.5, 1.5, 2.0, 2.5])
    assert table.acquire_read(table.state, data) == 0
    try:
        # The call reads the same bytes meanwhile and gives them back.
        assert fitted(data).tolist() == [5.0, 15.0, 20.0, 25.0]
        assert writer_refused(table, data) and writer_refused(table, data[1:2])
        assert table.acquire_read(table.state, data) == 0
        table.release_read(table.state, data)
        assert writer_refused(table, data) and writer_refused(table, data[1:2])
    finally:
        table.release_read(table.state, data)
    assert not writer_refused(table, data)


@pytest.mark.parametrize(
    "call",
    [
        lambda o, a: o(a),
        lambda o, a: o(a[::2]),  # refused as non-contiguous after registration
        lambda o, a: type(o)()(a),  # the batch fails: not fitted
    ],
    ids=["success", "non-contiguous", "batch-error"],
)
def test_the_read_registration_ends_with_the_call_on_every_path(table, call):
    fitted = make_fitted()
    data = np.array([0.5, 1.5, 2.5, 3.5])
    try:
        call(fitted, data)
    except (TypeError, ValueError):
        pass
    assert table.acquire_write(table.state, data) == 0
    table.release_write(table.state, data)


def test_threads_racing_for_the_first_array_call_all_succeed():
    # NumPy's table and the table of borrowed arrays are filled once; threads
    # that arrive meanwhile wait with the interpreter lock released.
    done = run_python(
        """
        import threading
        import kestrava

        interp = kestrava.LinearInterpolator()
        interp.fit([0.0, 1.0], [0.0, 10.0])
        start = threading.Barrier(8)
        results = []

        def first_call():
            start.wait()
            results.append(interp([0.5, 0.25]))

        threads = [threading.Thread(target=first_call) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        import numpy
        print(results == [[5.0, 2.5]] * 8, interp(numpy.array([0.5, 0.25])).tolist())
        """
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["True", "[5.0,", "2.5]"]
