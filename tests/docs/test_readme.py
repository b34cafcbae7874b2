"""Every example of the README, run as a user runs it, in a copy of the tree
with a home folder of its own.

The shell blocks run in order as one bash script, starting at the copy's root
(so a `cd` in one block holds for the next); a C or CMake block is saved
under the name the paragraph before it gives ("as `quickstart.c`"), in the
folder the script is in at that point; a text block is output that the script
must print, in order. The Python sessions then run as doctests, in the
environment the README's own commands installed."""

import json
import os
import pathlib
import re
import subprocess

import pytest

from source_tree import copy_tree

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = ROOT / "README.md"
README_ENV = "kestrava-env"  # the README installs into ~/kestrava-env

DOCTESTS = """
import doctest, json, sys
blocks = json.load(sys.stdin)
globs = {}
failed = 0
for i, text in enumerate(blocks):
    test = doctest.DocTestParser().get_doctest(text, globs, f"README block {i}", "README.md", 0)
    failed += doctest.DocTestRunner(optionflags=doctest.ELLIPSIS).run(test).failed
sys.exit(1 if failed else 0)
"""


def blocks():
    """(language, text, paragraph before it) of each fenced block."""
    text = README.read_text(encoding="utf-8")
    found = []
    for m in re.finditer(r"^( *)```(\w*)\n(.*?)^\1```$", text, flags=re.M | re.S):
        indent, lang, body = m.group(1), m.group(2), m.group(3)
        body = "".join(line[len(indent):] for line in body.splitlines(keepends=True))
        before = text[: m.start()].rstrip().rsplit("\n\n", 1)[-1]
        found.append((lang, body, before))
    return found


def script_and_outputs():
    lines, outputs = ["set -euo pipefail"], []
    for lang, body, before in blocks():
        if lang == "sh":
            lines.append(body)
        elif lang in ("c", "cmake"):
            name = re.search(r"\bas `([\w.]+)`", before)
            assert name, f"no file name before the {lang} block"
            lines.append(f"cat > {name.group(1)} <<'README_EOF'\n{body}README_EOF")
        elif lang == "text":
            outputs.append(body)
    return "\n".join(lines), outputs


@pytest.fixture(scope="module")
def user(tmp_path_factory):
    """A copy of the tree and an empty home folder."""
    base = tmp_path_factory.mktemp("readme")
    tree, home = base / "kestrava", base / "home"
    home.mkdir()
    copy_tree(tree)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PKG_CONFIG", "VIRTUAL_ENV", "KESTRAVA"))}
    env["HOME"] = str(home)
    return tree, home, env


def test_shell_c_and_cmake_examples_print_what_the_readme_shows(user):
    tree, home, env = user
    script, outputs = script_and_outputs()
    assert outputs, "the README shows no output to check"
    done = subprocess.run(["bash", "-c", script], cwd=tree, env=env, capture_output=True, text=True, timeout=1800)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    rest = done.stdout
    for expected in outputs:
        assert expected in rest, f"missing output:\n{expected}"
        rest = rest[rest.index(expected) + len(expected):]


def test_python_sessions_run_as_doctests(user):
    tree, home, env = user
    python = home / README_ENV / "bin" / "python"
    if not python.exists():  # the shell examples install it
        test_shell_c_and_cmake_examples_print_what_the_readme_shows(user)
    sessions = [body for lang, body, _ in blocks() if lang == "pycon"]
    assert sessions
    done = subprocess.run(
        [str(python), "-c", DOCTESTS], input=json.dumps(sessions), cwd=home, env=env,
        capture_output=True, text=True, timeout=300,
    )
    assert done.returncode == 0, done.stdout + done.stderr


# Correct calls of every class with each form of argument; the script runs,
# checking what comes back, and must be clean under mypy --strict, the
# assert_type lines saying what the stubs must type.
CORRECT_SCRIPT = '''
from typing import assert_type

import numpy as np
import numpy.typing as npt

import kestrava
from kestrava import (ChebyshevInterpolator, CubicSplineInterpolator, HermiteInterpolator,
                      LagrangeInterpolator, LeastSquaresInterpolator, LinearInterpolator,
                      NewtonInterpolator, QuadraticInterpolator, RBFInterpolator)

# As a user first wrote them.
lin = kestrava.LinearInterpolator(); lin.fit(np.linspace(0.0, 2.0, 3), [0.0, 2.0, 4.0])
a = lin(np.linspace(0.0, 2.0, 5)); a.shape
b = lin(np.arange(3)); len(b); b[0] + 1.0
c = lin(np.linspace(0.0, 2.0, 5, dtype=np.float32)); len(c)

xs, ys = np.linspace(0.0, 3.0, 4), [0.0, 1.0, 4.0, 9.0]
linear = LinearInterpolator()
linear.fit(xs, ys)
linear.update_y(np.array(ys, dtype=np.float32))
linear.add_point(np.float64(4.0), 16)
lagrange = LagrangeInterpolator()
lagrange.fit(tuple(xs), ys)
lagrange.update_y(range(4))
lagrange.add_point(4.0, np.float32(16.0))
newton = NewtonInterpolator()
newton.fit(list(xs), ys)
assert_type(newton.get_coefficients(), list[float])
quadratic = QuadraticInterpolator()
quadratic.fit(xs, np.array(ys))
spline = CubicSplineInterpolator()
spline.fit(xs, ys)
assert_type(spline.num_segments(), int)
hermite = HermiteInterpolator()
hermite.fit(xs, ys, [0.0, 2.0, 4.0, 6.0])
assert_type(hermite.get_coefficients(), list[float])
fit = LeastSquaresInterpolator(degree=np.int64(2))
fit.fit(xs, ys)
assert_type(fit.get_degree(), int)
assert_type(fit.r_squared(), float)
assert_type(fit.get_coefficients(), list[float])
rbf = RBFInterpolator(kernel="Thin Plate Spline", epsilon=np.float32(0.5))
rbf.fit(xs, ys)
assert_type(rbf.get_weights(), list[float])
series = ChebyshevInterpolator(n_points=8, x_min=0, x_max=np.float64(3.0), use_clenshaw=np.bool_(False))
nodes = series.get_nodes()
assert_type(nodes, list[float])
series.fit(np.array(nodes) ** 2)
series.fit_function(lambda t: np.float64(t) * t)
series.set_method(True)
assert_type(series.get_coefficients(), list[float])

Model = (ChebyshevInterpolator | CubicSplineInterpolator | HermiteInterpolator | LagrangeInterpolator
         | LeastSquaresInterpolator | LinearInterpolator | NewtonInterpolator | QuadraticInterpolator
         | RBFInterpolator)
models: list[Model] = [linear, lagrange, newton, quadratic, spline, hermite, fit, rbf, series]

ints, singles, flags = np.arange(3), np.linspace(0.5, 2.5, 3, dtype=np.float32), np.array([True, False], dtype=np.bool_)

# Each form as typed and as it comes back.
for model in models:
    array = model(np.linspace(0.5, 2.5, 3))
    assert_type(array, npt.NDArray[np.float64])
    assert isinstance(array, np.ndarray) and array.dtype == np.float64 and array.shape == (3,)
    lists = (model(ints), model(singles), model(flags), model([0.5, 1.5]), model((0.5, 1.5)), model(range(2)),
             model([np.float32(0.5), 1]))
    assert_type(lists, tuple[list[float], list[float], list[float], list[float], list[float], list[float],
                             list[float]])
    assert all(type(v) is list and {type(f) for f in v} == {float} for v in lists)
    floats = (model(0.5), model(1), model(True), model(np.float64(0.5)), model(np.float32(0.5)),
              model(np.int64(1)))
    assert_type(floats, tuple[float, float, float, float, float, float])
    assert all(type(v) is float for v in floats)
'''

# Every class of the module used as its docstrings say, and mistakes a type
# checker must flag, each marked "# mistake".
TYPED_SCRIPT = '''
import numpy as np

import kestrava
from kestrava import (ChebyshevInterpolator, CubicSplineInterpolator, HermiteInterpolator,
                      LagrangeInterpolator, LeastSquaresInterpolator, LinearInterpolator,
                      NewtonInterpolator, QuadraticInterpolator, RBFInterpolator)

xs, ys = [0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0]
linear = LinearInterpolator()
linear.fit(xs, ys)
linear.update_y(np.array(ys))
linear.add_point(4.0, 16.0)
one: float = linear(0.5)
many: list[float] = linear([0.5, 1.5])
array = linear(np.array([0.5, 1.5]))
lagrange = LagrangeInterpolator()
lagrange.fit(xs, ys)
lagrange.update_y(ys)
lagrange.add_point(4.0, 16.0)
newton = NewtonInterpolator()
newton.fit(xs, ys)
coefficients: list[float] = newton.get_coefficients()
quadratic = QuadraticInterpolator()
quadratic.fit(xs, ys)
spline = CubicSplineInterpolator()
spline.fit(xs, ys)
segments: int = spline.num_segments()
hermite = HermiteInterpolator()
hermite.fit(xs, ys, [0.0, 2.0, 4.0, 6.0])
hermite.get_coefficients()
fit = LeastSquaresInterpolator(degree=2)
fit.fit(xs, ys)
degree: int = fit.get_degree()
r2: float = fit.r_squared()
rbf = RBFInterpolator(kernel="thin_plate_spline", epsilon=0.5)
rbf.fit(xs, ys)
weights: list[float] = rbf.get_weights()
series = ChebyshevInterpolator(n_points=8, x_min=0.0, x_max=1.0, use_clenshaw=False)
nodes: list[float] = series.get_nodes()
series.fit([t * t for t in nodes])
series.fit_function(lambda t: t * t)
series.set_method(True)
series.get_coefficients()

linear.fit(xs)  # mistake
segments_text: str = spline.num_segments()  # mistake
hermite.fit(xs, ys)  # mistake
LeastSquaresInterpolator(degree="2")  # mistake
series.fit_function("t * t")  # mistake
as_text: str = rbf(0.5)  # mistake
kestrava.SplineInterpolator()  # mistake
len(linear(0.5))  # mistake
linear(np.arange(3)).shape  # mistake
linear("0.5")  # mistake
'''


def test_type_checkers_find_the_stubs_of_the_quick_start_install(user, tmp_path):
    # As a user meets it: the venv the README's pip install made, mypy
    # installed into it, no copy of the stubs and no MYPYPATH.
    tree, home, env = user
    python = home / README_ENV / "bin" / "python"
    if not python.exists():
        test_shell_c_and_cmake_examples_print_what_the_readme_shows(user)
    subprocess.run([python, "-m", "pip", "install", "--quiet", "mypy"], env=env, check=True, timeout=600)
    correct, mistaken = tmp_path / "calls_kestrava.py", tmp_path / "uses_kestrava.py"
    correct.write_text(CORRECT_SCRIPT)
    mistaken.write_text(TYPED_SCRIPT)
    ran = subprocess.run([python, correct.name], cwd=tmp_path, env=env, capture_output=True, text=True, timeout=300)
    assert ran.returncode == 0, ran.stdout + ran.stderr
    checked = {k: v for k, v in env.items() if k != "MYPYPATH"}
    done = subprocess.run(
        [python, "-m", "mypy", "--strict", "--no-incremental", "--no-error-summary", correct.name, mistaken.name],
        cwd=tmp_path, env=checked, capture_output=True, text=True, timeout=600,
    )
    assert "Cannot find implementation or library stub" not in done.stdout, done.stdout
    assert not re.findall(rf"^{correct.name}:.*", done.stdout, flags=re.M), done.stdout
    flagged = sorted({int(m) for m in re.findall(rf"^{mistaken.name}:(\d+): error:", done.stdout, flags=re.M)})
    mistakes = [n for n, line in enumerate(TYPED_SCRIPT.splitlines(), 1) if line.endswith("# mistake")]
    assert flagged == mistakes, done.stdout


# The C library's functions whose results are not fixed to the bit by
# IEEE 754 (sqrt is): their values are that machine's C library's.
LIBM = ("exp", "log", "cos", "sin", "tan", "pow", "exp2", "expm1", "log1p", "log2", "log10", "cbrt", "hypot",
        "atan", "atan2", "asin", "acos", "sinh", "cosh", "tanh", "erf", "erfc", "tgamma", "lgamma")


def test_the_reproducibility_claim_names_every_c_library_function_the_library_calls():
    called = set()
    for source in (ROOT / "src").rglob("*.[ch]pp"):
        called |= set(re.findall(r"\bstd::(\w+)\s*\(", source.read_text())) & set(LIBM)
    assert called, "no C library function found: the scan is broken"
    text = README.read_text(encoding="utf-8")
    (claim,) = [p for p in text.split("\n\n") if p.startswith("What is reproducible")]
    assert "every vector width" in claim
    assert sorted(f for f in called if f"`{f}`" not in claim) == []
