"""The functions of scripts/common.sh, run in bash against stub interpreters
in a temporary folder: failure propagation, interpreter discovery and the
Debian packages a build still needs; and the build stamp that keeps a stale
module from being tested."""

import os
import pathlib
import stat
import subprocess
import sys

import shutil

import pytest

BASH = shutil.which("bash")
ROOT = pathlib.Path(__file__).resolve().parents[2]
SYSTEM_PATH = "/usr/bin:/bin"


def bash(code, **env):
    """Runs `code` after sourcing common.sh; returns the completed process."""
    script = f'source "{ROOT}/scripts/common.sh"\n{code}'
    return subprocess.run(
        [BASH, "-c", script], capture_output=True, text=True, timeout=120, env={**os.environ, **env}
    )


def stub_python(path, probe_line):
    """An executable that answers every call as the probe would, with `probe_line`."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(f"#!/bin/sh\necho '{probe_line}'\n" if probe_line else "#!/bin/sh\nexit 127\n")
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return path


def test_a_failing_step_inside_a_command_substitution_ends_the_run():
    # The way `make test` once went on after a failed build: the step failed
    # inside $(...), the function went on and the substitution succeeded.
    done = bash('value=$(quietly broken-step false; echo "a result")\necho "went on with $value"')
    assert done.returncode != 0
    assert "went on" not in done.stdout
    assert "step 'broken-step' failed" in done.stderr


TOOLS = ("dirname", "mkdir", "sort", "head", "tail", "grep", "sed", "cat", "id", "tr", "cut", "sleep", "rm")


@pytest.fixture
def machine(tmp_path):
    """Stub interpreters on a PATH and in a pyenv root, and a PATH that has
    only them and the tools the scripts use; returns (bin, pyenv root, PATH)."""
    bin_dir, pyenv, tools = tmp_path / "bin", tmp_path / "pyenv", tmp_path / "tools"
    tools.mkdir()
    for tool in TOOLS:
        (tools / tool).symlink_to(subprocess.run(["bash", "-c", f"command -v {tool}"], capture_output=True,
                                                 text=True, check=True).stdout.strip())
    stub_python(bin_dir / "python3", "3.12 yes yes /usr")
    stub_python(bin_dir / "python3.12", "3.12 yes yes /usr")  # the same minor version as python3
    stub_python(bin_dir / "python3.11", "3.11 yes yes /usr")
    stub_python(bin_dir / "python3.9", "3.9 yes yes /usr")
    stub_python(bin_dir / "python3.15t", "3.15 yes yes /usr")  # free-threaded: not by name
    stub_python(bin_dir / "python3.15-config", "3.15 yes yes /usr")
    stub_python(bin_dir / "python3.16", "")  # a shim of a version that is not installed
    stub_python(pyenv / "versions" / "3.11.7" / "bin" / "python3", "3.11 yes yes /pyenv")  # 3.11 is on PATH
    stub_python(pyenv / "versions" / "3.13.1" / "bin" / "python3", "3.13 yes yes /pyenv")
    stub_python(pyenv / "versions" / "3.14.0" / "bin" / "python3", "3.14 no yes /pyenv")  # no headers
    return bin_dir, pyenv, f"{bin_dir}:{tools}"


@pytest.mark.parametrize(
    "where, expected",
    [
        ("pyenv-root", ["bin/python3.11", "bin/python3", "pyenv/versions/3.13.1/bin/python3"]),
        ("pyenv-command", ["bin/python3.11", "bin/python3", "pyenv/versions/3.13.1/bin/python3"]),
        ("path-only", ["bin/python3.11", "bin/python3"]),
    ],
)
def test_every_python_from_3_11_on_one_per_version_python3_first_for_its_own(tmp_path, machine, where, expected):
    bin_dir, pyenv, path = machine
    env = {"PATH": path, "HOME": str(tmp_path / "home"), "PYENV_ROOT": ""}
    if where == "pyenv-root":
        env["PYENV_ROOT"] = str(pyenv)
    elif where == "pyenv-command":
        (bin_dir / "pyenv").write_text(f"#!/bin/sh\n[ \"$1\" = root ] && echo '{pyenv}'\n")
        (bin_dir / "pyenv").chmod(0o755)
    done = bash('find_pythons\nprintf "%s\\n" "${PYTHONS[@]}" "newest: $NEWEST"', **env)
    assert done.returncode == 0, done.stderr
    paths = [str(tmp_path / e) for e in expected]
    assert done.stdout.splitlines() == paths + [f"newest: {paths[-1]}"]


@pytest.mark.parametrize(
    "probe, wanted",
    [
        ("3.11 yes yes /usr", ""),
        ("3.11 no yes /usr", "python3.11-dev"),
        ("3.13 no no /usr", "python3.13-dev python3.13-venv"),
        ("3.12 yes no /usr", "python3.12-venv"),
    ],
)
def test_missing_headers_of_a_debian_interpreter_want_its_own_packages(tmp_path, probe, wanted):
    python = stub_python(tmp_path / "python3", probe)
    done = bash(f'WANT=()\nwant_python_packages "{python}"\necho "${{WANT[*]}}"')
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == wanted


@pytest.mark.parametrize("probe", ["3.12 no yes /opt/python", ""], ids=["not-debian", "not-cpython"])
def test_an_interpreter_apt_cannot_serve_ends_the_run(tmp_path, probe):
    python = stub_python(tmp_path / "python3", probe)
    done = bash(f'WANT=()\nwant_python_packages "{python}"\necho "went on"')
    assert done.returncode != 0 and "went on" not in done.stdout
    assert str(python) in done.stderr


def test_this_machine_needs_no_python_packages_for_python3():
    done = bash('WANT=()\nwant_python_packages python3\necho "${WANT[*]}"')
    assert (done.returncode, done.stdout.strip()) == (0, "")


@pytest.mark.parametrize("stamp", ["right", "wrong"])
def test_only_the_module_this_run_built_is_tested(tmp_path, stamp):
    import hashlib

    import kestrava

    built = hashlib.sha256(pathlib.Path(kestrava.__file__).read_bytes()).hexdigest()
    env = {**os.environ, "KESTRAVA_BUILD_SHA256": built if stamp == "right" else "0" * 64}
    (tmp_path / "test_anything.py").write_text("def test_anything():\n    pass\n")
    session = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "build_stamp", str(tmp_path)],
        cwd=ROOT / "tests", env=env, capture_output=True, text=True, timeout=120,
    )
    script = subprocess.run(
        [sys.executable, ROOT / "tests" / "build_stamp.py"], env=env, capture_output=True, text=True, timeout=60
    )
    if stamp == "right":
        assert (session.returncode, script.returncode) == (0, 0), session.stdout + script.stderr
    else:
        assert session.returncode == 3 and "STALE MODULE" in session.stdout + session.stderr
        assert "1 passed" not in session.stdout
        assert script.returncode != 0 and "STALE MODULE" in script.stderr
