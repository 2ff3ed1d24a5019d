#!/usr/bin/env bash
# Checks each rendered icon file by its content, not its name: the format
# and pixel size that image tools read from it.
#   check_icons.sh <build>/icons
set -uo pipefail
dir=$1
failures=0
expect() {  # expect <file> <what a tool reports> <what it must report>
  if [ "$2" = "$3" ]; then
    echo "ok: $1: $2"
  else
    echo "FAIL: $1: expected [$3], found [$2]"
    failures=$((failures + 1))
  fi
}
png() { identify -format '%m %wx%h' "$1" 2>&1; }
# Sizes in a container file, sorted, as "WxH ..." (icns2png -l prints
# "'type' WxH ..." per element, icotool -l "--width=W --height=H").
icns_sizes() { icns2png -l "$1" 2>&1 | sed -n "s/^ *'[^']*' \([0-9]*x[0-9]*\) .*/\1/p" | sort -n | uniq | xargs; }
ico_sizes() {
  icotool -l "$1" 2>&1 | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | sort -n | xargs
}

expect icon.png "$(png "$dir/icon.png")" "PNG 32x32"
for size in 128 256 512; do
  expect "icon-$size.png" "$(png "$dir/icon-$size.png")" "PNG ${size}x${size}"
done
expect icon.icns "$(file -b "$dir/icon.icns" | cut -d, -f1)" "Mac OS X icon"
expect "icon.icns sizes" "$(icns_sizes "$dir/icon.icns")" "16x16 32x32 48x48 128x128 256x256 512x512"
expect icon.ico "$(file -b "$dir/icon.ico" | cut -d' ' -f1-4)" "MS Windows icon resource"
expect "icon.ico sizes" "$(ico_sizes "$dir/icon.ico")" "16x16 24x24 32x32 48x48 64x64 256x256"
for size in 16 24 32 48 64 128 256 512; do
  expect "hicolor ${size}" "$(png "$dir/hicolor/${size}x${size}/kestrelwood.png")" "PNG ${size}x${size}"
done
[ "$failures" -eq 0 ]
