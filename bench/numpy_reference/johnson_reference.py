#!/usr/bin/python3
"""Times one evaluation of the Johnson objective of BM_JohnsonObjective/10000 with numpy/scipy.

Same data as bench/bench_johnson.cpp: 10,000 log-normal values exp(ndtri(u)) with u from
SplitMix64, sorted once. One evaluation fits the column at z = 0.43 with tolerance 0.01 (numpy
percentiles and the closed forms of the percentile fit), maps it to normal scores, drops NaN scores
and takes the Kolmogorov-Smirnov statistic against N(0, 1). Given the path of vorla_bench, it runs
the C++ benchmark right after, so that both figures and their ratio come from one run:

    /usr/bin/python3 bench/numpy_reference/johnson_reference.py build/bench/vorla_bench
"""

import json
import math
import subprocess
import sys
import timeit

import numpy as np
import scipy
from scipy import special, stats

N = 10000
Z = 0.43
TOLERANCE = 0.01
MASK64 = (1 << 64) - 1


def splitmix_uniforms(seed, n):
    state = seed
    out = np.empty(n)
    for i in range(n):
        state = (state + 0x9E3779B97F4A7C15) & MASK64
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        out[i] = ((z ^ (z >> 31)) >> 11) * 2.0 ** -53
    return out


def column(n):
    u = np.maximum(splitmix_uniforms(20240611, n), 2.0 ** -53)
    return np.sort(np.exp(special.ndtri(u)))


def fit_from_percentiles(ya, yb, yc, yd, z, tolerance):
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


def y2x(Y, type_, aX, bX, aY, bY):
    if type_ == "su":
        Yn = (Y - bY) / aY
        return aX * np.arcsinh(Yn) + bX
    if type_ == "sb":
        Yn = (Y - bY) / aY
        return aX * np.log(Yn / (1 - Yn)) + bX
    return aX * np.log(Y - bY) + bX


LEVELS = [100 * stats.norm.cdf(k * Z) for k in (-3, -1, 1, 3)]


def evaluation(y):
    """As the system evaluates the objective: one percentile call per level, scipy's kstest."""
    params = fit_from_percentiles(*(np.percentile(y, q) for q in LEVELS), Z, TOLERANCE)
    x = y2x(y, *params)
    return stats.kstest(x[~np.isnan(x)], "norm").statistic


def lean_evaluation(y, up, down):
    """What numpy needs at least on a sorted column: the four percentiles in one call, the
    transform, one ndtr pass and two reductions (valid while the scores come out sorted)."""
    params = fit_from_percentiles(*np.percentile(y, LEVELS), Z, TOLERANCE)
    x = y2x(y, *params)
    cdf = special.ndtr(x)
    return max((up - cdf).max(), (cdf - down).max())


def best_seconds(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=7)) / number


def main():
    y = column(N)
    up = np.arange(1, N + 1) / N
    down = np.arange(0, N) / N
    params = fit_from_percentiles(*(np.percentile(y, q) for q in LEVELS), Z, TOLERANCE)
    assert not np.isnan(y2x(y, *params)).any()
    d = evaluation(y)
    assert abs(lean_evaluation(y, up, down) - d) < 1e-15
    t_full = best_seconds(lambda: evaluation(y), 50)
    t_lean = best_seconds(lambda: lean_evaluation(y, up, down), 200)
    print(f"numpy {np.__version__}, scipy {scipy.__version__}, n = {N}, fit {params[0]}, D = {d:.17g}")
    print(f"numpy percentiles + transform + scipy.stats.kstest: {t_full * 1e6:9.1f} us")
    print(f"numpy lean (one percentile call, ndtr + max):      {t_lean * 1e6:9.1f} us")
    if len(sys.argv) > 1:
        out = subprocess.run([sys.argv[1], "--benchmark_filter=BM_JohnsonObjective/10000$",
                              "--benchmark_format=json", "--benchmark_repetitions=7",
                              "--benchmark_report_aggregates_only=true"],
                             check=True, capture_output=True, text=True).stdout
        runs = json.loads(out)["benchmarks"]
        median = next(b for b in runs if b.get("aggregate_name") == "median")
        t_cpp = median["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[median["time_unit"]]
        print(f"BM_JohnsonObjective/10000 (median):                {t_cpp * 1e6:9.1f} us, D = {median['D']:.17g}")
        print(f"ratio numpy+scipy / C++: {t_full / t_cpp:.1f}, numpy lean / C++: {t_lean / t_cpp:.1f}")


if __name__ == "__main__":
    main()
