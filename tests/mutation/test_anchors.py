"""Every fault of faults.py still finds its place: each text it replaces
occurs exactly once in its file when its edits are applied in turn, as
run.py applies them, and each fault changes the text. A fault whose anchor
was edited away would stop run.py midway or never be applied."""

import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from faults import FAULTS  # noqa: E402

CORE = pathlib.Path(__file__).resolve().parents[2] / "src" / "core"


def test_fault_ids_are_unique():
    ids = [f.id for f in FAULTS]
    assert sorted({i for i in ids if ids.count(i) > 1}) == []


@pytest.mark.parametrize("fault", FAULTS, ids=lambda f: f.id)
def test_each_edit_of_a_fault_finds_its_text_once(fault):
    text = original = (CORE / fault.file).read_text()
    for old, new in fault.edits:
        assert text.count(old) == 1, f"{old!r} occurs {text.count(old)} times in {fault.file}"
        text = text.replace(old, new)
    assert text != original
