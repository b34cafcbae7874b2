"""What a user gets from the wheel: metadata with the CMake project's version,
the README, and the Python and NumPy ranges that are tested, and type stubs
that match the module, where type checkers look for them."""

import importlib.metadata
import os
import pathlib
import re
import subprocess
import sys

from packaging.requirements import Requirement
from packaging.version import Version

ROOT = pathlib.Path(__file__).resolve().parents[2]


def applying(requirements):
    """{name: lower bound} of the requirements whose markers hold here."""
    bounds = {}
    for line in requirements:
        req = Requirement(line)
        if req.marker is None or req.marker.evaluate():
            (lower,) = [s for s in req.specifier if s.operator == ">="]
            assert req.name not in bounds, f"two lines of {req.name} hold on this interpreter"
            bounds[req.name] = Version(lower.version)
    return bounds


def test_metadata_carries_the_project_version_the_readme_and_the_tested_ranges():
    meta = importlib.metadata.metadata("kestrava")
    cmake_version = re.search(r"project\(kestrava VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    assert meta["Version"] == cmake_version.group(1)
    assert meta["Summary"]
    assert meta["Description-Content-Type"] == "text/markdown"
    assert meta.get_payload().strip() == (ROOT / "README.md").read_text(encoding="utf-8").strip()
    # The interpreter running this suite is within the declared range and has
    # its classifier: make test runs the suites on every interpreter it finds.
    assert Version("%d.%d.%d" % sys.version_info[:3]) in Requirement("x" + meta["Requires-Python"]).specifier
    # make test names every interpreter it runs on (KESTRAVA_TESTED_PYTHONS).
    tested = set(os.environ.get("KESTRAVA_TESTED_PYTHONS", "").split()) | {"%d.%d" % sys.version_info[:2]}
    classified = {c.rsplit(" ", 1)[-1] for c in meta.get_all("Classifier")
                  if re.fullmatch(r"Programming Language :: Python :: 3\.\d+", c)}
    assert sorted(tested - classified) == []


def test_installed_releases_are_within_the_bounds_of_this_interpreter_and_at_them_in_the_lowest_set_up():
    # The run-time bound from the metadata, the test ones from their file; a
    # lowest set-up of make test (KESTRAVA_BOUNDS=lowest) holds each at its
    # lower bound for this interpreter, any other at or above it.
    tests = [line for line in (ROOT / "requirements-test.txt").read_text().splitlines()
             if line.strip() and not line.startswith("#")]
    bounds = applying(importlib.metadata.requires("kestrava") + tests)
    assert "numpy" in bounds
    lowest = os.environ.get("KESTRAVA_BOUNDS") == "lowest"
    for name, bound in bounds.items():
        installed = Version(importlib.metadata.version(name))
        if lowest:
            assert installed.release[: len(bound.release)] == bound.release, (name, installed, bound)
        else:
            assert installed >= bound, (name, installed, bound)


def test_stubs_come_as_a_stub_package_that_matches_the_module(tmp_path):
    files = {str(f) for f in importlib.metadata.files("kestrava")}
    assert "kestrava-stubs/__init__.pyi" in files
    assert not [f for f in files if f.endswith(".pyi") and not f.startswith("kestrava-stubs/")]
    stub = importlib.metadata.distribution("kestrava").locate_file("kestrava-stubs/__init__.pyi")
    assert pathlib.Path(stub).read_text(encoding="utf-8") == (ROOT / "src" / "kestrava.pyi").read_text(
        encoding="utf-8"
    )
    # mypy finds them in site-packages on its own: no copy, no MYPYPATH.
    env = {k: v for k, v in os.environ.items() if k != "MYPYPATH"}
    done = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "kestrava"],
        cwd=tmp_path, env=env, capture_output=True, text=True, timeout=600,
    )
    assert done.returncode == 0, done.stdout + done.stderr
