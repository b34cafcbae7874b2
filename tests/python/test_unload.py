"""Both shared objects that carry the C face survive a host that loads one as
a plain shared library, stores a last error on a worker thread, unloads the
library and only then lets that thread end: the thread-exit cleanup of the
last error must still find its code mapped."""

import importlib.util
import os
import subprocess
import sys
import textwrap

import pytest

HOST = textwrap.dedent(
    """
    import _ctypes, ctypes, sys, threading

    lib = ctypes.CDLL(sys.argv[1])
    lib.kestrava_linear_fit.restype = ctypes.c_int32
    lib.kestrava_linear_fit.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                                        ctypes.c_void_p, ctypes.c_size_t]
    stored, unloaded = threading.Event(), threading.Event()

    def worker():
        # A failed fit stores the thread's last error and arms its cleanup.
        assert lib.kestrava_linear_fit(None, None, 0, None, 0) == -1
        stored.set()
        unloaded.wait()

    thread = threading.Thread(target=worker)
    thread.start()
    stored.wait()
    handle = lib._handle
    del lib
    _ctypes.dlclose(handle)
    unloaded.set()
    thread.join()
    print("thread ended")
    """
)


def libraries():
    spec = importlib.util.find_spec("kestrava")  # locates, does not load
    found = {"extension": spec.origin if spec else None, "libkestrava": os.environ.get("KESTRAVA_LIB")}
    return [pytest.param(path, id=name) for name, path in found.items()]


@pytest.mark.parametrize("library", libraries())
def test_thread_ends_cleanly_after_the_library_was_unloaded(library):
    if not library:
        pytest.skip("library not built here")
    # A process of its own that never imports the module, so that nothing
    # but this host holds the library open.
    done = subprocess.run([sys.executable, "-c", HOST, library], capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout.strip()) == (0, "thread ended"), done.stderr
