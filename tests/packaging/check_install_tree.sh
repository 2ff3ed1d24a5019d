#!/usr/bin/env bash
# Installs the build into a fresh prefix with `cmake --install` and checks
# what a desktop finds there: both programs, the desktop entry whose Exec and
# Icon resolve to installed files, the icons at every size under the
# application id, the metadata, the manual pages (read by man without a
# warning) and the user units with the socket enabled.
#   check_install_tree.sh <build dir> <scratch dir>
set -uo pipefail
build=$1
prefix=$2/usr
rm -rf "$2"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

failures=0
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

app=com.kestrelwood.app
check "kestrelwood is an installed program" test -x "$prefix/bin/kestrelwood"
check "kestrelwood-review runs from its installed path" \
  bash -c '[ "$("$0" --version)" = "kestrelwood-review 0.1.0" ]' "$prefix/bin/kestrelwood-review"

entry=$prefix/share/applications/$app.desktop
check "the desktop entry starts the installed program" \
  bash -c 'grep -qx "Exec=kestrelwood" "$0" && test -x "$1/bin/kestrelwood"' "$entry" "$prefix"
check "the desktop entry names the icon by the application id" grep -qx "Icon=$app" "$entry"
for size in 16 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app.png
  check "hicolor ${size}x${size} icon" bash -c '[ "$(identify -format "%wx%h" "$0")" = "$1" ]' "$icon" "${size}x${size}"
done
check "scalable icon" bash -c 'file -b "$0" | grep -q "SVG"' "$prefix/share/icons/hicolor/scalable/apps/$app.svg"
check "AppStream metadata" test -f "$prefix/share/metainfo/$app.metainfo.xml"

for page in kestrelwood kestrelwood-review; do
  manual=$prefix/share/man/man1/$page.1.gz
  check "manual page $page(1) renders without warnings" \
    bash -c 'out=$(MANWIDTH=80 man --warnings -l "$0" 2>&1 >/dev/null); [ -z "$out" ] || { echo "$out"; false; }' "$manual"
done

units=$prefix/lib/systemd/user
check "service unit starts the installed binary" grep -qx "ExecStart=/usr/bin/kestrelwood-review" "$units/kestrelwood-review.service"
check "socket unit listens on 127.0.0.1:3030" grep -qx "ListenStream=127.0.0.1:3030" "$units/kestrelwood-review.socket"
check "socket enabled for every user" \
  bash -c '[ "$(readlink "$0")" = ../kestrelwood-review.socket ] && test -f "$0"' "$units/sockets.target.wants/kestrelwood-review.socket"

[ "$failures" -eq 0 ]
