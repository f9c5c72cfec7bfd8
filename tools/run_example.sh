#!/usr/bin/env bash
# Shows the bundled example collection: in a window when a desktop is there,
# otherwise headless (the screen as a PNG and its 30 text rows).
set -euo pipefail
build=${1:-build}
example=examples/collection.dat
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  scale=()
  [ -n "${SCALE:-}" ] && scale=(--scale "$SCALE")
  if "$build/tensavg" "${scale[@]}" "$example"; then exit 0; fi
  echo "The window could not be opened; showing the screen headless instead." >&2
fi
mkdir -p out
"$build/tensavg" --keys "${KEYS:-}" --png out/example.png --text out/example.txt "$example"
cat out/example.txt
echo
echo "No desktop display found: the screen above is written to out/example.png."
echo "On a Linux desktop, 'make run' opens the program in a window."
