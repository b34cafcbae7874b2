"""A copy of this source tree, as a fresh clone of the work in progress would
have it: the tracked files and the new ones git does not ignore, with their
current content. Outside a git checkout (an exported tree, an sdist) every
file that .gitignore does not name is copied."""

import fnmatch
import pathlib
import shutil
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[1]


def listed_by_git():
    """The names git lists, or None outside a git checkout."""
    try:
        done = subprocess.run(
            ["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            cwd=ROOT, capture_output=True,
        )
    except FileNotFoundError:  # no git at all
        return None
    if done.returncode != 0:
        return None
    return [name for name in done.stdout.decode().split("\0") if name]


def ignored(relative, is_dir, patterns):
    """Whether .gitignore's patterns (no negations here) name the path."""
    for pattern in patterns:
        if pattern.endswith("/") and not is_dir:
            continue
        pattern = pattern.rstrip("/")
        if pattern.startswith("/") or "/" in pattern:
            if fnmatch.fnmatchcase(relative, pattern.lstrip("/")):
                return True
        elif fnmatch.fnmatchcase(relative.rsplit("/", 1)[-1], pattern):
            return True
    return False


def listed_by_walk():
    ignore = ROOT / ".gitignore"
    patterns = [line.strip() for line in ignore.read_text().splitlines()] if ignore.exists() else []
    patterns = [p for p in patterns if p and not p.startswith("#")] + [".git"]
    names = []

    def walk(folder):
        for entry in sorted(folder.iterdir()):
            relative = entry.relative_to(ROOT).as_posix()
            if ignored(relative, entry.is_dir(), patterns):
                continue
            if entry.is_dir():
                walk(entry)
            else:
                names.append(relative)

    walk(ROOT)
    return names


def copy_tree(dest):
    listed = listed_by_git()
    for name in listed if listed is not None else listed_by_walk():
        if (ROOT / name).is_file():  # a file deleted but not yet committed is left out
            (dest / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / name, dest / name)
    return dest
