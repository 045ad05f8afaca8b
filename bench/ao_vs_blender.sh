#!/usr/bin/env bash
# The ambient-occlusion bake of a 100,000-face UV-mapped torus against Blender's Cycles AO
# bake of the same OBJ, at texture 512 and 2048 with 75 samples a texel, in one run: each
# repeat runs the three measurements one after the other, and the medians are printed last.
# Needs Debian's blender package (bench/install_blender.sh installs it); the tests never use
# it. Usage: [SIZES="512 2048"] [REPEAT=3] bench/ao_vs_blender.sh [BUILD_DIR]
# (BUILD_DIR defaults to build/release, as scripts/bench leaves it, with velura-cli built).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
sizes=${SIZES:-512 2048}
repeat=${REPEAT:-3}
cli="$build/src/velura-cli"
bench="$build/bench/velura_bench"
command -v blender >/dev/null || { echo "blender is not installed (bench/install_blender.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/home"
python3 "$root/bench/make_torus_obj.py" "$work/torus.obj"

now() { date +%s.%N; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
for size in $sizes; do
    : >"$work/cli" && : >"$work/bake" && : >"$work/blender"
    for ((r = 1; r <= repeat; ++r)); do
        # velura: the whole command (reading the OBJ, baking, writing the PNG), SelfShadow 0,
        # AOValue 100, AOParticle 25 = 75 samples, the default depth map (1024).
        t0=$(now)
        "$cli" shadow "$work/torus.obj" --set Shading/SelfShadow=0 --set AmbientOcclusions/Value=100 \
            --set AmbientOcclusions/Particle=25 --seed 1 --size "$size" --quiet -o "$work/velura-$size-$r.png" >/dev/null
        t1=$(now)
        cli_s=$(echo "$t1 - $t0" | bc -l)
        # velura: the bake alone, in process, on the same torus (BM_ShadowAmbientOcclusion).
        bake_ms=$("$bench" --benchmark_filter="BM_ShadowAmbientOcclusion/$size/0/" --benchmark_format=csv 2>/dev/null |
            awk -F, '/BM_ShadowAmbientOcclusion/ {print $3}')
        bake_s=$(echo "$bake_ms / 1000" | bc -l)
        blender_line=$(blender -b --factory-startup --python "$root/bench/blender_ao_bake.py" -- \
            "$work/torus.obj" "$size" 75 "$work/blender-$size.png" 2>&1 | grep BLENDER_AO_BAKE)
        blender_s=${blender_line##*seconds=}
        echo "$cli_s" >>"$work/cli" && echo "$bake_s" >>"$work/bake" && echo "$blender_s" >>"$work/blender"
        printf 'size %4d run %d: Blender %.3f s, velura bake %.3f s (%.1fx), velura-cli shadow %.3f s (%.1fx)\n' \
            "$size" "$r" "$blender_s" "$bake_s" "$(echo "$blender_s / $bake_s" | bc -l)" "$cli_s" \
            "$(echo "$blender_s / $cli_s" | bc -l)"
    done
    blender_m=$(median <"$work/blender") bake_m=$(median <"$work/bake") cli_m=$(median <"$work/cli")
    printf 'size %4d medians of %d: Blender Cycles AO bake %.3f s (bake call only); velura bake %.3f s: %.1fx; velura-cli shadow %.3f s (whole command, reading the OBJ and writing the PNG): %.1fx\n' \
        "$size" "$repeat" "$blender_m" "$bake_m" "$(echo "$blender_m / $bake_m" | bc -l)" "$cli_m" \
        "$(echo "$blender_m / $cli_m" | bc -l)"
done
