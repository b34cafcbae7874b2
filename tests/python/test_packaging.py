"""What a user gets from the wheel: metadata with the CMake project's version,
the README, and the Python and NumPy ranges that are tested, and type stubs
beside the module that match it."""

import importlib.metadata
import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[2]


def release(version):
    return tuple(int(part) for part in re.match(r"[0-9]+(\.[0-9]+)*", version).group(0).split("."))


def test_metadata_carries_the_project_version_the_readme_and_the_tested_ranges():
    meta = importlib.metadata.metadata("kestrava")
    cmake_version = re.search(r"project\(kestrava VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    assert meta["Version"] == cmake_version.group(1)
    assert meta["Summary"]
    assert meta["Description-Content-Type"] == "text/markdown"
    assert meta.get_payload().strip() == (ROOT / "README.md").read_text(encoding="utf-8").strip()
    # The interpreter and the NumPy running this suite are within the ranges
    # the metadata declares, and the interpreter has its classifier.
    assert release(sys.version) >= release(meta["Requires-Python"].removeprefix(">="))
    assert f"Programming Language :: Python :: {sys.version_info[0]}.{sys.version_info[1]}" in meta.get_all(
        "Classifier"
    )
    (numpy_requirement,) = meta.get_all("Requires-Dist")
    assert numpy_requirement.startswith("numpy>=")
    assert release(np.__version__) >= release(numpy_requirement.removeprefix("numpy>="))


def test_stubs_beside_the_module_match_it(tmp_path):
    module = pathlib.Path(importlib.util.find_spec("kestrava").origin)
    stub = module.with_name("kestrava.pyi")
    assert stub.read_text(encoding="utf-8") == (ROOT / "src" / "kestrava.pyi").read_text(encoding="utf-8")
    # mypy refuses site-packages on its search path: the stub is checked from a copy.
    shutil.copy(stub, tmp_path)
    done = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "kestrava"],
        cwd=tmp_path,
        env={**os.environ, "MYPYPATH": str(tmp_path)},
        capture_output=True,
        text=True,
        timeout=600,
    )
    assert done.returncode == 0, done.stdout + done.stderr
