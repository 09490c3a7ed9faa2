#!/usr/bin/env bash
# The bundle in jalv on a JACK server of its own (the dummy backend, no sound
# hardware), on an Xvfb of its own.
#   jalv.sh console BUNDLE WORKDIR
#     jalv loads the plug-in and a factory preset; its controls show the
#     preset's values.
#   jalv.sh ui BUNDLE WORKDIR XTEST_INPUT
#     jalv.gtk3 opens the plug-in's editor (through suil); a drag on the
#     reverb time knob moves the host's port; jalv saves its state (the port
#     values and the plug-in's bank), and console jalv loads that state back.
set -euo pipefail
mode=$1 bundle=$2 work=$3 xtest=${4:-}
uri=https://norvekraft.example/plugins/brisolen-caverns
rm -rf "$work" && mkdir -p "$work/lv2" "$work/home"
ln -s "$bundle" "$work/lv2/"
export LV2_PATH=$work/lv2 HOME=$work/home XDG_CONFIG_HOME=$work/home/.config JACK_NO_AUDIO_RESERVATION=1
export LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1

pids=()
# A GTK host with a dialog open may outlive a polite request.
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  sleep 0.5
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
pids+=($!)
read -r -t 20 n <&3 || { echo "jalv.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$n"
export JACK_DEFAULT_SERVER=brisolen-$$-$mode
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done

# Console jalv: commands on its standard input, a second apart, then its printed controls.
console() {
  local commands=$1; shift
  { sleep 2; while read -r line; do echo "$line"; sleep 1; done <<<"$commands"; } |
    timeout 60 jalv "$@" "$uri" >"$work/console.out" 2>&1 || true
  cat "$work/console.out"
}

expect() {
  grep -qx "$1" "$work/console.out" || { echo "jalv.sh: expected \"$1\"" >&2; exit 1; }
}

case $mode in
console)
  console "presets
preset $uri#program-9
controls"
  # "Concert hall": its stored values as the ports show them.
  expect "rt = 3.147087"
  expect "lf_cut = 79.272446"
  expect "hf_cut = 8.339366"
  expect "predelay = 8.750001"
  expect "mode = 0.000000"
  ;;
ui)
  cd "$work/home"
  jalv.gtk3 "$uri" >"$work/gtk.out" 2>&1 &
  pids+=($!)
  cd - >/dev/null
  # The reverb time knob's middle, 100 pixels up; then File > Save (Ctrl+S) into "saved".
  "$xtest" drag 560 110 120 45 -100
  "$xtest" key ctrl+s
  "$xtest" wait "Save State"
  sleep 1.5  # the dialog's name field takes the keys once it is drawn
  "$xtest" key ctrl+a
  "$xtest" type saved
  sleep 0.5
  "$xtest" key Return
  for _ in $(seq 150); do [ -s "$work/home/saved/state.ttl" ] && break; sleep 0.1; done
  sleep 1
  state=$work/home/saved/state.ttl
  [ -s "$state" ] || { echo "jalv.sh: jalv saved no state" >&2; cat "$work/gtk.out"; exit 1; }
  rt=$(grep -A1 'lv2:symbol "rt"' "$state" | sed -n 's/.*pset:value \([0-9.]*\).*/\1/p')
  echo "reverb time port after the drag: $rt s (2.5 s before)"
  awk -v v="$rt" 'BEGIN { exit !(v > 3.0 && v <= 25.0) }' || { echo "jalv.sh: the drag moved no port" >&2; exit 1; }
  grep -q 'brisolen-caverns#bank' "$state" || { echo "jalv.sh: no bank in the state" >&2; exit 1; }
  # The saved state, loaded back by console jalv: the port and the plug-in agree.
  console "controls" -l "$work/home/saved"
  expect "rt = $(printf '%.6f' "$rt")"
  ;;
*) echo "usage: jalv.sh console|ui BUNDLE WORKDIR [XTEST_INPUT]" >&2; exit 2 ;;
esac
