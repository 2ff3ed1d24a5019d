#!/usr/bin/env bash
# Makes the Debian package with cpack into a scratch folder and runs lintian
# on it: any error fails; warnings and notes are shown, not fatal.
#   lint_package.sh <build dir> <scratch dir>
set -euo pipefail
build=$1
scratch=$2
rm -rf "$scratch"
(cd "$build" && cpack -G DEB -B "$scratch" >"$scratch.cpack.log" 2>&1) || { cat "$scratch.cpack.log"; exit 1; }
deb=$(echo "$scratch"/kestrelwood_*_amd64.deb)
dpkg-deb --field "$deb" Package Version Architecture Depends
lintian --fail-on error --display-info "$deb"
