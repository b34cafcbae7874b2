"""Shared and exclusive use of an object, provoked by re-entrant conversions.

A conversion runs code of the caller's objects while the entry point holds
the object, so that code meets the object in use.
"""

import pytest

from kestrava_testing import KNOTS_X, KNOTS_Y, Reenters, make_fitted


def inner_uses(o):
    return {
        "call": lambda: o(0.5),
        "call-list": lambda: o([0.5]),
        "repr": lambda: repr(o),
    }


def outer_exclusive(o):
    return {
        "fit-x": lambda item: o.fit([item, 1.0, 2.0, 3.0], KNOTS_Y),
        "fit-y": lambda item: o.fit(KNOTS_X, [0.0, item, 20.0, 30.0]),
        "update_y": lambda item: o.update_y([item, 10.0, 20.0, 30.0]),
        "add_point": lambda item: o.add_point(item, 5.0),
    }


@pytest.mark.parametrize("outer", ["fit-x", "fit-y", "update_y", "add_point"])
@pytest.mark.parametrize("inner", ["call", "call-list", "repr"])
def test_shared_use_inside_an_exclusive_conversion_is_refused(outer, inner):
    fitted = make_fitted()
    item = Reenters(inner_uses(fitted)[inner], value=0.25, swallow=False)
    with pytest.raises(RuntimeError) as caught:
        outer_exclusive(fitted)[outer](item)
    assert str(caught.value) == "Already mutably borrowed"
    assert caught.value.args == ("Already mutably borrowed",)
    assert item.outcome[0] == "raised"
    # Nothing changed, and the object is free again.
    assert fitted([0.5, 2.5]) == [5.0, 25.0]
    fitted.fit(KNOTS_X, [0.0, 1.0, 2.0, 3.0])
    assert fitted(2.5) == 2.5


@pytest.mark.parametrize(
    "inner",
    [
        lambda o: o.fit([0.0, 1.0], [1.0, 1.0]),
        lambda o: o.update_y([1.0, 1.0, 1.0, 1.0]),
        lambda o: o.add_point(9.0, 9.0),
        # Refused before its arguments are converted: no conversion error.
        lambda o: o.fit("not a sequence", 5),
    ],
    ids=["fit", "update_y", "add_point", "fit-bad-arguments"],
)
@pytest.mark.parametrize("form", ["scalar", "list"])
def test_exclusive_use_inside_a_call_conversion_is_refused(inner, form):
    fitted = make_fitted()
    item = Reenters(lambda: inner(fitted), value=1.5)
    result = fitted(item) if form == "scalar" else fitted([item, 2.5])
    assert result == (15.0 if form == "scalar" else [15.0, 25.0])
    kind, error = item.outcome
    assert kind == "raised" and type(error) is RuntimeError
    assert str(error) == "Already borrowed"
    assert repr(fitted) == "LinearInterpolator(fitted with 4 points, x range: [0.00, 3.00])"


@pytest.mark.parametrize("inner", ["call", "call-list", "repr"])
def test_shared_use_inside_a_call_conversion_succeeds(inner):
    fitted = make_fitted()
    item = Reenters(inner_uses(fitted)[inner], value=2.5, swallow=False)
    assert fitted([0.5, item]) == [5.0, 25.0]
    kind, value = item.outcome
    assert kind == "returned"
    assert value == {"call": 5.0, "call-list": [5.0], "repr": repr(fitted)}[inner]


def test_argument_list_errors_come_before_the_borrow_check():
    fitted = make_fitted()
    item = Reenters(lambda: fitted.fit())
    fitted.update_y([item, 10.0, 20.0, 30.0])
    kind, error = item.outcome
    assert type(error) is TypeError
    assert str(error) == "LinearInterpolator.fit() missing 2 required positional arguments: 'x' and 'y'"


def test_nested_shared_uses_are_all_given_back():
    fitted = make_fitted()
    def nest(level):
        if level == 0:
            return fitted(0.5)
        item = Reenters(lambda: nest(level - 1), value=1.0, swallow=False)
        return fitted([item])[0]

    assert nest(20) == 10.0
    fitted.fit([0.0, 1.0], [0.0, 1.0])  # exclusive use is free again
    assert fitted(0.5) == 0.5
