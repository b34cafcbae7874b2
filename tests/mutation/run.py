#!/usr/bin/env python3
"""Sharpness check of the test suites: applies each fault of faults.py to a
scratch copy of the tree, one at a time, rebuilds, and runs the suites that
can see it: for a fault of the core or the C face, the core tests (release
and address/undefined sanitizer builds) and the ctypes tests of the C face
against the faulty libkestrava.so; for a fault of the Python face
(src/python), the Python suite against the faulty extension, built as the
wheel builds it and as the python_asan stage builds it (sanitizers, their
runtimes preloaded). A fault no test kills is a missing test, unless
faults.py argues it equivalent.

Not part of CI and slow (a rebuild per fault): run it by hand after changing
src or the tests, e.g.

    python3 tests/mutation/run.py                   # every fault
    python3 tests/mutation/run.py linear-walk-right-segment spline-b-regrouped
    python3 tests/mutation/run.py --tests-rev HEAD~3  # the suites as they were then

It needs what `make test` installs (CMake, GoogleTest, and the virtual
environment with pytest and NumPy in .venv/). The scratch copy lives in
--scratch (default /tmp/kestrava-mutation-$USER); the worktree itself is
never changed.
"""
import argparse
import hashlib
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

from faults import FAULTS

ROOT = pathlib.Path(__file__).resolve().parents[2]
COPIED = ["CMakeLists.txt", "cmake", "examples", "include", "src", "tests"]
# The builds of each part of the tree, with their configuration and targets.
BUILDS = {
    "core": {
        "release": (["-DCMAKE_BUILD_TYPE=Release"], ["kestrava_core_tests", "kestrava_shared"]),
        "asan": (["-DCMAKE_BUILD_TYPE=Debug", "-DKESTRAVA_SANITIZE=ON"], ["kestrava_core_tests"]),
    },
    "python": {
        "python": (["-DCMAKE_BUILD_TYPE=Release"], ["kestrava_python"]),
        "python-asan": (["-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DKESTRAVA_SANITIZE=ON"], ["kestrava_python"]),
    },
}


def part_of(fault):
    return "python" if fault.file.startswith("../python/") else "core"


def run(cmd, cwd=None, timeout=None, env=None):
    try:
        p = subprocess.run(cmd, cwd=cwd, env=env, timeout=timeout, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, errors="replace")
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        return "timeout", out


def prepare(scratch, tests_rev, parts, python):
    tree = scratch / "tree"
    if tree.exists():
        shutil.rmtree(tree)
    tree.mkdir(parents=True)
    # Fresh modification times: the copies must be newer than any object a
    # run stopped mid-fault left in the builds, or the build would keep it.
    for name in COPIED:
        src = ROOT / name
        if src.is_dir():
            shutil.copytree(src, tree / name, copy_function=shutil.copy)
        else:
            shutil.copy(src, tree / name)
    if tests_rev:
        shutil.rmtree(tree / "tests")
        archive = subprocess.run(["git", "-C", str(ROOT), "archive", tests_rev, "tests"],
                                 check=True, stdout=subprocess.PIPE).stdout
        subprocess.run(["tar", "-x", "-m", "-C", str(tree)], input=archive, check=True)
        shutil.rmtree(tree / "tests" / "mutation", ignore_errors=True)
    for part in parts:
        options = ["-DKESTRAVA_BUILD_TESTS=ON"] if part == "core" else [
            "-DKESTRAVA_BUILD_PYTHON=ON", f"-DPython_EXECUTABLE={python}"]
        for name, (flags, _) in BUILDS[part].items():
            rc, out = run(["cmake", "-S", str(tree), "-B", str(scratch / name), *options, *flags])
            if rc != 0:
                sys.exit(f"configure {name} failed:\n{out[-3000:]}")
    return tree


def build(scratch, jobs, parts):
    for name, (_, targets) in ((n, b) for part in parts for n, b in BUILDS[part].items()):
        rc, out = run(["cmake", "--build", str(scratch / name), "-j", str(jobs), "--target", *targets])
        if rc != 0:
            return f"{name} build failed: " + "\n".join(l for l in out.splitlines() if "error" in l)[:600]
    return None


def gtest_failures(scratch, name):
    rc, out = run([str(scratch / name / "tests" / "kestrava_core_tests")], timeout=900)
    if rc == 0:
        return []
    failed = sorted(set(re.findall(r"^\[  FAILED  \] ([\w/]+\.\w+)", out, flags=re.M)))  # typed tests: Suite/Model.Name
    if failed:
        return failed
    if rc == "timeout":
        return [f"{name}: timeout"]
    running = re.findall(r"^\[ RUN      \] (\S+)", out, flags=re.M)
    sanitizer = re.search(r"(AddressSanitizer|UndefinedBehaviorSanitizer|runtime error)[^\n]*", out)
    where = running[-1] if running else "?"
    return [f"{name} crash in {where}: {sanitizer.group(0)[:120] if sanitizer else 'exit ' + str(rc)}"]


def pytest_failures(tree, python, args, env, label="pytest", timeout=900):
    rc, out = run([python, "-m", "pytest", "-p", "no:cacheprovider", "-rf", *args],
                  cwd=tree / "tests", timeout=timeout, env=env)
    if rc == 0:
        return []
    failed = sorted(set(re.sub(r"\[.*", "", m) for m in re.findall(r"^FAILED (\S+)", out, flags=re.M)))
    if failed:
        return failed
    sanitizer = re.search(r"runtime error[^\n]*|AddressSanitizer[^\n]*", out)
    if sanitizer:  # the report ended the run inside the last test begun
        begun = re.findall(r"^(\S+::[^\s\[]+(?:\[[^\]]*\])?)", out, flags=re.M)
        return [f"{label} crash in {begun[-1] if begun else '?'}: {sanitizer.group(0)[:120]}"]
    return [f"{label}: exit {rc}: " + out.strip().splitlines()[-1][:160] if out.strip() else f"{label}: exit {rc}"]


def c_api_failures(scratch, tree, python):
    env = dict(os.environ, KESTRAVA_LIB=str(scratch / "release" / "libkestrava.so"))
    return pytest_failures(tree, python, ["-q", "-k", "libkestrava", "c_api"], env)


# The environment of the python_asan stage: the sanitizer runtimes preloaded
# into the interpreter, every report fatal.
def sanitized_env():
    runtimes = [subprocess.run(["gcc", f"-print-file-name={lib}"], check=True, stdout=subprocess.PIPE,
                               text=True).stdout.strip() for lib in ("libasan.so", "libubsan.so")]
    return {"LD_PRELOAD": " ".join(runtimes), "PYTHONMALLOC": "malloc",
            "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=1", "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
            "KESTRAVA_SANITIZED": "1"}


# The Python suite importing the extension of build `name` (build_stamp makes
# sure it does), one line per test; the packaging tests look at the installed
# wheel, which a fault of the sources does not change. A sanitizer report
# ends the run inside a test: pytest must not hold the test's standard error
# (--capture=sys), or the report would go with it.
def python_failures(scratch, tree, python, name):
    (module,) = (scratch / name).glob("kestrava.*.so")
    sanitized = name.endswith("asan")
    env = dict(os.environ, PYTHONPATH=str(scratch / name),
               KESTRAVA_BUILD_SHA256=hashlib.sha256(module.read_bytes()).hexdigest(),
               **(sanitized_env() if sanitized else {}))
    args = ["-v", "-p", "build_stamp", "--ignore=python/test_packaging.py", *(["--capture=sys"] if sanitized else [])]
    return pytest_failures(tree, python, [*args, "python"], env, label=name, timeout=1800)


def failures(scratch, tree, python, part):
    if part == "python":
        return python_failures(scratch, tree, python, "python") + python_failures(scratch, tree, python, "python-asan")
    return gtest_failures(scratch, "release") + gtest_failures(scratch, "asan") + c_api_failures(scratch, tree, python)


def apply(tree, fault):
    path = tree / "src" / "core" / fault.file
    text = path.read_text()
    original = text
    for old, new in fault.edits:
        count = text.count(old)
        if count != 1:
            sys.exit(f"{fault.id}: the text to replace occurs {count} times in {fault.file}")
        text = text.replace(old, new)
    path.write_text(text)
    return path, original


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("ids", nargs="*", help="faults to apply (default: all)")
    parser.add_argument("--scratch", default=f"/tmp/kestrava-mutation-{ROOT.name}")
    parser.add_argument("--tests-rev", help="take tests/ from this git revision instead of the worktree")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--python", default=str(ROOT / ".venv" / "py3.11" / "bin" / "python"))
    parser.add_argument("--json", help="also write the results to this file, one JSON object per line")
    args = parser.parse_args()
    args.python = os.path.abspath(args.python)  # the suites run from the scratch tree

    faults = [f for f in FAULTS if not args.ids or f.id in args.ids]
    unknown = set(args.ids) - {f.id for f in FAULTS}
    if unknown:
        sys.exit(f"unknown faults: {', '.join(sorted(unknown))}")
    for f in faults:
        if f.elsewhere:
            print(f"{'elsewhere':18} {f.id:42} killed by the {f.elsewhere} stage of make test, not run here")
    faults = [f for f in faults if not f.elsewhere]
    if not faults:
        return 0
    scratch = pathlib.Path(args.scratch)
    parts = sorted({part_of(f) for f in faults})
    tree = prepare(scratch, args.tests_rev, parts, args.python)

    problem = build(scratch, args.jobs, parts)
    pristine = [] if problem else [k for part in parts for k in failures(scratch, tree, args.python, part)]
    if problem or pristine:
        sys.exit(f"the unchanged tree does not pass: {problem or pristine}")

    results = []
    for fault in faults:
        start = time.time()
        path, original = apply(tree, fault)
        try:
            problem = build(scratch, args.jobs, [part_of(fault)])
            killers = [] if problem else failures(scratch, tree, args.python, part_of(fault))
        finally:
            path.write_text(original)
        if problem:
            verdict = "BROKEN"
        elif killers:
            verdict = "killed" if not fault.equivalent else "KILLED-EQUIVALENT"
        else:
            verdict = "equivalent" if fault.equivalent else "SURVIVED"
        result = {"id": fault.id, "verdict": verdict, "killers": killers or ([problem] if problem else []),
                  "seconds": round(time.time() - start)}
        results.append(result)
        print(f"{verdict:18} {fault.id:42} {len(killers):3} {'; '.join(killers[:4])[:200]}", flush=True)
        if args.json:
            with open(args.json, "a") as f:
                f.write(json.dumps(result) + "\n")
    build(scratch, args.jobs, parts)  # leave the scratch builds matching the unchanged tree

    counts = {}
    for r in results:
        counts[r["verdict"]] = counts.get(r["verdict"], 0) + 1
    print("summary: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    return 1 if any(r["verdict"] in ("SURVIVED", "KILLED-EQUIVALENT", "BROKEN") for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
