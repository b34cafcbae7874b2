#!/usr/bin/env python3
"""Sharpness check of the test suites: applies each fault of faults.py to a
scratch copy of the tree, one at a time, rebuilds, and runs the core tests
(release and address/undefined sanitizer builds) and the ctypes tests of the C
face against the faulty libkestrava.so. A fault no test kills is a missing test,
unless faults.py argues it equivalent.

Not part of CI and slow (a rebuild per fault): run it by hand after changing
src/core or the tests, e.g.

    python3 tests/mutation/run.py                   # every fault
    python3 tests/mutation/run.py linear-walk-right-segment spline-b-regrouped
    python3 tests/mutation/run.py --tests-rev HEAD~3  # the suites as they were then

It needs what `make test` installs (CMake, GoogleTest, and the virtual
environment with pytest in .venv/). The scratch copy lives in --scratch
(default /tmp/kestrava-mutation-$USER); the worktree itself is never changed.
"""
import argparse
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
COPIED = ["CMakeLists.txt", "cmake", "include", "src", "tests"]


def run(cmd, cwd=None, timeout=None, env=None):
    try:
        p = subprocess.run(cmd, cwd=cwd, env=env, timeout=timeout, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, errors="replace")
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        return "timeout", out


def prepare(scratch, tests_rev, jobs):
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
    builds = {
        "release": ["-DCMAKE_BUILD_TYPE=Release"],
        "asan": ["-DCMAKE_BUILD_TYPE=Debug", "-DKESTRAVA_SANITIZE=ON"],
    }
    for name, flags in builds.items():
        rc, out = run(["cmake", "-S", str(tree), "-B", str(scratch / name), "-DKESTRAVA_BUILD_TESTS=ON", *flags])
        if rc != 0:
            sys.exit(f"configure {name} failed:\n{out[-3000:]}")
    return tree


def build(scratch, jobs):
    for name, targets in (("release", ["kestrava_core_tests", "kestrava_shared"]), ("asan", ["kestrava_core_tests"])):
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


def pytest_failures(scratch, tree, python):
    env = dict(os.environ, KESTRAVA_LIB=str(scratch / "release" / "libkestrava.so"))
    rc, out = run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-rf", "-k", "libkestrava", "c_api"],
                  cwd=tree / "tests", timeout=900, env=env)
    if rc == 0:
        return []
    failed = sorted(set(re.sub(r"\[.*", "", m) for m in re.findall(r"^FAILED (\S+)", out, flags=re.M)))
    if failed:
        return failed
    return [f"pytest: exit {rc}: " + out.strip().splitlines()[-1][:160] if out.strip() else f"pytest: exit {rc}"]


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

    faults = [f for f in FAULTS if not args.ids or f.id in args.ids]
    unknown = set(args.ids) - {f.id for f in FAULTS}
    if unknown:
        sys.exit(f"unknown faults: {', '.join(sorted(unknown))}")
    scratch = pathlib.Path(args.scratch)
    tree = prepare(scratch, args.tests_rev, args.jobs)

    problem = build(scratch, args.jobs)
    pristine = [] if problem else (gtest_failures(scratch, "release") + gtest_failures(scratch, "asan")
                                   + pytest_failures(scratch, tree, args.python))
    if problem or pristine:
        sys.exit(f"the unchanged tree does not pass: {problem or pristine}")

    results = []
    for fault in faults:
        start = time.time()
        path, original = apply(tree, fault)
        try:
            problem = build(scratch, args.jobs)
            killers = [] if problem else (gtest_failures(scratch, "release") + gtest_failures(scratch, "asan")
                                          + pytest_failures(scratch, tree, args.python))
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
    build(scratch, args.jobs)  # leave the scratch builds matching the unchanged tree

    counts = {}
    for r in results:
        counts[r["verdict"]] = counts.get(r["verdict"], 0) + 1
    print("summary: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    return 1 if any(r["verdict"] in ("SURVIVED", "KILLED-EQUIVALENT", "BROKEN") for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
