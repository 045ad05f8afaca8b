#!/usr/bin/env bash
# scripts/screenshots makes both README pictures afresh; they show a baked model and a baked
# texture, have the size of the pictures the README shows, and the README shows those.
set -euo pipefail
root=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$root/scripts/screenshots" "$out" >/dev/null
for name in window.png texture.png; do
  grep -q "docs/images/$name" "$root/README.md" || { echo "the README does not show $name"; exit 1; }
done
/usr/bin/python3 - "$out" "$root/docs/images" <<'PY'
import sys
from PIL import Image
made, shown = sys.argv[1], sys.argv[2]
for name in ('window.png', 'texture.png'):
    new, old = Image.open(f'{made}/{name}'), Image.open(f'{shown}/{name}')
    if new.size != old.size:
        sys.exit(f'{name}: made {new.size}, the README shows {old.size}: run scripts/screenshots')
window = Image.open(f'{made}/window.png').convert('RGB')
texture = Image.open(f'{made}/texture.png').convert('RGB')
# The bake's colours: the front's orange and the back's blue on the texture, and the
# preview (the left part of the window) showing the model in colour, not a blank view.
def coloured(image, box, test):
    return sum(1 for p in image.crop(box).getdata() if test(p))
orange = coloured(texture, (0, 0) + texture.size, lambda p: p[0] > 180 and p[2] < 120)
blue = coloured(texture, (0, 0) + texture.size, lambda p: p[2] > 150 and p[0] < 120)
if orange < 1000 or blue < 1000:
    sys.exit(f'texture.png holds {orange} orange and {blue} blue pixels: the bake is missing')
w, h = window.size
preview = coloured(window, (0, 0, w * 3 // 10, h), lambda p: max(p) - min(p) > 60)
if preview < 1000:
    sys.exit(f'window.png shows {preview} coloured pixels in its preview: no baked model')
PY
