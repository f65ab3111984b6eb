#!/usr/bin/python3
"""Times KOVRA.dist on the default database written with numpy/scipy, next to BM_KovraDist.

The same computation as the C++ model from cold caches, in the way numpy and scipy offer it:
  - the model-variable table: each expression of kovra.inputs evaluated over its column;
  - per variable, z calibrated by scipy.optimize.minimize(method="L-BFGS-B") from 0.43 within
    [0.01, 1.0] with its default numeric gradient, minimising the Kolmogorov-Smirnov statistic
    (scipy.stats.kstest against N(0, 1)) of the normal scores of the Slifker-Shapiro percentile
    fit (np.percentile), missing values left out; division by zero and invalid operations ignored;
  - the statistic and p-value at the optimum, the fit at the optimum, the normal scores;
  - the correlation of the complete rows by a numpy bootstrap of 1000 resamples (np.corrcoef of
    rows drawn with replacement, averaged).
It prints the best of several runs and, given the path of vorla_bench, runs BM_KovraDist right
after with all cores and with two (taskset -c 0,1), so that the figures and ratios come from one
run:

    /usr/bin/python3 bench/numpy_reference/kovra_reference.py build/bench/vorla_bench
"""

import json
import math
import os
import subprocess
import sys
import time

import numpy as np
import scipy
from scipy import optimize, stats

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DATABASE = os.path.join(ROOT, "data", "default-database.json")
Z0 = 0.43
BOUNDS = [(0.01, 1.0)]
BOOTSTRAPS = 1000


def load():
    with open(DATABASE, encoding="utf-8") as f:
        db = json.load(f)["database"]
    keys = list(db["inputs"])
    data = np.array([[np.nan if v is None else v for v in row] for row in db["data"]], dtype=float)
    columns = {k: data[:, j] for j, k in enumerate(keys)}
    kovra = db["kovra"]
    return keys, columns, kovra["inputs"], kovra.get("tolerance", 0.01)


def model_table(columns, expressions):
    namespace = {"log": np.log, "exp": np.exp, "sqrt": np.sqrt}
    return {e: np.asarray(eval(e.replace("^", "**"), namespace, dict(columns)), dtype=float) for e in expressions}


def fit(y, z, tolerance):
    """Slifker-Shapiro percentile fit; y without NaN."""
    levels = [100 * stats.norm.cdf(k * z) for k in (-3, -1, 1, 3)]
    ya, yb, yc, yd = (np.percentile(y, q) for q in levels)
    m, n, p = yd - yc, yb - ya, yc - yb
    if not (m > 0 and n > 0 and p > 0):
        raise AssertionError("m, n, and p must be positive")
    D = m * n / p ** 2
    if D - 1 > tolerance:
        aX = 2 * z / math.acosh(0.5 * (m / p + n / p))
        bX = aX * math.asinh((n / p - m / p) / (2 * math.sqrt(D - 1)))
        aY = 2 * p * math.sqrt(D - 1) / ((m / p + n / p - 2) * math.sqrt(m / p + n / p + 2))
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
    aX = 2 * z / math.log(m / p)
    bX = aX * math.log((m / p - 1) / (p * math.sqrt(m / p)))
    bY = (yc + yb) / 2 - 0.5 * p * (m / p + 1) / (m / p - 1)
    return "sl", aX, bX, 0.0, bY


def y2x(Y, type_, aX, bX, aY, bY):
    if type_ == "su":
        Yn = (Y - bY) / aY
        return aX * np.arcsinh(Yn) + bX
    if type_ == "sb":
        Yn = (Y - bY) / aY
        return aX * np.log(Yn / (1 - Yn)) + bX
    return aX * np.log(Y - bY) + bX


def kstest(z, y, tolerance):
    try:
        x = y2x(y, *fit(y, z[0], tolerance))
        return stats.kstest(x[~np.isnan(x)], "norm")
    except (AssertionError, ValueError):
        return None


def objective(z, y, tolerance):
    result = kstest(z, y, tolerance)
    return 1.0 if result is None else result.statistic


def corr_bootstrap(X, bootstraps, rng):
    n = X.shape[0]
    total = np.zeros((X.shape[1], X.shape[1]))
    for _ in range(bootstraps):
        total += np.corrcoef(X[rng.integers(0, n, n)], rowvar=False)
    return total / bootstraps


def dist(columns, expressions, tolerance):
    with np.errstate(divide="ignore", invalid="ignore"):
        table = model_table(columns, expressions)
        zs, stats_, scores = {}, {}, []
        for label, values in table.items():
            y = values[~np.isnan(values)]
            assert objective([Z0], y, tolerance) < 1
            result = optimize.minimize(objective, [Z0], args=(y, tolerance), method="L-BFGS-B", bounds=BOUNDS)
            test = kstest(result.x, y, tolerance)
            zs[label], stats_[label] = result.x[0], (test.statistic, test.pvalue)
            scores.append(y2x(values, *fit(y, result.x[0], tolerance)))
        X = np.column_stack(scores)
        complete = X[~np.isnan(X).any(axis=1)]
        C = corr_bootstrap(complete, BOOTSTRAPS, np.random.default_rng(0))
    return zs, stats_, C, complete.shape[0]


def cpp_seconds(bench, cores=None):
    command = [bench, "--benchmark_filter=BM_KovraDist", "--benchmark_format=json", "--benchmark_repetitions=5",
               "--benchmark_report_aggregates_only=true"]
    if cores:
        command = ["taskset", "-c", cores] + command
    runs = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)["benchmarks"]
    median = next(b for b in runs if b.get("aggregate_name") == "median")
    return median["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[median["time_unit"]]


def main():
    keys, columns, expressions, tolerance = load()
    times = []
    for _ in range(3):
        start = time.perf_counter()
        zs, stats_, C, complete = dist(columns, expressions, tolerance)
        times.append(time.perf_counter() - start)
    t_numpy = min(times)
    print(f"numpy {np.__version__}, scipy {scipy.__version__}, {len(next(iter(columns.values())))} rows, "
          f"{complete} complete, {os.cpu_count()} cores")
    for label in zs:
        print(f"  {label:10s} z = {zs[label]:.4f}  statistic = {stats_[label][0]:.4f}  p = {stats_[label][1]:.4f}")
    print(f"numpy/scipy dist (best of 3):            {t_numpy * 1e3:8.1f} ms")
    if len(sys.argv) > 1:
        t_all = cpp_seconds(sys.argv[1])
        t_two = cpp_seconds(sys.argv[1], "0,1")
        print(f"BM_KovraDist/default, all cores (median): {t_all * 1e3:8.1f} ms   ratio {t_numpy / t_all:.1f}")
        print(f"BM_KovraDist/default, taskset 0,1:        {t_two * 1e3:8.1f} ms   ratio {t_numpy / t_two:.1f}")


if __name__ == "__main__":
    main()
