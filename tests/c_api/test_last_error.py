"""The per-thread last-error reader and its ten names."""
import ctypes
import threading

import pytest

from conftest import fail_once, last_error

READERS = ["kestrava_last_error"] + [
    f"kestrava_{m}_last_error"
    for m in ("linear", "newton", "hermite", "lagrange", "chebyshev", "quadratic",
              "cubic_spline", "least_squares", "rbf")
]
MESSAGE = b"linear handle is null"  # 21 bytes


@pytest.mark.parametrize("buf_len, copied", [(100, MESSAGE), (22, MESSAGE), (21, MESSAGE[:20]),
                                             (10, MESSAGE[:9]), (1, b"")])
def test_reader_copies_a_prefix_and_returns_the_full_size(lib, buf_len, copied):
    fail_once(lib)
    buf = ctypes.create_string_buffer(b"\xff" * 120, 120)
    assert lib.kestrava_last_error(buf, buf_len) == len(MESSAGE) + 1
    assert buf.raw[: len(copied) + 1] == copied + b"\0"
    assert buf.raw[len(copied) + 1:] == b"\xff" * (120 - len(copied) - 1)  # rest untouched


@pytest.mark.parametrize("buf_len", [0, 100])
def test_reader_writes_nothing_without_a_buffer_or_room(lib, buf_len):
    fail_once(lib)
    buf = ctypes.create_string_buffer(b"\xff" * 8, 8)
    target = None if buf_len else buf
    assert lib.kestrava_last_error(target, buf_len) == len(MESSAGE) + 1
    assert buf.raw == b"\xff" * 8


@pytest.mark.parametrize("reader", READERS)
def test_every_name_reads_the_one_message(lib, reader):
    fail_once(lib)
    buf = ctypes.create_string_buffer(64)
    assert getattr(lib, reader)(buf, 64) == 22
    assert buf.value == MESSAGE
    assert getattr(lib, reader)(buf, 64) == 22  # reading does not clear


def test_success_empties_and_destroy_keeps(lib):
    fail_once(lib)
    handle = lib.kestrava_linear_create()
    assert last_error(lib) == ""
    buf = ctypes.create_string_buffer(b"\xff" * 4, 4)
    assert lib.kestrava_last_error(buf, 4) == 1
    assert buf.raw == b"\0\xff\xff\xff"
    fail_once(lib)
    lib.kestrava_linear_destroy(handle)
    lib.kestrava_linear_destroy(None)
    assert last_error(lib) == MESSAGE.decode()


def test_threads_see_only_their_own_message(lib):
    fail_once(lib)
    seen = {}

    def worker():
        seen["first"] = lib.kestrava_last_error(None, 0)
        out = ctypes.c_double()
        lib.kestrava_newton_eval(None, 0.0, ctypes.byref(out))
        seen["own"] = last_error(lib)

    t = threading.Thread(target=worker)
    t.start()
    t.join()
    assert seen == {"first": 1, "own": "newton handle is null"}
    assert last_error(lib) == MESSAGE.decode()


def test_many_short_lived_threads_each_store_and_free_a_message(lib):
    # Each thread's text is freed by its exit cleanup; this must neither crash
    # nor leave the next thread a stale message.
    results = []

    def worker():
        results.append(lib.kestrava_last_error(None, 0))
        fail_once(lib)

    for _ in range(200):
        t = threading.Thread(target=worker)
        t.start()
        t.join()
    assert results == [1] * 200
