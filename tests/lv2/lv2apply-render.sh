#!/usr/bin/env bash
# lv2apply (lilv-utils) renders the demo signal through the bundle, and
# brisolen-render through the VST 2.4 binary; the two must be bit-identical
# for the default program and for port values set in a user's units.
# usage: lv2apply-render.sh BUNDLE VST_SO RENDER DEMO_SIGNAL COMPARE WORKDIR
set -euo pipefail
bundle=$1 vst=$2 render=$3 signal=$4 compare=$5 work=$6
uri=https://norvekraft.example/plugins/brisolen-caverns
rm -rf "$work" && mkdir -p "$work/lv2" "$work/config"
ln -s "$bundle" "$work/lv2/"
export LV2_PATH=$work/lv2 XDG_CONFIG_HOME=$work/config
"$signal" "$work/dry.wav" >/dev/null

# lv2apply runs the plug-in one frame at a time: brisolen-render does the same,
# without its pre-roll, and writes no tail beyond the input.
check() {
  local name=$1; shift
  local lv2args=() vstargs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do lv2args+=("$1"); shift; done
  shift
  vstargs=("$@")
  lv2apply "${lv2args[@]}" -i "$work/dry.wav" -o "$work/$name-lv2.wav" "$uri"
  "$render" --plugin "$vst" --quiet --block 1 --preroll 0 --tail 0 "${vstargs[@]}" "$work/dry.wav" "$work/$name-vst.wav"
  echo -n "$name: "
  "$compare" "$work/$name-lv2.wav" "$work/$name-vst.wav"
}

check default --
check hall -c rt 2.5 -c lf_cut 200 -c hf_cut 8 -c predelay 25 -c mod 50 -- \
  --set "RT=2.5s" --set "LF cut=200Hz" --set "HF cut=8kHz" --set "predel.=25ms" --set "mod.=50%"
check insert -c mode 1 -c output -12 -c rt 10 -c hf_damp 4 -c lf_cut 40 -- \
  --set "mode=insert" --set "output=-12dB" --set "RT=10s" --set "HF damp=4s" --set "LF cut=40Hz"
