#!/bin/bash
# Writes docs/screenshots/ from the game itself: plomwick runs under Xvfb with
# SDL's X11 driver, the keys of a short tour (NEW GAME, YES, then Escape in
# the main shaft) go to its window, and the window is grabbed at each stop.
# Run from the top of the repository after a build: tools/screenshots.sh [BUILD]
set -euo pipefail
build="${1:-build}"
out=docs/screenshots
for tool in plomwick docshots; do
  [ -x "$build/$tool" ] || { echo "screenshots: build $build/$tool first" >&2; exit 1; }
done
mkdir -p "$out"
work="$(mktemp -d)"
server=""
game=""
cleanup() {
  if [ -n "$game" ]; then kill "$game" 2>/dev/null || true; fi
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, and a home of its own so that no saved game of the
# user's is read or written (the menu then starts on NEW GAME).
display=":$(( 90 + RANDOM % 400 ))"
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
mkdir -p "$work/home"
HOME="$work/home" XDG_DATA_HOME="$work/home" DISPLAY="$display" SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null \
  "$build/plomwick" -noaudio >"$work/game.log" 2>&1 &
game=$!

alive() { kill -0 "$game" 2>/dev/null || { echo "screenshots: the game ended early" >&2; cat "$work/game.log" >&2; exit 1; }; }
grab() { alive; DISPLAY="$display" "$build/docshots" grab "$out/$1"; echo "wrote $out/$1"; }
key() { alive; DISPLAY="$display" "$build/docshots" key "$1"; sleep 1; }

# Each wait outlasts its stage on a slow software renderer: the splash and
# the menu's slide, the closing fade into the main shaft, the pause opening.
sleep 15
grab main_menu.png
key x       # NEW GAME
key Down    # to YES
key x
sleep 8
grab main_shaft.png
key Escape
sleep 3
grab pause.png
