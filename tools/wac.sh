#!/usr/bin/env bash
# Runs a test suite through the console's "testsuite" command and prints the
# solved count. Takes minutes: 300 positions at 1000 ms each by default.
# Usage: tools/wac.sh [suite.epd] [ms per position] [chess binary]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
suite=${1:-$here/../shared/testsuites/wac.epd}
ms=${2:-1000}
bin=${3:-$here/build/run-console/chess}
if [ ! -x "$bin" ]; then
  cmake -S "$here" -B "$here/build/run-console" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_GUI=OFF -DQUORVEX_TESTS=OFF > /dev/null
  cmake --build "$here/build/run-console" -j"$(nproc)" --target chess > /dev/null
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf 'testsuite %s %s\nquit\n' "$suite" "$ms" | "$bin" > "$out"
# Result rows: "%3d : %6s %6d %d %03d/%03d %s : %s"
rows=$(grep -E '^ *[0-9]+ : ' "$out" || true)
if [ -z "$rows" ]; then
  echo "no result rows; console output:" >&2
  tail -n 20 "$out" >&2
  exit 1
fi
grep -E '^ *[0-9]+ : .* 0 [0-9]{3}/[0-9]{3} ' "$out" | sed 's/^/unsolved: /' || true
last=$(echo "$rows" | tail -n 1 | grep -oE '[0-9]{3}/[0-9]{3}' | head -n 1)
echo "Solved: ${last%/*} of ${last#*/} at $ms ms per position"
