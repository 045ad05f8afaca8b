#!/usr/bin/env bash
# Whole commands as a user runs them, timed side by side with the same work done by other
# programs: each case runs three times, the programs taking turns, and the medians and their
# ratios are printed as a Markdown table.
#
#   bench/whole_process.sh [--quick] [BUILD]   (BUILD defaults to build/release, built here)
#
# With VELURA_BASELINE=OTHER_BUILD every case also runs OTHER_BUILD's velura-cli (an older
# commit's Release build) as the peer "baseline", so a change is measured in the same run.
#
# Peers where installed: the tinyobjloader and assimp loaders of bench/ (Debian's
# libtinyobjloader-dev and libassimp-dev, for benchmarking only), Pillow through
# /usr/bin/python3, and ImageMagick's convert. A missing peer is left out of the table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=3
if [ "${1:-}" = "--quick" ]; then runs=1; shift; fi
build=${1:-$root/build/release}
if [ $# -eq 0 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELURA_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${VELURA_BENCH_JOBS:-6}" --target velura-cli velura_whole_process_files \
    $(cd "$build" && ninja -t targets all 2>/dev/null | grep -o '^velura_peer_[a-z]*' | sort -u) >/dev/null
fi
cli=$build/src/velura-cli
[ -x "$cli" ] || { echo "whole_process.sh: no $cli" >&2; exit 1; }

data=${VELURA_BENCH_DATA:-${TMPDIR:-/tmp}/velura_whole_process}
mkdir -p "$data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program's settings come from a home of its own, so a user's settings change nothing.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"

"$build/bench/velura_whole_process_files" "$data"
python=/usr/bin/python3
have_pillow=0; "$python" -c 'import PIL' 2>/dev/null && have_pillow=1
# A stand-in named convert may come first on the PATH: ImageMagick's own is asked for by name.
magick=$(command -v magick || true)
[ -n "$magick" ] || magick=/usr/bin/convert
have_magick=0; "$magick" -version 2>/dev/null | grep -q ImageMagick && have_magick=1
if [ $have_pillow = 1 ] && [ ! -f "$data/photo_2048_0.png" ]; then
  # Seven 2048 x 2048 RGBA images with smooth gradients, noise and a soft alpha, much as
  # painted layers are; the first is also the bake's source and convert's input.
  "$python" - "$data" <<'PY'
import sys
from PIL import Image, ImageChops, ImageFilter
folder = sys.argv[1]
for i in range(7):
    side = 2048
    grad = Image.linear_gradient("L").resize((side, side)).rotate(i * 40)
    noise = Image.effect_noise((side, side), 40 + 10 * i).filter(ImageFilter.GaussianBlur(1.5))
    r = ImageChops.add(grad, noise, 2)
    g = Image.radial_gradient("L").resize((side, side))
    b = ImageChops.multiply(grad.transpose(Image.Transpose.FLIP_LEFT_RIGHT), noise)
    a = Image.radial_gradient("L").resize((side, side)).point(lambda v: 255 - v // 2)
    Image.merge("RGBA", (r, g, b, a)).save(f"{folder}/photo_2048_{i}.png")
PY
fi

# ---- timing -------------------------------------------------------------------------------
now_ns() { date +%s%N; }
# Milliseconds of one run of the command; a failing command stops the script.
time_ms() {
  local start end
  start=$(now_ns)
  if ! "$@" >"$work/out.txt" 2>"$work/err.txt"; then
    echo "whole_process.sh: failed: $*" >&2
    cat "$work/err.txt" >&2
    exit 1
  fi
  end=$(now_ns)
  echo $(((end - start) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "| case | VELURA (ms) | peer | peer (ms) | ratio |"
echo "|---|---|---|---|---|"
# case NAME PEERNAME... -- VELURA COMMAND ... ; peers are given as functions peer_<name>.
run_case() {
  local name=$1; shift
  local peers=()
  while [ "$1" != "--" ]; do peers+=("$1"); shift; done
  shift
  local own=() i
  declare -A times=()
  own_command=("$@")
  if [ -n "${VELURA_BASELINE:-}" ]; then peers+=(baseline); fi
  for ((i = 0; i < runs; ++i)); do
    own+=("$(time_ms "$@")")
    for p in "${peers[@]}"; do times[$p]+="$(time_ms "peer_$p") "; done
  done
  local mine; mine=$(median "${own[@]}")
  if [ ${#peers[@]} -eq 0 ]; then
    echo "| $name | $mine | | | |"
  fi
  for p in "${peers[@]}"; do
    # shellcheck disable=SC2086
    local theirs; theirs=$(median ${times[$p]})
    echo "| $name | $mine | $p | $theirs | $(awk -v a="$theirs" -v b="$mine" 'BEGIN {printf "%.2fx", a / (b > 0 ? b : 1)}') |"
  done
}

# The same command on the baseline's velura-cli.
peer_baseline() { "$VELURA_BASELINE/src/velura-cli" "${own_command[@]:1}"; }

obj=$data/torus_1m.obj
dae=$data/torus_1m.dae
obj_peers=(); dae_peers=()
[ -x "$build/bench/velura_peer_tinyobj" ] && obj_peers+=(tinyobjloader)
[ -x "$build/bench/velura_peer_assimp" ] && obj_peers+=(assimp) && dae_peers+=(assimp)
peer_tinyobjloader() { "$build/bench/velura_peer_tinyobj" "$obj"; }
peer_assimp() { "$build/bench/velura_peer_assimp" "$model"; }
model=$obj
run_case "info, 1,000,000-triangle OBJ" "${obj_peers[@]}" -- "$cli" info "$obj"
model=$dae
run_case "info, 1,000,000-triangle COLLADA" "${dae_peers[@]}" -- "$cli" info "$dae"

if [ $have_pillow = 1 ]; then
  img=$data/photo_2048_0.png
  image_peers=(pillow); [ $have_magick = 1 ] && image_peers+=(imagemagick)

  peer_pillow() { "$python" -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' "$img" "$work/pillow.png"; }
  peer_imagemagick() { "$magick" "$img" "$work/magick.png"; }
  run_case "convert 2048 PNG to PNG" "${image_peers[@]}" -- "$cli" convert "$img" "$work/own.png"

  peer_pillow() {
    "$python" -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).resize((1024, 1024), Image.Resampling.LANCZOS).save(sys.argv[2])' "$img" "$work/pillow.png"
  }
  peer_imagemagick() { "$magick" "$img" -filter Lanczos -resize 1024x1024 "$work/magick.png"; }
  run_case "convert 2048 PNG to 1024 PNG, Lanczos3" "${image_peers[@]}" -- "$cli" convert "$img" "$work/own.png" --resize 1024x1024

  layers=(); for i in 0 1 2 3 4 5 6; do layers+=(--layer "$i=$data/photo_2048_$i.png"); done
  # The peers do the same work: read seven 2048 images, put them over one another, save one PNG.
  peer_pillow() {
    "$python" - "$data" "$work/pillow.png" <<'PY'
import sys
from PIL import Image
out = Image.new("RGBA", (2048, 2048), (255, 255, 255, 255))
for i in range(7):
    out.alpha_composite(Image.open(f"{sys.argv[1]}/photo_2048_{i}.png").convert("RGBA"))
out.save(sys.argv[2])
PY
  }
  peer_imagemagick() {
    "$magick" -size 2048x2048 xc:white "$data"/photo_2048_{0,1,2,3,4,5,6}.png -flatten "$work/magick.png"
  }
  run_case "texture, seven 2048 layers" "${image_peers[@]}" -- "$cli" texture "${layers[@]}" --size 2048 -o "$work/texture.png"

  bake=("$cli" bake "$data/torus_100k.obj" --side 0 --source "$img" --side 5 --source "$data/photo_2048_1.png"
        --size 2048 --depth 2048 --quiet)
  run_case "bake, 100,000 faces, 2048/2048, all threads" -- "${bake[@]}" -o "$work/bake.png"
  run_case "bake, 100,000 faces, 2048/2048, 1 thread" -- "${bake[@]}" --threads 1 -o "$work/bake1.png"
  # One side, one source: the bake a user starts from the window.
  one=("$cli" bake "$data/torus_100k.obj" --side 0 --source "$img" --size 2048 --depth 2048 --quiet)
  run_case "bake one side, 100,000 faces, 2048/2048, all threads" -- "${one[@]}" -o "$work/one.png"
  run_case "bake one side, 100,000 faces, 2048/2048, 1 thread" -- "${one[@]}" --threads 1 -o "$work/one1.png"
fi
