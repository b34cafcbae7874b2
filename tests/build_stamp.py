"""Makes sure the kestrava being tested is the one this run built.

The scripts build a wheel, install it and export KESTRAVA_BUILD_SHA256, the
hash of the extension module inside that wheel. Loaded as a pytest plugin
(-p build_stamp) this ends the session before any test runs when the module
that `import kestrava` finds has other content; run as a script it does the
same check for the demo and the benchmarks. Without the variable (a suite run
by hand) there is nothing to compare and nothing is checked.
"""

import hashlib
import os
import sys


def mismatch():
    """A message when the imported module is not the built one, else None."""
    expected = os.environ.get("KESTRAVA_BUILD_SHA256")
    if not expected:
        return None
    import kestrava

    with open(kestrava.__file__, "rb") as f:
        actual = hashlib.sha256(f.read()).hexdigest()
    if actual == expected:
        return None
    return (
        f"STALE MODULE: {kestrava.__file__} (sha256 {actual[:16]}...) is not the "
        f"module this run built (sha256 {expected[:16]}...)"
    )


def pytest_configure(config):
    message = mismatch()
    if message:
        import pytest

        pytest.exit(message, returncode=3)


if __name__ == "__main__":
    message = mismatch()
    if message:
        sys.exit(message)
