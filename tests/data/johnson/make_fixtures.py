#!/usr/bin/python3
"""Writes the reference values of the Johnson fit tests (tests/models/test_johnson*.cpp).

Run once with Debian's interpreter: /usr/bin/python3 tests/data/johnson/make_fixtures.py

The percentile fit, the transforms and the equivalent distributions are written out below with
numpy (np.percentile, linear method), scipy.stats.norm and Python's math module, formula by
formula; the test statistic and p-value come from scipy.stats.kstest(scores, 'norm'), the
densities and quantiles of the equivalent distributions from scipy.stats.johnsonsu, johnsonsb and
lognorm. Missing values are left out of a sample before its percentiles.

Floats are written with repr (they read back exactly); NaN and infinities as the strings "nan",
"inf" and "-inf".
"""

import json
import math
import os

import numpy as np
import scipy
from scipy import special, stats

HERE = os.path.dirname(os.path.abspath(__file__))


def num(x):
    x = float(x)
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return x


def nums(xs):
    return [num(x) for x in xs]


# --- the model, written out with numpy and scipy ---------------------------------------------

def fit(data, z, tolerance):
    z = float(z)
    data = np.asarray(data, dtype=float)
    data = data[~np.isnan(data)]
    levels = [stats.norm.cdf(-3 * z), stats.norm.cdf(-z), stats.norm.cdf(z), stats.norm.cdf(3 * z)]
    ya, yb, yc, yd = (np.percentile(data, 100 * level) for level in levels)
    m, n, p = yd - yc, yb - ya, yc - yb
    if not (m > 0 and n > 0 and p > 0):
        raise AssertionError("m, n, and p must be positive")
    D = (m * n) / p ** 2
    if D - 1 > tolerance:
        aX = (2 * z) / math.acosh(0.5 * (m / p + n / p))
        bX = aX * math.asinh((n / p - m / p) / (2 * math.sqrt(D - 1)))
        aY = (2 * p * math.sqrt(D - 1)) / ((m / p + n / p - 2) * math.sqrt(m / p + n / p + 2))
        bY = (yc + yb) / 2 + p * (n / p - m / p) / (2 * (m / p + n / p - 2))
        return "su", aX, bX, aY, bY
    if D - 1 < -tolerance:
        aX = z / math.acosh(0.5 * math.sqrt((1 + p / m) * (1 + p / n)))
        bX = aX * math.asinh((p / n - p / m) * math.sqrt((1 + p / m) * (1 + p / n) - 4) / (2 * (1 / D - 1)))
        aY = p * math.sqrt(((1 + p / m) * (1 + p / n) - 2) ** 2 - 4) / (1 / D - 1)
        bY = (yc + yb) / 2 - aY / 2 + p * (p / n - p / m) / (2 * (1 / D - 1))
        return "sb", aX, bX, aY, bY
    if not (m / p > 1 and m >= 0):
        raise AssertionError("m / p > 1 and m >= 0 must be true")
    aX = (2 * z) / math.log(m / p)
    bX = aX * math.log((m / p - 1) / (p * math.sqrt(m / p)))
    bY = (yc + yb) / 2 - 0.5 * p * (m / p + 1) / (m / p - 1)
    return "sl", aX, bX, 0.0, bY


def percentiles_and_D(data, z):
    data = np.asarray(data, dtype=float)
    data = data[~np.isnan(data)]
    ya, yb, yc, yd = (np.percentile(data, 100 * stats.norm.cdf(k * z)) for k in (-3, -1, 1, 3))
    m, n, p = yd - yc, yb - ya, yc - yb
    return [ya, yb, yc, yd], (m * n) / p ** 2


def y2x(Y, type_, aX, bX, aY, bY):
    Y = np.asarray(Y, dtype=float)
    with np.errstate(divide="ignore", invalid="ignore"):
        if type_ == "su":
            Yn = (Y - bY) / aY
            return aX * np.arcsinh(Yn) + bX
        if type_ == "sb":
            Yn = (Y - bY) / aY
            return aX * np.log(Yn / (1 - Yn)) + bX
        return aX * np.log(Y - bY) + bX


def x2y(X, type_, aX, bX, aY, bY):
    X = np.asarray(X, dtype=float)
    if type_ == "su":
        return bY + aY * np.sinh((X - bX) / aX)
    if type_ == "sb":
        return bY + aY / (1 + np.exp(-(X - bX) / aX))
    return bY + np.exp((X - bX) / aX)


def dist(type_, aX, bX, aY, bY, mu=0.0, sigma=1.0):
    s = np.sqrt(sigma)
    if type_ == "su":
        return stats.johnsonsu, ((bX - mu) / s, aX / s), {"loc": bY, "scale": aY}
    if type_ == "sb":
        return stats.johnsonsb, ((bX - mu) / s, aX / s), {"loc": bY, "scale": aY}
    return stats.lognorm, (s / aX,), {"loc": bY, "scale": np.exp(-(bX - mu) / aX)}


def kstest(data, params):
    scores = y2x(data, *params)
    kept = scores[~np.isnan(scores)]
    result = stats.kstest(kept, "norm")
    return float(result.statistic), float(result.pvalue), int(kept.size)


# --- samples ---------------------------------------------------------------------------------

def block_sample(y, z=0.5, size=1001):
    """A sample of four runs of equal values whose percentiles at the levels of z are exactly
    y[0..3], whatever the last bit of the levels: both order statistics around each level lie
    inside one run. The spacings m, n, p and D are then exact binary fractions."""
    h = [(size - 1) * stats.norm.cdf(k * z) for k in (-3, -1, 1, 3)]
    cuts = [(h[0] + h[1]) / 2, (h[1] + h[2]) / 2, (h[2] + h[3]) / 2]
    idx = np.arange(size)
    return np.select([idx < cuts[0], idx < cuts[1], idx < cuts[2]], y[:3], y[3]).astype(float)


def samples():
    rng = np.random.default_rng(20240611)
    out = {}
    out["lognormal_200"] = np.exp(rng.normal(1.0, 0.8, 200))
    out["student_t_300"] = 10.0 + 2.0 * rng.standard_t(4, 300)
    out["uniform_250"] = rng.uniform(2.0, 5.0, 250)
    out["beta_400"] = 100.0 * rng.beta(2.0, 3.0, 400)
    n = 500
    out["lognormal_quantiles_500"] = 3.0 + np.exp(0.6 * special.ndtri((np.arange(n) + 0.5) / n))
    with_nan = 5.0 + np.exp(rng.normal(0.0, 0.5, 150))
    with_nan[[3, 40, 41, 149]] = np.nan
    out["lognormal_with_nan_150"] = with_nan
    outliers = rng.uniform(0.0, 1.0, 200)
    outliers[:4] = [-0.6, -0.3, 1.4, 1.9]
    out["uniform_with_outliers_200"] = outliers
    # Exact spacings n, p, m: (1.0078125, 2, 4) gives D = 1.0078125, (0.9921875, 2, 4) gives
    # D = 0.9921875, (1, 1, 1) gives D = 1 with m/p = 1.
    out["blocks_D_above_1"] = rng.permutation(block_sample([0.0, 1.0078125, 3.0078125, 7.0078125]))
    out["blocks_D_below_1"] = rng.permutation(block_sample([0.0, 0.9921875, 2.9921875, 6.9921875]))
    out["blocks_equal_spacings"] = rng.permutation(block_sample([0.0, 1.0, 2.0, 3.0]))
    # The SL fit of blocks_D_above_1 has its location at bY = 2.0078125 - 3 = -0.9921875; a value
    # there has the score -inf, which stays in the test sample.
    out["blocks_D_above_1_with_location"] = rng.permutation(
        np.append(block_sample([0.0, 1.0078125, 3.0078125, 7.0078125]), -0.9921875))
    out["johnson_su_400"] = 2.0 + 0.5 * np.sinh((rng.normal(0.0, 1.0, 400) + 0.8) / 0.7)
    out["constant_20"] = np.full(20, 4.25)
    out["single_value"] = np.array([3.5])
    return out


# (sample, z, tolerance): the main paths, the family boundaries and the failures.
CASES = [
    ("lognormal_200", 0.5, 0.01), ("lognormal_200", 0.43, 0.001), ("lognormal_200", 0.9, 0.01),
    ("student_t_300", 0.3, 0.01), ("student_t_300", 0.7, 0.001),
    ("uniform_250", 0.5, 0.01), ("uniform_250", 0.25, 0.001),
    ("beta_400", 0.43, 0.01), ("beta_400", 0.8, 0.01),
    ("lognormal_quantiles_500", 0.5, 0.01), ("lognormal_quantiles_500", 0.3, 0.01),
    ("johnson_su_400", 0.3, 0.01), ("johnson_su_400", 0.5, 0.001), ("johnson_su_400", 0.8, 0.01),
    ("lognormal_with_nan_150", 0.5, 0.01),
    ("uniform_with_outliers_200", 0.5, 0.01),
    ("blocks_D_above_1", 0.5, 0.0078125),  # D - 1 == tolerance: SL
    ("blocks_D_above_1", 0.5, 0.0078),  # just outside the band: SU
    ("blocks_D_below_1", 0.5, 0.0078125),  # D - 1 == -tolerance: SL
    ("blocks_D_below_1", 0.5, 0.0078),  # just outside the band: SB
    ("blocks_D_above_1_with_location", 0.5, 0.0078125),
    ("blocks_equal_spacings", 0.5, 0.01),  # D = 1, m/p = 1: the SL precondition fails
    ("uniform_250", 0.5, -0.9),  # negative tolerance: SU formulas where D < 1
    ("lognormal_200", 0.0, 0.01), ("lognormal_200", -0.4, 0.01), ("lognormal_200", float("nan"), 0.01),
    ("constant_20", 0.5, 0.01), ("single_value", 0.43, 0.01),
]

PROBE_X = [-3.0, -1.2, 0.0, 0.5, 2.5]
QUANTILES = [0.01, 0.2, 0.5, 0.8, 0.99]
MOMENTS = [(0.0, 1.0), (0.3, 0.25), (-0.5, 2.0)]


def probe_values(data, params):
    """Data points for the transforms: spread over the sample, beyond its ends, and at the
    family's edges."""
    kept = np.sort(np.asarray(data, dtype=float)[~np.isnan(data)])
    spread = kept[-1] - kept[0]
    type_, aX, bX, aY, bY = params
    points = list(np.quantile(kept, [0.0, 0.1, 0.5, 0.9, 1.0]))
    points += [kept[0] - spread, kept[-1] + spread, bY, bY - 1.0, math.nan]
    if type_ == "sb":
        points += [bY + aY, bY + 0.5 * aY]
    return points


def case_record(name, data, z, tolerance):
    record = {"sample": name, "z": num(z), "tolerance": num(tolerance)}
    try:
        params = fit(data, z, tolerance)
    except (AssertionError, ValueError) as error:
        record["error"] = type(error).__name__
        record["message"] = str(error)
        return record
    type_, aX, bX, aY, bY = params
    record["fit"] = {"type": type_, "aX": aX, "bX": bX, "aY": aY, "bY": bY}
    percentiles, D = percentiles_and_D(data, z)
    record["percentiles"] = nums(percentiles)
    record["D"] = num(D)
    statistic, pvalue, used = kstest(data, params)
    record["kstest"] = {"statistic": statistic, "pvalue": pvalue, "n": used}
    ys = probe_values(data, params)
    record["Y2X"] = {"Y": nums(ys), "X": nums(y2x(ys, *params))}
    record["X2Y"] = {"X": PROBE_X, "Y": nums(x2y(PROBE_X, *params))}
    record["dist"] = []
    for mu, sigma in MOMENTS:
        rv, args, kwargs = dist(*params, mu=mu, sigma=sigma)
        ppf = rv.ppf(QUANTILES, *args, **kwargs)
        # The triple is the law of X2Y(x) for x ~ N(mu, sigma).
        expected = x2y(mu + math.sqrt(sigma) * special.ndtri(QUANTILES), *params)
        assert np.allclose(ppf, expected, rtol=1e-9, atol=1e-12), (name, z, mu, sigma)
        pdf_at = [y for y in ys if not math.isnan(y)]
        record["dist"].append({"mu": mu, "sigma": sigma, "rv": rv.name, "args": nums(args),
                               "loc": num(kwargs["loc"]), "scale": num(kwargs["scale"]),
                               "q": QUANTILES, "ppf": nums(ppf),
                               "x": nums(pdf_at), "pdf": nums(rv.pdf(pdf_at, *args, **kwargs)),
                               "cdf": nums(rv.cdf(pdf_at, *args, **kwargs))})
    return record


WORKED_EXAMPLES = [
    ([1, 2, 3, 4, 5, 7, 10, 20], ("su", 1.071796, -1.694742, 1.436869, 1.205137), 1.179869),
    ([1, 2, 3, 4, 5, 6, 7, 8, 9, 10], ("sb", 0.669533, 0.0, 9.654721, 0.672640), 0.398506),
    ([2, 6, 7, 9, 17, 28], ("sl", 1.548237, -3.453608, 0.0, -0.195045), 1.000212),
]


def check_worked_examples():
    """The published examples must come out of the formulas above, or nothing here is trusted."""
    for data, expected, D in WORKED_EXAMPLES:
        for tolerance in (0.001, 0.01):
            got = fit(data, 0.5, tolerance)
            assert got[0] == expected[0], (data, got)
            assert all(abs(a - b) < 1e-6 for a, b in zip(got[1:], expected[1:])), (data, got)
        assert abs(percentiles_and_D(data, 0.5)[1] - D) < 1e-6


def normalize_record(data):
    """A table of three columns of 150 rows, each replaced by its scores at its own z."""
    columns = {"with_nan": data["lognormal_with_nan_150"], "su": data["johnson_su_400"][:150],
               "beta": data["beta_400"][:150]}
    zs = {"with_nan": 0.5, "su": 0.43, "beta": 0.7}
    expected = {name: nums(y2x(values, *fit(values, zs[name], 0.01))) for name, values in columns.items()}
    return {"tolerance": 0.01, "columns": {name: nums(values) for name, values in columns.items()},
            "zs": zs, "expected": expected}


def main():
    check_worked_examples()
    data = samples()
    cases = [case_record(name, data[name], z, tolerance) for name, z, tolerance in CASES]
    families = {c["fit"]["type"] for c in cases if "fit" in c}
    assert families == {"su", "sb", "sl"}, families
    edges = {(c["sample"], c["tolerance"]): c.get("fit", {}).get("type") for c in cases}
    assert edges[("blocks_D_above_1", 0.0078125)] == "sl" and edges[("blocks_D_above_1", 0.0078)] == "su"
    assert edges[("blocks_D_below_1", 0.0078125)] == "sl" and edges[("blocks_D_below_1", 0.0078)] == "sb"
    outliers = next(c for c in cases if c["sample"] == "uniform_with_outliers_200")
    assert outliers["fit"]["type"] == "sb" and outliers["kstest"]["n"] < 200, outliers["kstest"]
    located = next(c for c in cases if c["sample"] == "blocks_D_above_1_with_location")
    assert "-inf" in located["Y2X"]["X"] and located["kstest"]["n"] == 1002
    payload = {"generator": "make_fixtures.py", "scipy": scipy.__version__, "numpy": np.__version__,
               "samples": {name: nums(values) for name, values in data.items()},
               "cases": cases, "normalize": normalize_record(data)}
    with open(os.path.join(HERE, "fits.json"), "w") as f:
        json.dump(payload, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
