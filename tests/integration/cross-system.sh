#!/usr/bin/env bash
# Renders the same signal through the Linux and the Windows plug-in (the latter
# under Wine) for a few settings and compares the two outputs sample by sample.
# usage: cross-system.sh LINUX_TESTHOST LINUX_PLUGIN WINDOWS_TESTHOST_EXE WINDOWS_PLUGIN_DLL WINE_RUN COMPARE_EXE
set -euo pipefail

if [ $# -ne 6 ]; then
  echo "usage: $0 LINUX_TESTHOST LINUX_PLUGIN WINDOWS_TESTHOST_EXE WINDOWS_PLUGIN_DLL WINE_RUN COMPARE_EXE" >&2
  exit 2
fi
linux_host=$1 linux_plugin=$2 windows_host=$3 windows_plugin=$4 wine_run=$5 compare=$6
for f in "$linux_host" "$linux_plugin" "$windows_host" "$windows_plugin" "$wine_run" "$compare"; do
  [ -e "$f" ] || { echo "$0: missing $f" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brisolen-cross.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Each line: a name, then the render options.
settings=(
  "default-48k-single|"
  "program9-double-block333|--double --block 333 --program 9"
  "program13-44k1|--rate 44100 --program 13"
  "program15-96k-double|--rate 96000 --program 15 --double --block 1024 --seconds 2"
  "program12-22k05-block64|--rate 22050 --program 12 --block 64"
  "insert-loud-program3|--program 3 --set 0=1 --set 1=0.9 --set 7=0"
)

failed=0
for entry in "${settings[@]}"; do
  name=${entry%%|*}
  read -r -a options <<< "${entry#*|}"
  if ! "$linux_host" render "$linux_plugin" "$work/$name-linux.raw" "${options[@]}"; then
    echo "$name: the Linux render failed"; failed=1; continue
  fi
  if ! "$wine_run" "$windows_host" render "$windows_plugin" "$work/$name-windows.raw" "${options[@]}"; then
    echo "$name: the Windows render failed"; failed=1; continue
  fi
  if result=$("$compare" "$work/$name-linux.raw" "$work/$name-windows.raw"); then
    echo "$name: $result"
  else
    echo "$name: FAILED: $result"; failed=1
  fi
done
exit $failed
