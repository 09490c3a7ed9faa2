#!/usr/bin/env bash
# Opens the editor of the Linux and of the Windows plug-in (the latter under
# Wine, read at the X level by brisolen-xgrab) for a few programs and at the
# larger sizes, and compares
# the two pictures: one source, one GL renderer, so the same pixels.
# usage: cross-system-editor.sh RENDER LINUX_PLUGIN SNAPSHOT_EXE WINDOWS_PLUGIN_DLL XGRAB WINE_RUN
set -euo pipefail

if [ $# -ne 6 ]; then
  echo "usage: $0 RENDER LINUX_PLUGIN SNAPSHOT_EXE WINDOWS_PLUGIN_DLL XGRAB WINE_RUN" >&2
  exit 2
fi
render=$1 linux_plugin=$2 snapshot=$3 windows_plugin=$4 xgrab=$5 wine_run=$6
for f in "$render" "$linux_plugin" "$snapshot" "$windows_plugin" "$xgrab" "$wine_run"; do
  [ -e "$f" ] || { echo "$0: missing $f" >&2; exit 2; }
done

# Kept when a picture differs, so the two can be looked at.
work=$(mktemp -d "${TMPDIR:-/tmp}/brisolen-cross-editor.XXXXXX")
failed=0
# A program name, or a size of the default program's editor (@150, @200).
for program in "" "Darker hall" "Space" @150 @200; do
  name=${program:-default}
  name=${name// /-}
  options=()
  case "$program" in
    "") ;;
    @*) options=(--scale "${program#@}"); name=default-${program#@} ;;
    *) options=(--program "$program") ;;
  esac
  if ! "$render" --plugin "$linux_plugin" "${options[@]}" --snapshot "$work/$name-linux.png" >/dev/null; then
    echo "$name: the Linux snapshot failed"; failed=1; continue
  fi
  if ! BRISOLEN_XGRAB=$xgrab "$wine_run" "$snapshot" "$windows_plugin" "$work/$name-windows.png" "${options[@]}"; then
    echo "$name: the Windows snapshot failed"; failed=1; continue
  fi
  if cmp -s "$work/$name-linux.png" "$work/$name-windows.png"; then
    echo "$name: the same picture"
  else
    echo "$name: the pictures differ: $work/$name-linux.png $work/$name-windows.png"; failed=1
  fi
done
[ $failed -eq 0 ] && rm -rf "$work"
exit $failed
