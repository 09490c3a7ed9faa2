#!/usr/bin/env bash
# Runs the format check on a small tree with known faults and compares what
# it reports with the table below: each fault found, nothing allowed reported.
#   check-fixture.sh CHECK-FORMAT
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
expected=$(cat <<'END'
formatted (remove it from the pending list): src/ListedButFormatted.cpp
not formatted (clang-format-14 -i src/Crooked.cpp): src/Crooked.cpp
pending but gone (remove it from the list): src/Gone.cpp
END
)
found=$("$1" "$here/fixture" "$here/fixture/pending.txt" src 2>&1)
status=$?
if [ $status -eq 0 ]; then echo "the check passed a tree with faults:"; echo "$found"; exit 1; fi
if [ "$(sort <<<"$found")" != "$expected" ]; then
  printf 'the check reported\n%s\ninstead of\n%s\n' "$found" "$expected"
  exit 1
fi
