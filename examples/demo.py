"""kestrava on a real table: the U.S. Standard Atmosphere, 1976.

Fits each of the nine interpolators to columns of
examples/data/standard_atmosphere_1976.csv (temperature, pressure and density
at 21 altitudes from sea level to 30 km) and prints one line per interpolator:
what it was given, what it was asked, and its answer; last, a query that the
Chebyshev series refuses, with its message. The polynomial and radial models
work in kilometres, which keeps the abscissae near 0 (see the README's
numerical notes).

Run: python examples/demo.py
"""

import csv
import math
from pathlib import Path

import kestrava

DATA = Path(__file__).parent / "data" / "standard_atmosphere_1976.csv"

FIVE_ROWS_KM = [0.0, 5.0, 10.0, 20.0, 30.0]
EVEREST_KM = 8.849
LA_PAZ_KM = 3.640
U2_CEILING_KM = 21.3  # 70,000 ft
BALLOON_BURST_KM = 33.0
G0 = 9.80665  # standard gravity, m/s^2
EARTH_RADIUS_KM = 6356.766  # the model's effective radius for gravity
RBF_EPSILON = 0.5  # 1/km: each gaussian spans a few kilometres


def read_table(path=DATA):
    """The table's columns by name, with the altitude also in km."""
    with path.open() as f:
        rows = list(csv.reader(line for line in f if not line.startswith("#")))
    header, body = rows[0], rows[1:]
    table = {name: [float(row[i]) for row in body] for i, name in enumerate(header)}
    table["altitude_km"] = [z / 1000.0 for z in table["altitude_m"]]
    return table


def rows_at(table, altitudes_km, column):
    return [table[column][table["altitude_km"].index(z)] for z in altitudes_km]


def hydrostatic_slopes(table, altitudes_km):
    """d ln p / dz = -rho g / p at the given rows, in 1/km."""
    slopes = []
    for z, p, rho in zip(altitudes_km, rows_at(table, altitudes_km, "pressure_Pa"),
                         rows_at(table, altitudes_km, "density_kg_m3")):
        g = G0 * (EARTH_RADIUS_KM / (EARTH_RADIUS_KM + z)) ** 2
        slopes.append(-rho * g / p * 1000.0)
    return slopes


def fitted(interp, *data):
    interp.fit(*data)
    return interp


def results(table):
    """(class, what it was given and asked, value, unit) for each interpolator."""
    z_m, z = table["altitude_m"], table["altitude_km"]
    t, p, rho = table["temperature_K"], table["pressure_Pa"], table["density_kg_m3"]
    five_ln_p = [math.log(v) for v in rows_at(table, FIVE_ROWS_KM, "pressure_Pa")]
    five_ln_rho = [math.log(v) for v in rows_at(table, FIVE_ROWS_KM, "density_kg_m3")]
    troposphere = [i for i, v in enumerate(z) if v <= 11.0]

    linear = fitted(kestrava.LinearInterpolator(), z_m, t)
    quadratic = fitted(kestrava.QuadraticInterpolator(), z, p)
    spline = fitted(kestrava.CubicSplineInterpolator(), z, rho)
    newton = fitted(kestrava.NewtonInterpolator(), FIVE_ROWS_KM, five_ln_p)
    hermite = fitted(kestrava.HermiteInterpolator(), FIVE_ROWS_KM, five_ln_p, hydrostatic_slopes(table, FIVE_ROWS_KM))
    lagrange = fitted(kestrava.LagrangeInterpolator(), FIVE_ROWS_KM, five_ln_p)
    lagrange.update_y(five_ln_rho)  # same nodes, new values: no refit of the weights
    lapse = fitted(kestrava.LeastSquaresInterpolator(degree=1), [z[i] for i in troposphere],
                   [t[i] for i in troposphere])
    rbf = fitted(kestrava.RBFInterpolator("gaussian", RBF_EPSILON), z, t)
    series = kestrava.ChebyshevInterpolator(n_points=12, x_min=0.0, x_max=30.0)
    series.fit_function(lambda km: linear(km * 1000.0))

    return [
        ("LinearInterpolator", f"temperature at Everest's summit, all {len(z)} rows", linear(EVEREST_KM * 1000.0), "K"),
        ("QuadraticInterpolator", "pressure at La Paz (3640 m), all rows", quadratic(LA_PAZ_KM) / 100.0, "hPa"),
        ("CubicSplineInterpolator", "density at a U-2's ceiling (21.3 km), all rows", spline(U2_CEILING_KM), "kg/m3"),
        ("NewtonInterpolator", "pressure at Everest's summit, ln p through 5 rows", math.exp(newton(EVEREST_KM)) / 100.0, "hPa"),
        ("HermiteInterpolator", "the same, with hydrostatic slopes at the 5 rows", math.exp(hermite(EVEREST_KM)) / 100.0, "hPa"),
        ("LagrangeInterpolator", "density there, ln rho by update_y on the 5 nodes", math.exp(lagrange(EVEREST_KM)), "kg/m3"),
        ("LeastSquaresInterpolator", f"lapse rate, a line through {len(troposphere)} rows to 11 km", lapse.get_coefficients()[1], "K/km"),
        ("RBFInterpolator", "temperature at Everest's summit, gaussians on all rows", rbf(EVEREST_KM), "K"),
        ("ChebyshevInterpolator", "the same, 12-node series on 0 to 30 km", series(EVEREST_KM), "K"),
    ], series


def refused(series):
    """The message of a query outside the Chebyshev series' interval."""
    try:
        series(BALLOON_BURST_KM)
    except ValueError as error:
        return str(error)
    raise AssertionError("the series answered outside its interval")


def main():
    table = read_table()
    print(f"U.S. Standard Atmosphere 1976, {len(table['altitude_m'])} rows from 0 to 30 km ({DATA.name})")
    lines, series = results(table)
    for name, context, value, unit in lines:
        print(f"{name:25s} {context:53s} {value:9.4f} {unit}")
    print(f"{'ChebyshevInterpolator':25s} {'at a weather balloon burst (33 km): ValueError':53s} {refused(series)}")


if __name__ == "__main__":
    main()
