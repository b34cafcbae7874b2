"""make demo, make test and make bench in a copy of this tree whose Python
class file does not compile: each must exit non-zero before it runs anything.

The copy shares this tree's .venv, whose environments already hold a module
built earlier, which is the case where a lost failure used to go unnoticed:
the suites then passed against the old module. The broken file is compiled by
the first build of each command, so every run ends within seconds."""

import os
import pathlib
import subprocess

import pytest

from source_tree import copy_tree

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="module")
def broken_tree(tmp_path_factory):
    tree = tmp_path_factory.mktemp("broken") / "kestrava"
    copy_tree(tree)
    (ROOT / ".venv").mkdir(exist_ok=True)
    os.symlink(ROOT / ".venv", tree / ".venv")
    with open(tree / "src" / "python" / "linear_interpolator.cpp", "a") as f:
        f.write("\nthis line is not C++;\n")
    return tree


@pytest.mark.parametrize("target", ["demo", "test", "check", "bench"])
def test_a_broken_build_fails_the_command(broken_tree, target):
    # As a user starts it, not as a sub-make of the make test running this.
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MAKELEVEL", "MFLAGS")}
    done = subprocess.run(["make", target], cwd=broken_tree, env=env, capture_output=True, text=True, timeout=1200)
    assert done.returncode != 0, done.stdout
    assert "step 'build-" in done.stderr and "failed" in done.stderr
    # Nothing ran: no demo line, no suite, no benchmark; make test shows at
    # most its stages before the first build, the packages and the layout,
    # and the name of the one that failed.
    before_build = (">> packages", "-- packages", ">> format", "-- format", "format:", ">> python_build", "  ... ",
                    "stage python_builds FAILED")
    assert [line for line in done.stdout.splitlines() if not line.startswith(before_build)] == []
