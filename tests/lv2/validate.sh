#!/usr/bin/env bash
# lv2_validate on the bundle: it exits 0 whatever it finds, so its report is read.
set -euo pipefail
bundle=$1
report=$(lv2_validate "$bundle"/*.ttl 2>&1)
echo "$report" | grep -v '^Skipping file'
echo "$report" | grep -q '^Found 0 errors' || { echo "validate: lv2_validate found errors" >&2; exit 1; }
if echo "$report" | grep -qi '^error\|warning'; then echo "validate: lv2_validate complained" >&2; exit 1; fi
