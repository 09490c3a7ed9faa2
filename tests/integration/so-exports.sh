#!/usr/bin/env bash
# The shared object exports its entry point under three names at one address
# and nothing else, so none of its code can interpose on a host's symbols.
set -euo pipefail
so=$1
symbols=$(nm -D --defined-only "$so" | awk '$2 ~ /^[TtWwBbDdRrVvu]$/ { print $3, $1 }' | sort)
names=$(awk '{ print $1 }' <<<"$symbols" | tr '\n' ' ')
if [ "$names" != "MAIN VSTPluginMain main " ]; then
  echo "so-exports: $so exports: $names" >&2
  exit 1
fi
addresses=$(awk '{ print $2 }' <<<"$symbols" | sort -u | wc -l)
[ "$addresses" -eq 1 ] || { echo "so-exports: the three names are at $addresses addresses" >&2; exit 1; }
echo "so-exports: MAIN, VSTPluginMain and main at one address, nothing else"
