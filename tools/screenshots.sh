#!/bin/bash
# Writes docs/screenshots/ from the game itself: plomwick runs under Xvfb with
# SDL's X11 driver from a save of its own (a player with the wand at the main
# shaft's door of the first library room, the intro seen), the keys of a
# short tour go to its window and the window is grabbed at each stop: the
# splash screen, the main menu, CONTINUE into the library room, up through its door into the
# main shaft (walking, the restart key half held), and the pause page. Then
# the game runs twice more from saves in the library's secret room, and two
# views of that puzzle room are joined into one picture: a laser maker and a
# lock block by the door from rmLibrary2, then the gate's lock blocks, a laser
# catcher, a repeater on a laser block, the bunny in its chamber and the
# block-only walls under it.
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

# A display of its own, and a home of its own holding the save the tour
# starts from, so that no saved game of the user's is read or written.
display=":$(( 90 + RANDOM % 400 ))"
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
mkdir -p "$work/home/Plomwick"
# play ROOM X Y: the game started from a save whose player, with the wand and
# the intro seen, stands at X, Y in the room of that index.
play() {
  printf '[Player]\r\nspawnRoom="%s.000000"\r\nspawnX="%s.000000"\r\nspawnY="%s.000000"\r\nhasWand="1.000000"\r\n[Misc]\r\nsaveExists="1.000000"\r\ndidIntro="1.000000"\r\n' \
    "$1" "$2" "$3" >"$work/home/Plomwick/save.sav"
  HOME="$work/home" XDG_DATA_HOME="$work/home" DISPLAY="$display" SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null \
    "$build/plomwick" -noaudio >"$work/game.log" 2>&1 &
  game=$!
}
stop() { kill "$game" 2>/dev/null || true; wait "$game" 2>/dev/null || true; game=""; }
# rmLibrary1 is room 20; its door to the main shaft stands at (880, 768).
play 20 880 768

alive() { kill -0 "$game" 2>/dev/null || { echo "screenshots: the game ended early" >&2; cat "$work/game.log" >&2; exit 1; }; }
grab() { alive; DISPLAY="$display" "$build/docshots" grab "$out/$1"; echo "wrote $out/$1"; }
key() { alive; DISPLAY="$display" "$build/docshots" "${2:-key}" "$1"; }

# Each wait outlasts its stage on a slow software renderer: the splash's
# opening fade, the rest of it and the menu's slide, a fade into a room and
# the walk through a door.
sleep 2.5
grab splash.png
sleep 12.5
grab main_menu.png
key x; sleep 6        # CONTINUE: the library room
grab library.png
key Up; sleep 8       # through the door into the main shaft
key Left down; sleep 0.6
key r down; sleep 0.3 # the restart prompt half filled, dust at the feet
grab main_shaft.png
key r up; key Left up; sleep 1
key Escape; sleep 3
grab pause.png
stop

# rmLibrarySecret is room 22: a view from its door from rmLibrary2 (304,
# 672) and one from the floor before its gate at (336, 832), each after
# CONTINUE.
view() {
  play 22 "$1" "$2"
  sleep 15
  key x; sleep 6
  alive; DISPLAY="$display" "$build/docshots" grab "$work/$3.png"
  stop
}
view 304 672 door
view 336 832 gate
"$build/docshots" join "$out/puzzle_room.png" "$work/door.png" "$work/gate.png"
echo "wrote $out/puzzle_room.png"
