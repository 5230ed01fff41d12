#!/usr/bin/env bash
# Builds the Debian package: the Release build in build/package, then
# cpack -G DEB, and prints the path of the .deb.
# Usage: scripts/package.sh [console]
#   without an argument: the full build, package quorvex (console, UCI, window)
#   console: the console build in build/package-console, package quorvex-console
#            (no window, no Qt)
#   JOBS=n: build with n jobs (default: all processors)
# Install the result with: apt-get install ./PATH.deb   (or dpkg -i PATH.deb)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "console" ]; then
  scripts/deps.sh package
  dir=build/package-console gui=OFF
else
  scripts/deps.sh gui package
  dir=build/package gui=ON
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_GUI=$gui -DQUORVEX_TESTS=OFF > /dev/null
cmake --build "$dir" -j"${JOBS:-$(nproc)}" > "$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log"; exit 1; }
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB > cpack.log 2>&1) || { cat "$dir/cpack.log"; exit 1; }
deb=$(ls "$dir"/*.deb)
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
