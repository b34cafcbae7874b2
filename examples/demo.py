"""kestrava on a real table: the U.S. Standard Atmosphere, 1976.

Reads temperature, pressure and density against altitude from
examples/data/standard_atmosphere_1976.csv, fits one interpolator per
quantity and prints their values at a few well-known altitudes, then
evaluates a whole profile at once from a NumPy array. Last, pressure from
five rows only: a Newton polynomial through their ln p, and a Hermite one that
also matches the slope the hydrostatic balance gives, d ln p/dz = -rho g / p,
beside the linear column over all rows, and temperature by a cubic spline
through the same five rows and a Chebyshev series on 0 to 30 km.

Run: python examples/demo.py
"""

import csv
import math
from pathlib import Path

import numpy as np

from kestrava import (
    ChebyshevInterpolator,
    CubicSplineInterpolator,
    HermiteInterpolator,
    LinearInterpolator,
    NewtonInterpolator,
)

DATA = Path(__file__).parent / "data" / "standard_atmosphere_1976.csv"

PLACES = [
    ("Dead Sea shore", -430.0),
    ("sea level", 0.0),
    ("Denver", 1609.0),
    ("Mexico City", 2240.0),
    ("La Paz", 3640.0),
    ("Everest base camp", 5364.0),
    ("Everest summit", 8849.0),
    ("airliner cruise (FL350)", 10668.0),
    ("Concorde cruise", 18000.0),
    ("weather balloon burst", 33000.0),
]


FEW_ROWS = [0.0, 5000.0, 10000.0, 20000.0, 30000.0]
G0 = 9.80665  # standard gravity, m/s^2
EARTH_RADIUS = 6356766.0  # m, the model's effective radius for gravity


def read_table(path):
    with path.open() as f:
        rows = [row for row in csv.reader(line for line in f if not line.startswith("#"))]
    header, body = rows[0], rows[1:]
    columns = {name: [float(row[i]) for row in body] for i, name in enumerate(header)}
    return columns


def main():
    table = read_table(DATA)
    altitude = table["altitude_m"]
    fits = {}
    for name in ("temperature_K", "pressure_Pa", "density_kg_m3"):
        interp = LinearInterpolator()
        interp.fit(altitude, table[name])
        fits[name] = interp

    print(f"Source: {DATA.name} ({len(altitude)} rows)")
    print(fits["pressure_Pa"])
    print()
    print(f"{'place':26s} {'altitude m':>10s} {'T K':>9s} {'T °C':>8s} {'p hPa':>9s} {'rho kg/m3':>10s}")
    for place, z in PLACES:
        t = fits["temperature_K"](z)
        p = fits["pressure_Pa"](z)
        rho = fits["density_kg_m3"](z)
        print(f"{place:26s} {z:10.0f} {t:9.2f} {t - 273.15:8.2f} {p / 100:9.2f} {rho:10.4f}")
    print("(outside the table, 0 to 30 km, the end values hold)")

    print()
    profile = np.linspace(0.0, 30000.0, 7)
    pressure = fits["pressure_Pa"](profile)  # an array in, an array out
    density = fits["density_kg_m3"](profile.tolist())  # a list in, a list out
    print(f"{'altitude m':>10s} {'p hPa':>9s} {'rho kg/m3':>10s}")
    for z, p, rho in zip(profile, pressure, density):
        print(f"{z:10.0f} {p / 100:9.2f} {rho:10.4f}")

    print()
    rows = [altitude.index(z) for z in FEW_ROWS]
    pressure_rows = [table["pressure_Pa"][i] for i in rows]
    gravity = [G0 * (EARTH_RADIUS / (EARTH_RADIUS + z)) ** 2 for z in FEW_ROWS]
    slope = [-table["density_kg_m3"][i] * g / p for i, g, p in zip(rows, gravity, pressure_rows)]
    ln_p = [math.log(p) for p in pressure_rows]
    newton = NewtonInterpolator()
    newton.fit(FEW_ROWS, ln_p)
    hermite = HermiteInterpolator()
    hermite.fit(FEW_ROWS, ln_p, slope)
    print(f"Pressure in hPa from the rows at {', '.join(f'{z / 1000:g}' for z in FEW_ROWS)} km only")
    print(f"(linear: all {len(altitude)} rows; {newton}; {hermite})")
    print(f"{'place':26s} {'altitude m':>10s} {'linear':>9s} {'Newton':>9s} {'Hermite':>9s}")
    for place, z in PLACES:
        p_linear, p_newton, p_hermite = fits["pressure_Pa"](z), math.exp(newton(z)), math.exp(hermite(z))
        print(f"{place:26s} {z:10.0f} {p_linear / 100:9.2f} {p_newton / 100:9.2f} {p_hermite / 100:9.2f}")
    print("(beyond the rows the polynomials extrapolate: well just below sea level, where the")
    print(" atmosphere's own formula gives about 1066 hPa, badly far above 30 km)")

    print()
    spline = CubicSplineInterpolator()
    spline.fit(FEW_ROWS, [table["temperature_K"][i] for i in rows])
    # The series is only defined on its interval, so it samples the table's
    # own linear profile at its nodes and the places stay within 0 to 30 km.
    series = ChebyshevInterpolator(n_points=12, x_min=0.0, x_max=30000.0)
    series.fit_function(fits["temperature_K"])
    print(f"Temperature in K: spline through the same {len(FEW_ROWS)} rows, Chebyshev series")
    print(f"(12 nodes) through the linear profile; linear: all {len(altitude)} rows")
    print(f"{'place':26s} {'altitude m':>10s} {'linear':>9s} {'spline':>9s} {'Chebyshev':>9s}")
    for place, z in PLACES:
        if 0.0 <= z <= 30000.0:
            print(f"{place:26s} {z:10.0f} {fits['temperature_K'](z):9.2f} {spline(z):9.2f} {series(z):9.2f}")
    print("(both smooth round the kinks at 11 and 20 km, where the table turns sharply)")


if __name__ == "__main__":
    main()
