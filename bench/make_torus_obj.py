#!/usr/bin/env python3
"""Writes the 100,000-face UV-mapped torus of shadow_bench.cpp as an OBJ file, for the
ambient-occlusion comparison (ao_vs_blender.sh). Usage: make_torus_obj.py OUT.obj"""
import math
import sys

RINGS, SEGMENTS = 250, 200


def main(path):
    with open(path, "w") as out:
        out.write("o Torus\n")
        for r in range(RINGS + 1):
            for s in range(SEGMENTS + 1):
                u = 2 * math.pi * r / RINGS
                v = 2 * math.pi * s / SEGMENTS
                x = (0.7 + 0.3 * math.cos(v)) * math.cos(u)
                y = (0.7 + 0.3 * math.cos(v)) * math.sin(u)
                z = 0.3 * math.sin(v)
                out.write(f"v {x:.9f} {y:.9f} {z:.9f}\n")
        for r in range(RINGS + 1):
            for s in range(SEGMENTS + 1):
                out.write(f"vt {r / RINGS:.9f} {s / SEGMENTS:.9f}\n")

        def index(r, s):
            return r * (SEGMENTS + 1) + s + 1

        for r in range(RINGS):
            for s in range(SEGMENTS):
                for tri in (((r, s), (r + 1, s), (r, s + 1)), ((r + 1, s + 1), (r, s + 1), (r + 1, s))):
                    out.write("f " + " ".join(f"{index(*c)}/{index(*c)}" for c in tri) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
