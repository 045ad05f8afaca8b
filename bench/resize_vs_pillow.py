#!/usr/bin/python3
"""Lanczos3 resizing against Pillow's LANCZOS on the same RGBA sizes, measured in one run.

Times Pillow in-process with timeit (Debian's python3-pil, hence /usr/bin/python3), runs the
imaging benchmarks of velura_bench with JSON output, and prints the times and the ratios.

    /usr/bin/python3 bench/resize_vs_pillow.py [path/to/velura_bench]
"""

import json
import os
import statistics
import subprocess
import sys
import timeit

from PIL import Image

CASES = [  # (benchmark name, source side, destination side)
    ("BM_Lanczos3_2048_to_512", 2048, 512),
    ("BM_Lanczos3_512_to_2048", 512, 2048),
]
OTHERS = ["BM_Box_2048_to_256", "BM_Fast_2048_to_512", "BM_Fast_512_to_2048", "BM_DrawLayer_2048", "BM_EdgePadding_2048"]
REPETITIONS = 5
TARGET_RATIO = 3.0
TARGET_MS = 50.0


def pillow_ms(src_side, dst_side):
    image = Image.frombytes("RGBA", (src_side, src_side), os.urandom(src_side * src_side * 4))
    resample = getattr(Image, "Resampling", Image).LANCZOS
    image.resize((dst_side, dst_side), resample)  # warm up
    runs = timeit.repeat(lambda: image.resize((dst_side, dst_side), resample), repeat=REPETITIONS, number=3)
    return statistics.median(runs) / 3 * 1000


def velura_ms(bench):
    names = [name for name, _, _ in CASES] + OTHERS
    out = subprocess.run(
        [bench, "--benchmark_filter=^(" + "|".join(names) + ")/", "--benchmark_format=json",
         "--benchmark_repetitions=%d" % REPETITIONS, "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            times[b["run_name"].split("/")[0]] = b["real_time"] * scale
    return times


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "release", "bench", "velura_bench")
    pillow = {name: pillow_ms(s, d) for name, s, d in CASES}
    ours = velura_ms(bench)
    ok = True
    print("%-26s %10s %10s %8s" % ("Lanczos3 RGBA", "Pillow ms", "velura ms", "ratio"))
    for name, s, d in CASES:
        ratio = pillow[name] / ours[name]
        ok &= ratio >= TARGET_RATIO and ours[name] < TARGET_MS
        print("%-26s %10.2f %10.2f %7.1fx" % ("%d -> %d" % (s, d), pillow[name], ours[name], ratio))
    print()
    print("%-26s %10s" % ("other 2048 operations", "velura ms"))
    for name in OTHERS:
        if name in ours:
            ok &= ours[name] < TARGET_MS
            print("%-26s %10.2f" % (name[3:], ours[name]))
    print()
    print("targets (>= %.0fx Pillow, every operation < %.0f ms): %s" % (TARGET_RATIO, TARGET_MS, "met" if ok else "NOT met"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
