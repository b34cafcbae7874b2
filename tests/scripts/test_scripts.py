"""The functions of scripts/common.sh and scripts/test.sh, run in bash against
stub interpreters in a temporary folder: failure propagation, interpreter
discovery, the Debian packages a run still needs, the stage runner and the
Python set-ups; and the build stamp that keeps a stale module from being
tested."""

import hashlib
import json
import os
import pathlib
import platform
import re
import shutil
import stat
import subprocess
import sys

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
    # Left to itself, bash goes on after a step that fails inside $(...): the
    # function carries on, the substitution succeeds, and the stages that need
    # a failed build would run on without it.
    done = bash('value=$(quietly broken-step false; echo "a result")\necho "went on with $value"')
    assert done.returncode != 0
    assert "went on" not in done.stdout
    assert "step 'broken-step' failed" in done.stderr


TOOLS = ("dirname", "mkdir", "sort", "head", "tail", "grep", "sed", "cat", "id", "tr", "cut", "sleep", "rm", "uname")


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


# A build backend that records the settings pip hands it and writes a wheel
# with an empty module: enough to run the scripts' wheel build without a
# compiler.
RECORDING_BACKEND = '''
import base64, hashlib, json, os, zipfile

def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    with open(os.environ["SETTINGS_SEEN"], "w") as f:
        json.dump(config_settings, f)
    files = {
        "kestrava.cpython-311-x86_64-linux-gnu.so": b"",
        "kestrava-0.0.0.dist-info/METADATA": b"Metadata-Version: 2.1\\nName: kestrava\\nVersion: 0.0.0\\n",
        "kestrava-0.0.0.dist-info/WHEEL": b"Wheel-Version: 1.0\\nGenerator: test\\nRoot-Is-Purelib: true\\nTag: py3-none-any\\n",
    }
    name = "kestrava-0.0.0-py3-none-any.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w") as wheel:
        record = []
        for path, data in files.items():
            wheel.writestr(path, data)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            record.append(f"{path},sha256={digest},{len(data)}")
        record.append("kestrava-0.0.0.dist-info/RECORD,,")
        wheel.writestr("kestrava-0.0.0.dist-info/RECORD", "\\n".join(record) + "\\n")
    return name
'''


@pytest.fixture(scope="module")
def old_pip(tmp_path_factory):
    """A venv whose pip is 23.0.1, the one Debian 12's python3 brings (on an
    interpreter before 3.12, which pip 23.0 runs on)."""
    found = bash('find_pythons\nprintf "%s\\n" "${PYTHONS[@]}"')
    pythons = [p for p in found.stdout.split() if subprocess.run(
        [p, "-c", "import sys; sys.exit(sys.version_info >= (3, 12))"]).returncode == 0]
    assert pythons, "no CPython 3.11 here to run pip 23.0 on"
    venv = tmp_path_factory.mktemp("old-pip") / "venv"
    subprocess.run([pythons[0], "-m", "venv", venv], check=True, timeout=300)
    python = venv / "bin" / "python"
    subprocess.run([python, "-m", "pip", "install", "--quiet", "pip==23.0.1"], check=True, timeout=300)
    return python


def test_the_wheel_build_runs_with_the_pip_of_debian_12(tmp_path, old_pip):
    # pip 23.0 knows --config-settings but not its -C alias ("no such option: -C").
    project = tmp_path / "project"
    project.mkdir()
    (project / "pyproject.toml").write_text(
        '[project]\nname = "kestrava"\nversion = "0.0.0"\n\n'
        '[build-system]\nrequires = []\nbuild-backend = "recording"\nbackend-path = ["."]\n'
    )
    (project / "recording.py").write_text(RECORDING_BACKEND)
    seen = tmp_path / "settings.json"
    done = bash(
        f'build_wheel scripts-test-old-pip "{old_pip}" "{project}" "${{STRICT_WHEEL[@]}}"\n'
        'echo "$KESTRAVA_BUILD_SHA256"',
        SETTINGS_SEEN=str(seen),
    )
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.split()[-1] == hashlib.sha256(b"").hexdigest()
    assert json.loads(seen.read_text()) == {
        "build-dir": str(ROOT / "build" / "python" / "scripts-test-old-pip"),
        "cmake.define.KESTRAVA_WERROR": "ON",
    }


def classified_pythons():
    import tomllib

    classifiers = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]["classifiers"]
    return [c.rsplit(" ", 1)[-1] for c in classifiers if re.fullmatch(r"Programming Language :: Python :: 3\.\d+", c)]


@pytest.mark.parametrize("version", classified_pythons() + ["3.14"])
def test_the_lowest_set_up_of_each_python_has_wheels_of_every_requirement(tmp_path, version):
    # What the lowest set-up pins on that interpreter: the requirement lines
    # whose markers hold there, each at its lower bound, resolved against the
    # index for that interpreter's wheels alone (pip evaluates markers for
    # the interpreter it runs on, so they are evaluated here).
    from packaging.markers import default_environment
    from packaging.requirements import Requirement

    env = {**default_environment(), "python_version": version, "python_full_version": version + ".0"}
    machine = platform.machine()
    for kind, files in [("build", ["build.txt"]), ("run", ["run.txt", str(ROOT / "requirements-test.txt")])]:
        listed = bash(f'cd "{tmp_path}"\nrequirements python3 {kind} >"{kind}.txt"\nlowest_constraints {" ".join(files)}')
        assert listed.returncode == 0, listed.stderr
        pins = [Requirement(line) for line in listed.stdout.splitlines()]
        pins = [str(r).split(";")[0] for r in pins if r.marker is None or r.marker.evaluate(env)]
        names = [p.split("==")[0] for p in pins]
        assert sorted(set(names)) == sorted(names) and "numpy" in names
        done = subprocess.run(
            [sys.executable, "-m", "pip", "install", "--dry-run", "--ignore-installed", "--only-binary=:all:",
             "--python-version", version, "--implementation", "cp", "--abi", "cp" + version.replace(".", ""),
             "--platform", f"manylinux_2_28_{machine}", "--platform", f"manylinux_2_17_{machine}",
             "--platform", f"manylinux2014_{machine}", "--target", str(tmp_path / kind), *pins],
            capture_output=True, text=True, timeout=600,
        )
        assert done.returncode == 0, kind + ": " + done.stdout[-2000:] + done.stderr[-2000:]


def test_the_tree_is_copied_outside_a_git_checkout_as_in_one(tmp_path):
    # An exported tree (no .git) with a build folder and a venv of its own:
    # its copy holds what the clone's copy holds, and nothing they hold.
    from source_tree import copy_tree

    exported = copy_tree(tmp_path / "exported")
    for junk in ["build/logs/x.log", ".venv/py/bin/python", "tests/__pycache__/x.pyc", "src/build/y"]:
        (exported / junk).parent.mkdir(parents=True, exist_ok=True)
        (exported / junk).write_text("")
    done = subprocess.run(
        [sys.executable, "-c", f"import pathlib, source_tree; source_tree.copy_tree(pathlib.Path('{tmp_path}/copy'))"],
        cwd=exported / "tests", env={**os.environ, "GIT_CEILING_DIRECTORIES": str(tmp_path)},
        capture_output=True, text=True, timeout=120,
    )
    assert done.returncode == 0, done.stderr

    def files(tree):
        return sorted(p.relative_to(tree).as_posix() for p in tree.rglob("*") if p.is_file())

    assert files(tmp_path / "copy") == [f for f in files(exported) if not f.startswith(("build/", ".venv/"))
                                        and "__pycache__" not in f and not f.startswith("src/build/")]


def stages_run(*asked, fail="", keep="", before="", **env):
    """scripts/test.sh's stage runner with every stage but `keep` replaced by
    one that says its name (and `fail` failing), after the bash code `before`;
    returns the completed process."""
    script = (
        f'source "{ROOT}/scripts/test.sh"\n'
        f'for s in "${{STAGES[@]}}"; do [ "$s" = "{keep}" ] || eval "stage_$s() {{ echo ran $s; }}"; done\n'
        + (f"stage_{fail}() {{ echo ran {fail}; return 3; }}\n" if fail else "")
        + before
        + 'run_stages "$@"'
    )
    return subprocess.run([BASH, "-c", script, "test.sh", *asked], capture_output=True, text=True, timeout=60,
                          env={**os.environ, **env})


ALL = subprocess.run([BASH, "-c", f'source "{ROOT}/scripts/test.sh"; echo "${{STAGES[@]}}"'],
                     capture_output=True, text=True).stdout.split()


@pytest.mark.parametrize(
    "asked, env, expected",
    [
        ((), {}, ALL),
        (("python_suites",), {}, ["packages", "python_builds", "release", "python_suites"]),
        (("memcheck", "release"), {}, ["packages", "python_builds", "release", "memcheck"]),
        ((), {"STAGES": "readme format"}, ["packages", "format", "python_builds", "readme"]),
    ],
)
def test_the_stages_asked_for_run_after_what_they_need_in_order(asked, env, expected):
    done = stages_run(*asked, **env)
    assert done.returncode == 0, done.stderr
    assert [line.split()[1] for line in done.stdout.splitlines() if line.startswith("ran ")] == expected
    assert [line.split()[1] for line in done.stdout.splitlines() if line.startswith(">> ")] == expected
    assert re.fullmatch(rf"every stage passed: {len(expected)} stages in \d+ s", done.stdout.splitlines()[-1])


def test_a_failing_stage_ends_the_run_and_the_last_line_names_it():
    done = stages_run("memcheck", fail="release")
    assert done.returncode != 0
    assert "ran memcheck" not in done.stdout
    assert re.fullmatch(r"stage release FAILED after \d+ s \(2 stages passed before it, \d+ s in all\)",
                        done.stdout.splitlines()[-1])


def test_an_unknown_stage_is_refused_before_anything_runs():
    done = stages_run("release", "nope")
    assert done.returncode != 0 and "ran " not in done.stdout
    assert "no stage 'nope'" in done.stderr


def test_a_long_step_says_it_is_still_running_on_the_terminal_not_in_its_log():
    done = bash("quietly slow-step sleep 2.5\necho done", TICK="1")
    assert done.returncode == 0, done.stderr
    ticks = [line for line in done.stdout.splitlines() if "slow-step still running" in line]
    assert ticks and done.stdout.splitlines()[-1] == "done"
    assert (ROOT / "build" / "logs" / "slow-step.log").read_text() == ""


def make_check_stages():
    """The stages the Makefile's check target asks for."""
    recipe = re.search(r"^check:\n\t@(.*)$", (ROOT / "Makefile").read_text(), flags=re.M).group(1)
    return tuple(recipe.split("scripts/test.sh", 1)[1].split())


BUILD = ["g++", "make", "binutils", "cmake"]
PYTHON3 = ["python3.11-dev", "python3.11-venv"]  # the headers and venv of a python3 that lacks them
QEMU = ["qemu-user"] if platform.machine() == "x86_64" else []


@pytest.mark.parametrize(
    "asked, expected",
    [
        pytest.param(make_check_stages(), BUILD + PYTHON3 + ["libgtest-dev", "pkg-config"], id="make-check"),
        pytest.param(("format",), ["clang-format-14"], id="format"),
        pytest.param(("fuzz",), BUILD + ["clang-14", "libclang-rt-14-dev"], id="fuzz"),
        pytest.param(("memcheck",), BUILD + PYTHON3 + ["libgtest-dev", "pkg-config", "valgrind"], id="memcheck"),
        pytest.param(("emulated",), BUILD + PYTHON3 + ["libgtest-dev", "pkg-config"] + QEMU, id="emulated"),
        pytest.param(("python_asan",), BUILD + ["libgtest-dev"] + PYTHON3, id="python_asan"),
        pytest.param((), ["clang-format-14"] + BUILD + PYTHON3 + ["libgtest-dev", "pkg-config"] + QEMU
                     + ["clang-14", "libclang-rt-14-dev", "valgrind"], id="make-test"),
    ],
)
def test_a_run_installs_what_its_stages_use_and_nothing_else(machine, asked, expected):
    # A machine that has none of the packages: the list is what the stages
    # asked for, and those they need, use, each once.
    bin_dir, _, path = machine
    stub_python(bin_dir / "python3", "3.11 no no /usr")
    done = stages_run(
        *asked, keep="packages", PATH=path, JOBS="1",
        before='has_package() { return 1; }\ninstall_wanted_packages() { echo "would install: ${WANT[*]}"; }\n',
    )
    assert done.returncode == 0, done.stdout + done.stderr
    (line,) = [line for line in done.stdout.splitlines() if line.startswith("would install: ")]
    assert line.split(": ", 1)[1].split() == expected


def test_each_probe_finds_a_package_that_dpkg_has_installed():
    # A probe that misses its package would make every run install it again.
    if not shutil.which("dpkg-query"):
        pytest.skip("no dpkg here to tell which packages are installed")
    listed = subprocess.run(
        [BASH, "-c", f'source "{ROOT}/scripts/test.sh"\nprintf "%s\\n" "${{BUILD_PACKAGES[@]}}" ${{DEBIAN[@]}}'],
        capture_output=True, text=True, timeout=60,
    )
    packages = sorted(set(listed.stdout.split()) - {"build", "python3"})
    assert "qemu-user" in packages or platform.machine() != "x86_64"
    status = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${db:Status-Status}\\n", *packages],
                            capture_output=True, text=True)
    installed = [line.split()[0] for line in status.stdout.splitlines() if line.endswith(" installed")]
    found = bash("\n".join(f'has_package {p} && echo {p} || true' for p in packages))
    assert found.returncode == 0, found.stderr
    assert [p for p in installed if p not in found.stdout.split()] == []


def test_a_run_hands_its_environment_to_pytest_alone(tmp_path):
    # The set-up's bounds and a run's own variables (a value with a space
    # too) reach the interpreter, stay out of the shell, and the rest are
    # pytest's arguments.
    python = tmp_path / "python"
    python.write_text('#!/bin/sh\necho "[$KESTRAVA_BOUNDS] [$GLIBC_TUNABLES] [$PRELOAD] [$KESTRAVA_LIB] $*"\n')
    python.chmod(0o755)
    done = subprocess.run([BASH, "-c", f'''
        source "{ROOT}/scripts/test.sh"
        PY="{python}" KESTRAVA_BUILD_SHA256=0123
        add_setup py3.11-lowest lowest
        run_pytest "${{SETUPS[0]}}" GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2 PRELOAD="a.so b.so" c_api -k "x=1"
        echo "after: ${{GLIBC_TUNABLES:-unset}} ${{PRELOAD:-unset}}"
    '''], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        f"[lowest] [glibc.cpu.hwcaps=-AVX2] [a.so b.so] [{ROOT}/build/release/libkestrava.so] "
        "-m pytest -q -rs -p no:cacheprovider -p build_stamp c_api -k x=1",
        "after: unset unset",
    ]


def test_the_newest_interpreter_s_latest_set_up_is_the_newest_and_every_version_is_listed():
    done = subprocess.run([BASH, "-c", f'''
        source "{ROOT}/scripts/test.sh"
        for setup in py3.9-lowest:lowest py3.13-lowest:lowest py3.13:latest py3.9:latest py3.11:latest; do
          PY=/venv/${{setup%%:*}}/bin/python KESTRAVA_BUILD_SHA256=0 add_setup "${{setup%%:*}}" "${{setup#*:}}"
        done
        survey_setups
        declare -n newest=$NEWEST_SETUP
        echo "${{newest[name]}} ${{newest[python]}} [$KESTRAVA_TESTED_PYTHONS]"
    '''], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "py3.13 /venv/py3.13/bin/python [3.9 3.11 3.13 ]"


JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite tests="4" failures="0" skipped="3">
  <testcase name="Linear.Fits.avx512" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[ RUN      ] Linear.Fits\nlevel_main.cpp:22: Skipped\nthis processor cannot run it\n</system-out>
  </testcase>
  <testcase name="Linear.Walks.avx512" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>level_main.cpp:22: Skipped\nthis processor cannot run it\n[  SKIPPED ] Linear.Walks\n</system-out>
  </testcase>
  <testcase name="Choice.Masks.baseline" status="run">
    <system-out>test_vector_kernels.cpp:115: Skipped\nnot a skip: it ran\n</system-out>
  </testcase>
  <testcase name="c_host" status="notrun"><skipped message="SKIP_RETURN_CODE"/><system-out></system-out></testcase>
</testsuite>
"""


def test_each_reason_of_ctest_s_skipped_tests_is_one_line(tmp_path):
    (tmp_path / "report.xml").write_text(JUNIT)
    done = subprocess.run([BASH, "-c", f'source "{ROOT}/scripts/test.sh"\nskip_reasons "{tmp_path}/report.xml"'],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "SKIPPED [2] Linear.Fits.avx512 and 1 more: this processor cannot run it",
        "SKIPPED [1] c_host: (no reason in its output)",
    ]
