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
