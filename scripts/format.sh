#!/usr/bin/env bash
# Formats the C++ sources with the checked-in .clang-format, or with
# --check only reports the files that differ from it (exit status 1).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run -Werror "${files[@]}"
  echo "formatting: ${#files[@]} files as .clang-format gives them"
else
  clang-format -i "${files[@]}"
fi
