#!/usr/bin/python3
"""Times pandas.read_csv on the files of bench_csv_load, for comparison (run both in the same
minute, one after the other: the machine's load changes the figures).

    apt-get install python3-pandas   # only for this comparison
    build/bin/bench_csv_load --benchmark_filter=Numeric
    /usr/bin/python3 tools/bench-pandas-csv.py [FILE] [REPEATS]

FILE defaults to the numeric file bench_csv_load writes ($TVX_BENCH_DIR or the temporary folder,
tvx_bench_csv/numeric_1m_x10.csv). Prints each run and the median in milliseconds.
"""
import os
import statistics
import sys
import tempfile
import time

import pandas


def main():
    default_dir = os.environ.get("TVX_BENCH_DIR", os.path.join(tempfile.gettempdir(), "tvx_bench_csv"))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(default_dir, "numeric_1m_x10.csv")
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        frame = pandas.read_csv(path)
        times.append((time.perf_counter() - t) * 1000.0)
        print(f"pandas.read_csv: {times[-1]:.0f} ms ({frame.shape[0]} rows x {frame.shape[1]} columns)")
    print(f"median {statistics.median(times):.0f} ms over {repeats} runs")


if __name__ == "__main__":
    main()
