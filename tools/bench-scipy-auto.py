#!/usr/bin/python3
"""The 190 automatic analyses of bench/bench_auto_analysis.cpp done with scipy, for comparison.

Reads the CSV that the benchmark writes (run the benchmark first), chooses each pair's test by the
same table (types from the column names: c* continuous, b* binary, k* categorical; a continuous
column counts as normal when Shapiro-Wilk gives p > 0.05, decided before the timing as the
descriptives are in the benchmark) and times the tests alone: no figures, no texts, one thread.

Usage: /usr/bin/python3 tools/bench-scipy-auto.py [CSV]   (needs: apt-get install python3-scipy)
"""
import itertools
import os
import sys
import tempfile
import time
import warnings

import numpy as np
from scipy import stats

path = sys.argv[1] if len(sys.argv) > 1 else os.environ.get(
    "TVX_BENCH_AUTO_CSV", os.path.join(tempfile.gettempdir(), "torvenix_bench_auto.csv"))
with open(path) as f:
    header = f.readline().strip().split(",")
raw = np.genfromtxt(path, delimiter=",", skip_header=1, dtype=str)
cols = {}
for j, name in enumerate(header):
    cols[name] = raw[:, j] if name.startswith("k") else raw[:, j].astype(float)
kind = {n: {"c": "continuous", "b": "binary", "k": "categorical"}[n[0]] for n in header}
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    normal = {n: stats.shapiro(cols[n]).pvalue > 0.05 for n in header if kind[n] == "continuous"}


def run(a, b):
    ka, kb = kind[a], kind[b]
    if ka != "continuous" and kb != "continuous":
        x, y = cols[a], cols[b]
        _, xi = np.unique(x, return_inverse=True)
        _, yi = np.unique(y, return_inverse=True)
        table = np.zeros((xi.max() + 1, yi.max() + 1))
        np.add.at(table, (xi, yi), 1)
        return stats.chi2_contingency(table).pvalue
    if ka == "continuous" and kb == "continuous":
        if normal[a] and normal[b]:
            return stats.pearsonr(cols[a], cols[b]).pvalue
        return stats.spearmanr(cols[a], cols[b]).pvalue
    g, v = (a, b) if ka != "continuous" else (b, a)
    groups = [cols[v][cols[g] == level] for level in np.unique(cols[g])]
    if kind[g] == "binary":
        if normal[v]:
            return stats.ttest_ind(groups[0], groups[1], equal_var=False).pvalue
        return stats.mannwhitneyu(groups[0], groups[1], method="asymptotic").pvalue
    if normal[v]:
        return stats.f_oneway(*groups).pvalue
    return stats.kruskal(*groups).pvalue


pairs = list(itertools.combinations(header, 2))
start = time.perf_counter()
ps = [run(a, b) for a, b in pairs]
elapsed = time.perf_counter() - start
print(f"{len(pairs)} analyses in {elapsed * 1000:.0f} ms (scipy {__import__('scipy').__version__}, one thread)")
