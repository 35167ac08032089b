#!/usr/bin/env bash
# Checks that every tracked C and C++ source is formatted as .clang-format
# says; lists the files that are not and fails. With --fix, formats them.
# Usage: tools/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run -Werror)
[ "${1:-}" = "--fix" ] && mode=(-i)
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.c' '*.h' '*.cc')
else
  mapfile -t files < <(find include module server tests bench fuzz examples \
                         -name '*.c' -o -name '*.h' -o -name '*.cc' | sort)
fi
unformatted=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue  # deleted but not yet committed
  clang-format "${mode[@]}" "$f" > /dev/null 2>&1 || unformatted+=("$f")
done
if [ ${#unformatted[@]} -ne 0 ]; then
  echo "Not formatted as .clang-format says (tools/check-format.sh --fix formats them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
