#!/usr/bin/python3
"""Times bench_csv_load's numeric or mixed file against R's data.table::fread, both pinned to the same
cores, for comparison on 2, 4 and 8 cores (or the counts given).

    apt-get install r-cran-data.table   # only for this comparison
    JOBS=4 scripts/build bench_csv_load
    /usr/bin/python3 tools/bench-fread-csv.py [--file numeric|mixed] [--rounds N] [--first-cpu C]
        [--bench PROGRAM ...] [CORES ...]

Each round runs, for each core count k, bench_csv_load (five reads of the file, FileLoader::load
and parse_dataframe) and then fread with k threads (one read to warm up, then five), both under
`taskset -c C..C+k-1`. A round's ratio is our mean read time over fread's; the medians over the
rounds are printed last, with the load average before and after (the machine's load moves both
figures, so the two run in turn, round after round). With --bench given more than once (say a
build before a change and one after), each program runs in every round, before fread. The file
is the one bench_csv_load writes ($TVX_BENCH_DIR or the temporary folder,
tvx_bench_csv/numeric_1m_x10.csv, or mixed_1m_x10.csv with --file mixed: numbers with empty cells,
texts, quoted fields, dates).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

FREAD = """
suppressMessages(library(data.table))
setDTthreads({threads})
f <- '{path}'
invisible(fread(f))
t <- sapply(1:{reads}, function(i) {{
  s <- Sys.time(); d <- fread(f); as.numeric(Sys.time() - s, units = 'secs')
}})
cat(mean(t) * 1000, '\\n')
"""


def cpus(first, k):
    return f"{first}-{first + k - 1}" if k > 1 else str(first)


FILES = {"numeric": ("Numeric", "numeric_1m_x10.csv"), "mixed": ("Mixed", "mixed_1m_x10.csv")}


def ours_ms(bench, cores, name):
    out = subprocess.run(["taskset", "-c", cores, bench, f"--benchmark_filter={name}", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    run = json.loads(out)["benchmarks"][0]
    scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[run["time_unit"]]
    return run["real_time"] * scale


def fread_ms(path, cores, threads, reads=5):
    script = FREAD.format(threads=threads, path=path, reads=reads)
    out = subprocess.run(["taskset", "-c", cores, "Rscript", "-e", script], check=True, capture_output=True,
                         text=True).stdout
    return float(out.split()[-1])


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cores", nargs="*", type=int, default=[2, 4, 8])
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--first-cpu", type=int, default=0)
    ap.add_argument("--bench", action="append")
    ap.add_argument("--file", choices=sorted(FILES), default="numeric")
    args = ap.parse_args()
    benches = args.bench or [os.path.join(ROOT, "build", "bin", "bench_csv_load")]
    bench_dir = os.environ.get("TVX_BENCH_DIR", os.path.join(tempfile.gettempdir(), "tvx_bench_csv"))
    name, file = FILES[args.file]
    path = os.path.join(bench_dir, file)
    if not os.path.exists(path):
        ours_ms(benches[0], cpus(args.first_cpu, 1), name)  # writes the file
    print(f"load average before: {load()}")
    ours = {(b, k): [] for b in benches for k in args.cores}
    theirs = {k: [] for k in args.cores}
    for r in range(args.rounds):
        for k in args.cores:
            c = cpus(args.first_cpu, k)
            for b in benches:
                ours[b, k].append(ours_ms(b, c, name))
            theirs[k].append(fread_ms(path, c, k))
            shown = ", ".join(f"{b}: {ours[b, k][-1]:.0f} ms" for b in benches)
            print(f"round {r + 1}, {k} cores ({c}): {shown}, fread {theirs[k][-1]:.0f} ms")
            sys.stdout.flush()
    print(f"load average after: {load()}")
    print("program  cores  ours (median ms)  fread (median ms)  ratio (median of the rounds)")
    for b in benches:
        for k in args.cores:
            ratio = statistics.median(o / t for o, t in zip(ours[b, k], theirs[k]))
            print(f"{b}  {k:5d}  {statistics.median(ours[b, k]):16.0f}  {statistics.median(theirs[k]):17.0f}  "
                  f"{ratio:.2f}")


if __name__ == "__main__":
    main()
