"""The demo's numbers, each recomputed by the NumPy or SciPy peer from the
same rows of the same table, and the demo run as a user runs it."""

import importlib.util
import math
import pathlib
import subprocess
import sys

import numpy as np
import pytest
from numpy.polynomial import Chebyshev
from scipy.interpolate import BarycentricInterpolator, CubicSpline, KroghInterpolator, RBFInterpolator

DEMO = pathlib.Path(__file__).resolve().parents[2] / "examples" / "demo.py"


def load_demo():
    spec = importlib.util.spec_from_file_location("demo", DEMO)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


demo = load_demo()
TABLE = demo.read_table()
LINES, SERIES = demo.results(TABLE)
VALUES = {name: value for name, _, value, _ in LINES}


def peers():
    z_m, z = np.array(TABLE["altitude_m"]), np.array(TABLE["altitude_km"])
    t, p, rho = (np.array(TABLE[c]) for c in ("temperature_K", "pressure_Pa", "density_kg_m3"))
    five = np.array(demo.FIVE_ROWS_KM)
    ln_p = np.log(demo.rows_at(TABLE, demo.FIVE_ROWS_KM, "pressure_Pa"))
    ln_rho = np.log(demo.rows_at(TABLE, demo.FIVE_ROWS_KM, "density_kg_m3"))
    slopes = demo.hydrostatic_slopes(TABLE, demo.FIVE_ROWS_KM)
    everest = demo.EVEREST_KM
    # The quadratic model answers with the parabola through the knot at or
    # below the query and its two neighbours.
    k = np.searchsorted(z, demo.LA_PAZ_KM, side="right") - 1
    window = slice(k - 1, k + 2)
    tropo = z <= 11.0
    return {
        "LinearInterpolator": np.interp(everest * 1000.0, z_m, t),
        "QuadraticInterpolator": np.polyval(np.polyfit(z[window], p[window], 2), demo.LA_PAZ_KM) / 100.0,
        "CubicSplineInterpolator": CubicSpline(z, rho, bc_type="not-a-knot")(demo.U2_CEILING_KM),
        "NewtonInterpolator": math.exp(BarycentricInterpolator(five, ln_p)(everest)) / 100.0,
        "HermiteInterpolator": math.exp(
            KroghInterpolator(np.repeat(five, 2), np.ravel(np.column_stack([ln_p, slopes])))(everest)
        )
        / 100.0,
        "LagrangeInterpolator": math.exp(BarycentricInterpolator(five, ln_rho)(everest)),
        "LeastSquaresInterpolator": np.polyfit(z[tropo], t[tropo], 1)[0],
        "RBFInterpolator": RBFInterpolator(z[:, None], t, kernel="gaussian", epsilon=demo.RBF_EPSILON, degree=-1)(
            [[everest]]
        )[0],
        "ChebyshevInterpolator": Chebyshev.interpolate(lambda km: np.interp(km * 1000.0, z_m, t), 11, domain=[0, 30])(
            everest
        ),
    }


PEERS = peers()


@pytest.mark.parametrize("name", list(PEERS))
def test_each_number_agrees_with_its_peer(name):
    assert VALUES[name] == pytest.approx(PEERS[name], rel=1e-9)


def test_the_demo_shows_all_nine_classes_and_one_refusal():
    import kestrava

    assert sorted(VALUES) == sorted(kestrava.__all__)
    assert demo.refused(SERIES) == "x value 33.0000 is outside interpolation range [0.0000, 30.0000]"
    done = subprocess.run([sys.executable, str(DEMO)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == 1 + len(kestrava.__all__) + 1
    assert lines[-1].endswith("x value 33.0000 is outside interpolation range [0.0000, 30.0000]")
