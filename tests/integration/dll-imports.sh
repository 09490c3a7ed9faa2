#!/usr/bin/env bash
# Checks what the Windows plug-in needs from and offers to a host's system:
# only Windows system DLLs imported (the compiler's run-time is linked in),
# exactly the three entry names exported at one address, and the resources
# the plug-in and Windows look for.
# usage: dll-imports.sh DLL OBJDUMP   (OBJDUMP: x86_64-w64-mingw32-objdump)
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 DLL OBJDUMP" >&2
  exit 2
fi
dll=$1 objdump=$2
dump=$("$objdump" -p "$dll") || { echo "$0: $objdump cannot read $dll" >&2; exit 2; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# --- imports ---
imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p')
[ -n "$imports" ] || fail "no import table found"
while IFS= read -r name; do
  [ -n "$name" ] || continue
  lower=$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]')
  case "$lower" in
    libgcc*|libstdc++*|libwinpthread*)
      fail "imports $name: the compiler's run-time must be linked statically" ;;
    kernel32.dll|user32.dll|shell32.dll|ole32.dll|msvcrt.dll|advapi32.dll|gdi32.dll|opengl32.dll|comctl32.dll|api-ms-win-*)
      echo "import: $name" ;;
    *)
      fail "imports $name, which is not a Windows system DLL" ;;
  esac
done <<< "$imports"

# --- exports: names and the address each ordinal points at ---
rvas=$(printf '%s\n' "$dump" | awk '
  /^Export Address Table -- / { inTable = 1; next }
  inTable && /Export RVA|Forwarder RVA/ { print $(NF - 2) " " $NF; next }
  inTable && NF == 0 { inTable = 0 }')
names=$(printf '%s\n' "$dump" | awk '
  /^\[Ordinal\/Name Pointer\] Table/ { inTable = 1; next }
  inTable && /^[[:space:]]*\[/ { print $NF; next }
  inTable && NF == 0 { inTable = 0 }' | sort | tr '\n' ' ')
if [ "$names" != "MAIN VSTPluginMain main " ]; then
  shown=$(printf '%s' "$names" | cut -c1-200)
  fail "exports '${shown% }', expected exactly MAIN, VSTPluginMain and main"
fi
if printf '%s\n' "$rvas" | grep -q Forwarder; then
  fail "an entry name is forwarded to another DLL"
fi
addresses=$(printf '%s\n' "$rvas" | awk 'NF { print $1 }' | sort -u)
count=$(printf '%s\n' "$rvas" | awk 'NF' | wc -l)
if [ "$count" -ne 3 ] || [ "$(printf '%s\n' "$addresses" | wc -l)" -ne 1 ]; then
  fail "the export address table has $count entries at $(printf '%s\n' "$addresses" | wc -l) addresses: expected 3 at one address"
else
  echo "exports: ${names% } at RVA $addresses"
fi

# --- resources: type/name of every leaf, from the resource directory dump ---
# Type entries are indented by three blanks, names by five; IDs are printed in hex.
resources=$(printf '%s\n' "$dump" | awk '
  function entryOf(line,   s) {
    if (match(line, /ID: 0x[0-9a-fA-F]+/)) {
      s = substr(line, RSTART + 6, RLENGTH - 6)
      return sprintf("%d", strtonumHex(s))
    }
    if (match(line, /\]: [^,]+,/)) return substr(line, RSTART + 3, RLENGTH - 4)
    return "?"
  }
  function strtonumHex(h,   i, c, v) {
    v = 0; h = tolower(h)
    for (i = 1; i <= length(h); ++i) { c = index("0123456789abcdef", substr(h, i, 1)) - 1; v = v * 16 + c }
    return v
  }
  /^The \.rsrc Resource Directory section/ { inRsrc = 1; next }
  inRsrc && /^[0-9a-f]+   Entry: / { type = entryOf($0); next }
  inRsrc && /^[0-9a-f]+     Entry: / { name = entryOf($0); next }
  inRsrc && /Leaf: / { match($0, /Size: 0x[0-9a-fA-F]+/); print toupper(type) "/" toupper(name) " " strtonumHex(substr($0, RSTART + 8, RLENGTH - 8)) }')
[ -n "$resources" ] || fail "no resource directory found"
[ -z "$resources" ] || printf '%s\n' "$resources" | sed 's/^/resource: /'
has() { printf '%s\n' "$resources" | awk -v want="$1" '$1 == want && $2 > 0 { found = 1 } END { exit !found }'; }
has "FXB/FACTORYBANK" || fail "no FXB resource named FactoryBank: the factory programs"
has "16/1" || fail "no version information (type 16, ID 1)"
# ID 2 is the manifest Windows reads for a DLL's own activation context.
has "24/2" || fail "no manifest (type 24, ID 2)"

exit $failed
