#!/usr/bin/env bash
# cmake --install into a temporary prefix: both programs, the desktop entry, the icon and the
# MIME types land where the desktop looks for them, and the installed programs start (the
# window offscreen, with a settings folder of its own).
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/velura bin/velura-cli bin/libvelura_qtgui.so share/applications/velura.desktop \
         share/icons/hicolor/scalable/apps/velura.svg share/mime/packages/velura-models.xml; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
desktop="$prefix/share/applications/velura.desktop"
grep -qx 'Exec=velura %f' "$desktop" || { echo "the desktop entry does not start velura"; exit 1; }
grep -qx 'Icon=velura' "$desktop" || { echo "the desktop entry names no icon"; exit 1; }
grep -qx 'MimeType=model/obj;model/vnd.collada+xml;' "$desktop" || { echo "the desktop entry opens no models"; exit 1; }
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
# The MIME database built under the prefix knows both extensions.
if [ -e "$prefix/share/mime/globs2" ]; then
  grep -q ':model/obj:\*\.obj$' "$prefix/share/mime/globs2" || { echo ".obj is not associated"; exit 1; }
  grep -q ':model/vnd.collada+xml:\*\.dae$' "$prefix/share/mime/globs2" || { echo ".dae is not associated"; exit 1; }
fi
/usr/bin/python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
  "$prefix/share/icons/hicolor/scalable/apps/velura.svg"

# The installed version, as the About dialog shows it.
shown=$("$prefix/bin/velura" --version)
case "$shown" in
  "velura $version"*) ;;
  *) echo "velura --version says '$shown', not version $version"; exit 1 ;;
esac

export XDG_DATA_HOME="$prefix/data"
"$prefix/bin/velura-cli" info >/dev/null

# The window starts and keeps running until it is ended.
QT_QPA_PLATFORM=offscreen "$prefix/bin/velura" &
pid=$!
sleep 4
kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; echo "the installed program ended on its own"; exit 1; }
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
echo "installed and started from $prefix"
