#!/usr/bin/env bash
# The bundle in Ardour's headless Lua session tool: loaded on a stereo track
# by its URI, two controls set, the session saved and loaded again. Ardour
# keeps the controls, and the plug-in's own state saved after the reload (its
# bank chunk, in the session's plug-in state) holds the same values. The
# track plays a region of the demo signal; Ardour's export of the reloaded
# session (ardour7-export, 32-bit float) equals lv2apply's render of that
# signal through the bundle with the same two port values, bit for bit.
#   ardour.sh BUNDLE DEMO_SIGNAL PAD_AUDIO COMPARE WORKDIR
set -euo pipefail
bundle=$1 signal=$2 pad=$3 compare=$4 work=$5
uri=https://norvekraft.example/plugins/brisolen-caverns
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$work" && mkdir -p "$work/lv2" "$work/home"
ln -s "$bundle" "$work/lv2/"
export LV2_PATH=$work/lv2:/usr/lib/lv2 HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
unset DISPLAY

timeout 300 ardour7-lua "$here/ardour-session.lua" "$work/session" make >"$work/make.log" 2>&1 ||
  { cat "$work/make.log"; echo "ardour.sh: making the session failed" >&2; exit 1; }

# The tool has no audio import: the demo signal goes into the session's audio
# folder, and the saved session gains its two channels as sources, a region
# of them at the start of the track's playlist (fades and gain off) and the
# session range over it. Ardour 7 writes positions as "a" + superclock ticks,
# 282,240,000 a second: 5880 per frame at 48 kHz.
"$signal" "$work/dry.wav" >/dev/null
audio=$work/session/interchange/session/audiofiles
[ -d "$audio" ] || { echo "ardour.sh: no audio folder in the session" >&2; exit 1; }
cp "$work/dry.wav" "$audio/dry.wav"
frames=$("$pad" "$work/dry.wav" "$work/dry-copy.wav" 0)
ticks=$((frames * 5880))
xml=$work/session/lv2test.ardour
for empty in '<Sources/>' '<Locations/>' '<Playlist id="[0-9]*" name="Reverb"[^>]*/>'; do
  grep -q "$empty" "$xml" || { echo "ardour.sh: the saved session has no $empty" >&2; exit 1; }
done
sources='<Sources>'
for c in 0 1; do
  sources+="<Source name=\"dry.wav\" type=\"audio\" flags=\"\" id=\"900$c\" captured-for=\"\" take-id=\"\" channel=\"$c\" origin=\"\" gain=\"1\"/>"
done
sources+='</Sources>'
region="<Region name=\"dry\" muted=\"0\" opaque=\"1\" locked=\"0\" video-locked=\"0\" automatic=\"0\" whole-file=\"0\" import=\"0\" external=\"0\" sync-marked=\"0\" left-of-split=\"0\" right-of-split=\"0\" hidden=\"0\" position-locked=\"0\" valid-transients=\"0\" start=\"a0\" length=\"a$ticks@a0\" position=\"a0\" sync-position=\"a0\" ancestral-start=\"a0\" ancestral-length=\"a0@a0\" stretch=\"1\" shift=\"1\" layering-index=\"0\" tags=\"\" reg-group=\"0\" envelope-active=\"0\" default-fade-in=\"0\" default-fade-out=\"0\" fade-in-active=\"0\" fade-out-active=\"0\" scale-amplitude=\"1\" id=\"9002\" type=\"audio\" first-edit=\"nothing\" source-0=\"9000\" source-1=\"9001\" master-source-0=\"9000\" master-source-1=\"9001\" channels=\"2\"/>"
range="<Locations><Location id=\"9003\" name=\"session\" start=\"a0\" end=\"a$ticks\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/></Locations>"
sed -i -e "s|<Sources/>|$sources|" -e "s|<Locations/>|$range|" \
  -e "s|\(<Playlist id=\"[0-9]*\" name=\"Reverb\"[^>]*\)/>|\1>$region</Playlist>|" \
  -e 's|name="use-region-fades" value="1"|name="use-region-fades" value="0"|' "$xml"
timeout 300 ardour7-lua "$here/ardour-session.lua" "$work/session" check >"$work/check.log" 2>&1 ||
  { cat "$work/check.log"; echo "ardour.sh: loading the session failed" >&2; exit 1; }
grep -E '^(plugin|control)' "$work/check.log"
for line in "plugin: Brisolen Caverns" "control 0 = 1.0000" "control 5 = 7.5000" "control 3 = 4.0000"; do
  grep -qx "$line" "$work/check.log" || { echo "ardour.sh: expected \"$line\"" >&2; exit 1; }
done

# The plug-in's state as Ardour saved it after the reload (its newest state
# folder): the bank's current values, the last value record of each
# parameter, stored as value * 64000.
state=$(ls -t $(grep -rl 'brisolen-caverns#bank' "$work/session/plugins") | head -1)
[ -n "$state" ] || { echo "ardour.sh: no saved plug-in state" >&2; exit 1; }
tr -d ' \t\n' <"$state" | sed 's/.*#bank>"""//; s/""".*//' | base64 -d >"$work/bank.bin"
values=$(od -An -tu1 -v "$work/bank.bin" | tr -s ' \n' '\n' | grep -v '^$' | awk '
  { b[n++] = $1 }
  END {
    size[0] = 4; size[1] = 4; size[2] = 26; size[3] = 2; size[4] = 32
    for (p = 8; p < n; p += size[b[p]]) if (b[p] == 0) v[b[p + 1]] = b[p + 2] + 256 * b[p + 3]
    printf "%d %d", v[0], v[5]
  }')
echo "bank values: mode $values (reverb time), of 64000"
read -r mode rt <<<"$values"
# 7.5 s is 0.7385606 of the reverb time's curve: 47267 after the chunk's truncation.
[ "$mode" = 64000 ] && [ "$rt" = 47267 ] || { echo "ardour.sh: the plug-in's state does not hold the controls" >&2; exit 1; }

# The reloaded session (saved again by the check) exported: the master bus as
# 32-bit float, no normalising; a float format has no dither.
timeout 300 ardour7-export -b float -o "$work/export.wav" "$work/session" lv2test >"$work/export.log" 2>&1 ||
  { cat "$work/export.log"; echo "ardour.sh: the export failed" >&2; exit 1; }
grep -q 'name="dry"' "$xml" || { echo "ardour.sh: the reloaded session lost the region" >&2; exit 1; }

# Ardour runs the plug-in, in place, on silence from the session's start: for
# its export pre-roll (2 s, 96,000 frames) and for the engine cycles of 1024
# frames between loading and the export's start (6 on this machine, every
# time). The plug-in's noise source (dither and LFO jitter) is never cleared,
# so its output depends on the frames it ran before: lv2apply renders the
# signal after the same silence (2 s and whole cycles, 0 to 32 of them) and
# one of these renders must equal the export bit for bit.
for cycles in $(seq 0 32); do
  lead=$((96000 + 1024 * cycles))
  "$pad" "$work/dry.wav" "$work/padded.wav" "$lead" >/dev/null
  lv2apply -c mode 1 -c rt 7.5 -i "$work/padded.wav" -o "$work/lv2.wav" "$uri"
  if "$compare" --drop "$lead" "$work/export.wav" "$work/lv2.wav" >"$work/compare.log" 2>&1; then
    echo "export against lv2apply after $lead frames of silence ($cycles cycles): $(cat "$work/compare.log")"
    exit 0
  fi
done
echo "ardour.sh: the export equals no lv2apply render; the last comparison:" >&2
cat "$work/compare.log" >&2
exit 1
