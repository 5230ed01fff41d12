#!/usr/bin/env bash
# scripts/run.sh shows the build's progress on standard error and leaves
# standard output to the program. A stand-in cmake (first on PATH) plays a
# build that compiles and links, then writes a stand-in program that echoes
# its arguments; it refuses to touch any directory outside this test's own.
# Usage: RunScriptTest.sh SOURCE_DIR
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"
cat > "$tmp/bin/cmake" <<STUB
#!/usr/bin/env bash
set -eu
dir=
while [ \$# -gt 0 ]; do
  case \$1 in
    -B|--build) dir=\$2; shift ;;
  esac
  shift
done
case \$dir in
  "$tmp"/*) ;;
  *) echo "stand-in cmake: refusing \$dir" >&2; exit 1 ;;
esac
mkdir -p "\$dir"
if [ -f "\$dir/CMakeCache.txt" ]; then
  echo "[ 50%] Building CXX object app/Main.cpp.o"
  echo "[100%] Linking CXX executable chess"
  echo "[100%] Built target chess"
  printf '#!/bin/sh\necho "the program: \$*"\n' > "\$dir/chess"
  chmod +x "\$dir/chess"
else
  echo "-- Configuring done"
  touch "\$dir/CMakeCache.txt"
fi
STUB
chmod +x "$tmp/bin/cmake"

fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$tmp/out"; echo "--- stderr"; cat "$tmp/err"; exit 1; }
for run in first again; do
  PATH="$tmp/bin:$PATH" QUORVEX_RUN_DIR="$tmp/build" "$src/scripts/run.sh" uci one > "$tmp/out" 2> "$tmp/err" ||
    fail "$run run: scripts/run.sh failed"
  [ "$(cat "$tmp/out")" = "the program: uci one" ] || fail "$run run: standard output is not the program's alone"
  grep -q "Building CXX object app/Main.cpp.o" "$tmp/err" || fail "$run run: no compile shown"
  grep -q "Linking CXX executable chess" "$tmp/err" || fail "$run run: no link shown"
  ! grep -q "Built target" "$tmp/err" || fail "$run run: a line of no work shown"
done
grep -q "for the first time" "$tmp/err" && fail "the second run says it is the first"
echo "scripts/run.sh: progress on standard error, the program's output alone on standard output"
