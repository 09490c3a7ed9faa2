#!/usr/bin/env bash
# The bundle in Ardour's headless Lua session tool: loaded on a stereo track
# by its URI, two controls set, the session saved and loaded again. Ardour
# keeps the controls, and the plug-in's own state saved after the reload (its
# bank chunk, in the session's plug-in state) holds the same values.
#   ardour.sh BUNDLE WORKDIR
set -euo pipefail
bundle=$1 work=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$work" && mkdir -p "$work/lv2" "$work/home"
ln -s "$bundle" "$work/lv2/"
export LV2_PATH=$work/lv2:/usr/lib/lv2 HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
unset DISPLAY

timeout 300 ardour7-lua "$here/ardour-session.lua" "$work/session" make >"$work/make.log" 2>&1 ||
  { cat "$work/make.log"; echo "ardour.sh: making the session failed" >&2; exit 1; }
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
