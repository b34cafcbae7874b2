"""The module object, its registration and the class objects."""

import importlib
import inspect
import pathlib
import subprocess
import sys
import weakref

import pytest

import kestrava
from kestrava_testing import run_python

REGISTRATION_ORDER = [
    "LinearInterpolator",
    "LagrangeInterpolator",
    "NewtonInterpolator",
    "QuadraticInterpolator",
    "CubicSplineInterpolator",
    "HermiteInterpolator",
    "LeastSquaresInterpolator",
    "RBFInterpolator",
    "ChebyshevInterpolator",
]

CLASSES = [getattr(kestrava, name) for name in kestrava.__all__]

Py_TPFLAGS_BASETYPE = 1 << 10
Py_TPFLAGS_HAVE_GC = 1 << 14
Py_TPFLAGS_IMMUTABLETYPE = 1 << 8


def test_all_lists_the_registered_classes_in_registration_order():
    assert kestrava.__all__ == REGISTRATION_ORDER
    for name in kestrava.__all__:
        assert isinstance(getattr(kestrava, name), type)


def test_module_has_nothing_of_its_own_besides_all_and_the_classes():
    own = {name for name in vars(kestrava) if not (name.startswith("__") and name.endswith("__"))}
    assert own == set(kestrava.__all__)


def test_module_docstring():
    doc = kestrava.__doc__
    lines = doc.split("\n")
    assert len(lines) == 10 and not doc.endswith("\n")
    assert lines[0].endswith("C++") and "high-performance python interpolation library" in lines[0].lower()
    assert lines[1] == "" and lines[4] == ""
    assert lines[2] == "This module provides various interpolation algorithms optimized for performance."
    assert "binding layer" in lines[3] and lines[3].endswith("can handle both scalar and NumPy array inputs.")
    assert lines[5:] == [
        "Example:",
        "    from kestrava import LinearInterpolator",
        "    interp = LinearInterpolator()",
        "    interp.fit([0.0, 1.0], [0.0, 1.0])",
        "    print(interp(0.5))  # 0.5",
    ]


def test_second_init_in_the_same_interpreter_returns_the_same_module():
    first = sys.modules.pop("kestrava")
    try:
        again = importlib.import_module("kestrava")
        assert again is first
        assert again.__all__ == first.__all__ and len(set(again.__all__)) == len(again.__all__)
    finally:
        sys.modules["kestrava"] = first


SUBINTERPRETER_PROBE = """
    import os, sys, tempfile
    import kestrava

    result = os.path.join(tempfile.mkdtemp(), "result")
    code = (
        "try:\\n"
        "    import kestrava\\n"
        "except ImportError as error:\\n"
        f"    open({result!r}, 'w').write('ImportError: ' + str(error))\\n"
        "else:\\n"
        f"    open({result!r}, 'w').write('imported')\\n"
    )
    try:
        import _testcapi
        _testcapi.run_in_subinterp(code)
        hook = "legacy"
    except (ImportError, AttributeError):
        hook = "isolated"
        try:
            import _interpreters as subinterpreters
        except ImportError:
            try:
                import _xxsubinterpreters as subinterpreters
            except ImportError:
                print("no sub-interpreter hooks")
                sys.exit(0)
        interp = subinterpreters.create()
        subinterpreters.run_string(interp, code)
        subinterpreters.destroy(interp)
    print(hook)
    print(open(result).read())
"""


def test_a_second_interpreter_is_refused_with_import_error():
    done = run_python(SUBINTERPRETER_PROBE)
    assert done.returncode == 0, done.stderr
    if done.stdout.strip() == "no sub-interpreter hooks":
        pytest.skip("this interpreter offers no way to run a sub-interpreter")
    hook, outcome = done.stdout.split("\n", 1)
    assert outcome.startswith("ImportError: ")
    # A legacy sub-interpreter reaches our init function; an isolated one may
    # be refused by the import system before that.
    if hook == "legacy":
        assert "sub-interpreters" in outcome and "binding layer" in outcome


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_class_reports_builtins_as_its_module(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    assert cls.__name__ in kestrava.__all__


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_class_cannot_be_subclassed(cls):
    assert not cls.__flags__ & Py_TPFLAGS_BASETYPE
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_class_is_neither_gc_tracked_nor_immutable(cls):
    assert not cls.__flags__ & (Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE)
    assert cls.__dictoffset__ == 0 and cls.__weakrefoffset__ == 0


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_instances_take_no_attributes_and_no_weak_references(cls):
    instance = cls()
    with pytest.raises(AttributeError):
        instance.anything = 1
    with pytest.raises(AttributeError):
        instance.__dict__
    with pytest.raises(TypeError):
        weakref.ref(instance)


@pytest.mark.parametrize(
    "function, text_signature, signature",
    [
        (kestrava.LinearInterpolator, "()", "()"),
        (kestrava.LinearInterpolator.fit, "($self, x, y)", "(x, y)"),
        (kestrava.LinearInterpolator.update_y, "($self, y)", "(y)"),
        (kestrava.LinearInterpolator.add_point, "($self, x_new, y_new)", "(x_new, y_new)"),
        (kestrava.NewtonInterpolator, "()", "()"),
        (kestrava.NewtonInterpolator.fit, "($self, x, y)", "(x, y)"),
        (kestrava.NewtonInterpolator.get_coefficients, "($self)", "()"),
        (kestrava.HermiteInterpolator, "()", "()"),
        (kestrava.HermiteInterpolator.fit, "($self, x, y, dy)", "(x, y, dy)"),
        (kestrava.HermiteInterpolator.get_coefficients, "($self)", "()"),
    ],
)
def test_text_signatures(function, text_signature, signature):
    assert function.__text_signature__ == text_signature
    # Bound to an instance, the parameters are all positional-or-keyword.
    bound = function if isinstance(function, type) else getattr(function.__objclass__(), function.__name__)
    assert str(inspect.signature(bound)) == signature
    parameters = inspect.signature(bound).parameters.values()
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD and p.default is p.empty for p in parameters)


@pytest.mark.parametrize(
    "cls, doc",
    [
        (
            kestrava.LinearInterpolator,
            "Linear Interpolator\n"
            "\n"
            "A stateful interpolator that performs piecewise linear interpolation\n"
            "through data points.\n"
            "\n"
            "# Attributes\n"
            "\n"
            "* `x_values` - Stored x coordinates of data points\n"
            "* `y_values` - Stored y coordinates of data points\n"
            "* `fitted` - Whether the interpolator has been fitted with data",
        ),
        (
            kestrava.NewtonInterpolator,
            "Newton Divided Differences Interpolator\n"
            "\n"
            "A stateful interpolator that pre-computes divided difference coefficients\n"
            "for efficient repeated evaluation.\n"
            "\n"
            "# Attributes\n"
            "\n"
            "* `x_values` - Stored x coordinates of data points\n"
            "* `coefficients` - Pre-computed divided difference coefficients\n"
            "* `fitted` - Whether the interpolator has been fitted",
        ),
        (kestrava.HermiteInterpolator, "Hermite Polynomial Interpolator"),
    ],
    ids=lambda v: v.__name__ if isinstance(v, type) else "",
)
def test_class_docstrings(cls, doc):
    assert cls.__doc__ == doc


FIT_BLOCKS = [
    "Parameters\n----------\n"
    "x : list of float\n    X coordinates of data points (will be sorted if necessary)\n"
    "y : list of float\n    Y coordinates of data points\n",
    "Raises\n------\nValueError\n    If x and y have different lengths\n    If x or y is empty\n",
    "may be reordered, but the final interpolation remains mathematically correct.\n",
    "Examples\n--------\n>>> interp = LinearInterpolator()\n>>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])",
]
UPDATE_Y_BLOCKS = [
    "Parameters\n----------\ny : list of float\n    New data values. Must have the same length as the original x.\n",
    "Raises\n------\nValueError\n    If the interpolator has not been fitted, or if the length\n"
    "    of y does not match the number of points\n",
    "Examples\n--------\n>>> interp = LinearInterpolator()\n>>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
    ">>> interp(0.5)\n0.5\n>>> interp.update_y([0.0, 2.0, 6.0])\n>>> interp(0.5)\n1.0",
]
ADD_POINT_BLOCKS = [
    "1\u20132",
    "Parameters\n----------\n"
    "x_new : float\n    The new x coordinate. Must be distinct from all existing x values.\n"
    "y_new : float\n    The data value at the new point\n",
    "Raises\n------\nValueError\n    If the interpolator has not been fitted\n    If x_new duplicates an existing x value\n",
    "Examples\n--------\n>>> interp = LinearInterpolator()\n>>> interp.fit([0.0, 2.0, 4.0], [0.0, 4.0, 8.0])\n"
    ">>> interp.add_point(1.0, 1.0)\n>>> interp(0.5)\n0.5",
]


NEWTON_FIT_BLOCKS = [
    "Parameters\n----------\n"
    "x : list of float\n    X coordinates of data points\n"
    "y : list of float\n    Y coordinates of data points\n",
    "Raises\n------\nValueError\n    If x and y have different lengths or if either is empty\n",
    "Notes\n-----\n",
    "more efficient than Lagrange interpolation.",
]
NEWTON_GET_COEFFICIENTS_BLOCKS = [
    "Returns\n-------\nlist of float\n"
    "    Divided difference coefficients [f[x\u2080], f[x\u2080,x\u2081], f[x\u2080,x\u2081,x\u2082], ...]\n",
    "Raises\n------\nValueError\n    If the interpolator has not been fitted\n",
    "Notes\n-----\nThe i-th coefficient multiplies the term (x-x\u2080)(x-x\u2081)...(x-x\u1d62\u208b\u2081)",
]


@pytest.mark.parametrize(
    "method, summary, blocks",
    [
        (kestrava.LinearInterpolator.fit, "Fit the interpolator with data points", FIT_BLOCKS),
        (kestrava.NewtonInterpolator.fit, "Fit the interpolator with data points", NEWTON_FIT_BLOCKS),
        (
            kestrava.NewtonInterpolator.get_coefficients,
            "Get the Newton polynomial divided difference coefficients",
            NEWTON_GET_COEFFICIENTS_BLOCKS,
        ),
        (kestrava.LinearInterpolator.update_y, "Replace the data values and recompute slopes", UPDATE_Y_BLOCKS),
        (
            kestrava.LinearInterpolator.add_point,
            "Add a new data point, inserting at the correct sorted position",
            ADD_POINT_BLOCKS,
        ),
    ],
    ids=["linear-fit", "newton-fit", "newton-get_coefficients", "update_y", "add_point"],
)
def test_method_docstrings(method, summary, blocks):
    doc = method.__doc__
    assert doc.startswith(summary + "\n\n")
    assert not doc.endswith("\n")
    for block in blocks:
        assert block in doc
    # Sections are separated by exactly one empty line.
    assert "\n\n\n" not in doc
    assert doc.endswith(blocks[-1])


@pytest.mark.parametrize(
    "method",
    [kestrava.HermiteInterpolator.fit, kestrava.HermiteInterpolator.get_coefficients],
    ids=lambda m: m.__name__,
)
def test_methods_without_text_have_only_their_signature(method):
    # The interpreter serves an empty text after the signature block as no docstring.
    assert method.__doc__ is None


def test_extension_exports_the_init_function_and_the_c_face_only():
    tests = pathlib.Path(__file__).resolve().parent.parent
    checked = subprocess.run(
        [sys.executable, str(tests / "c_api" / "check_exports.py"), kestrava.__file__,
         str(tests.parent / "include" / "kestrava.h"), "--also", "PyInit_kestrava"],
        capture_output=True, text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr


def test_extension_has_no_fused_multiply_add():
    tests = pathlib.Path(__file__).resolve().parent.parent
    checked = subprocess.run(
        [sys.executable, str(tests / "core" / "check_object_code.py"), kestrava.__file__],
        capture_output=True, text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr
