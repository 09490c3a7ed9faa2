#!/usr/bin/env bash
# Runs a command on an Xvfb of its own: tests that move the pointer with
# XTest must not meet other tests' windows on a shared display.
set -euo pipefail
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
read -r -t 20 n <&3 || { echo "own-display.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$n" LIBGL_ALWAYS_SOFTWARE=1
"$@"
