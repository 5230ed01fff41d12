#!/usr/bin/env bash
# Installs the Debian packages the build needs, or says exactly how to.
# Usage: scripts/deps.sh [gui] [tests] [oracles] [package] [tools]
set -euo pipefail

pkgs=(g++ cmake make libssl-dev)
for want in "$@"; do
  case "$want" in
    gui) pkgs+=(qt6-base-dev qt6-svg-dev fonts-dejavu-core) ;;
    # python3: the tuning driver's test (tests/tools/spsa_test.py).
    tests) pkgs+=(libgtest-dev clang clang-format libclang-rt-14-dev polyglot pgn-extract python3) ;;
    oracles) pkgs+=(stockfish glaurung gnuchess) ;;
    # cpack -G DEB: dpkg-shlibdeps finds the library packages, file finds the binaries.
    package) pkgs+=(dpkg-dev file) ;;
    # tools/wdl_fit.py: positions from the games' PGN, the fit and its plot.
    tools) pkgs+=(pgn-extract python3-numpy python3-matplotlib) ;;
  esac
done

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
