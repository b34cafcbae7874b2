"""The internal-fault exception, reached with NumPy made unimportable.

Each scenario runs in a fresh interpreter, since the NumPy table is loaded
once per process and would be loaded already in the test session.
"""

import json

from kestrava_testing import run_python

PRELUDE = """
    import json, sys
    sys.modules["numpy"] = None  # `import numpy` now fails
    import kestrava

    interp = kestrava.LinearInterpolator()
    interp.fit([0.0, 1.0], [0.0, 10.0])
    report = {}

    def fault_of(call):
        try:
            try:
                call()
            except Exception as error:
                return ("caught by except Exception", type(error).__name__, str(error))
        except BaseException as error:
            return error
        return None
"""


def run_scenario(body):
    done = run_python(PRELUDE + body + "\n    print(json.dumps(report))\n")
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1]), done.stderr


def test_array_test_without_numpy_raises_the_internal_fault():
    report, stderr = run_scenario(
        """
    report["scalar"] = interp(0.5)
    first = fault_of(lambda: interp([0.5]))
    second = fault_of(lambda: interp((0.5, 1.0)))
    cls = type(first)
    report["bases"] = [b.__name__ for b in cls.__bases__]
    report["is_exception"] = issubclass(cls, Exception)
    report["message"] = str(first)
    report["args"] = len(first.args)
    report["same_class"] = type(second) is cls
    report["module_attribute"] = any(v is cls for v in vars(kestrava).values())
    report["after_fault"] = [interp(0.25), repr(interp)]
    interp.fit([0.0, 1.0], [0.0, 20.0])  # the exclusive use is free as well
    del sys.modules["numpy"]  # nothing was cached: the next call loads NumPy
    report["with_numpy"] = interp([0.25])
    """
    )
    assert report["scalar"] == 5.0
    assert report["bases"] == ["BaseException"] and report["is_exception"] is False
    assert report["message"].startswith("Failed to access NumPy array API capsule")
    assert "numpy" in report["message"][len("Failed to access NumPy array API capsule") :]
    assert report["args"] == 1
    assert report["same_class"] is True and report["module_attribute"] is False
    assert report["after_fault"] == [2.5, "LinearInterpolator(fitted with 2 points, x range: [0.00, 1.00])"]
    assert report["with_numpy"] == [5.0]
    assert "Failed to access NumPy array API capsule" in stderr


def test_a_pending_fault_inside_a_conversion_is_raised_again():
    report, stderr = run_scenario(
        """
    other = kestrava.LinearInterpolator()
    other.fit([0.0, 1.0], [0.0, 1.0])

    class Faulting:
        def __float__(self):
            other([0.5])  # raises the internal fault, not caught here
            return 0.0

    for name, call in [
        ("fit", lambda: interp.fit([Faulting(), 1.0], [0.0, 1.0])),
        ("add_point", lambda: interp.add_point(Faulting(), 1.0)),
        ("call-scalar", lambda: interp(Faulting())),
    ]:
        fault = fault_of(call)
        report[name] = [type(fault).__name__, issubclass(type(fault), Exception), str(fault)]
    report["unchanged"] = [interp(0.5), repr(interp)]
    """
    )
    for name in ("fit", "add_point", "call-scalar"):
        class_name, is_exception, message = report[name]
        assert is_exception is False, name
        assert message.startswith("Failed to access NumPy array API capsule"), name
    assert report["unchanged"] == [5.0, "LinearInterpolator(fitted with 2 points, x range: [0.00, 1.00])"]
    assert "raised again" in stderr
