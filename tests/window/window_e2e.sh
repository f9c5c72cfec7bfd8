#!/bin/bash
# The program in a window on a private X server (Xvfb), driven by real key
# presses (xdotool) and read back from the server (xwd, xprop, ImageMagick).
#
#   window_e2e.sh keys       TENSAVG SEND_WM_CLOSE
#   window_e2e.sh held       TENSAVG SEND_WM_CLOSE
#   window_e2e.sh resize     TENSAVG SEND_WM_CLOSE
#   window_e2e.sh desktop    TENSAVG SEND_WM_CLOSE
#   window_e2e.sh close      TENSAVG SEND_WM_CLOSE
#   window_e2e.sh interrupt  TENSAVG SEND_WM_CLOSE
#   window_e2e.sh save       TENSAVG SEND_WM_CLOSE
#   window_e2e.sh no-display TENSAVG
#
# keys:       keys typed into the window leave the same screen, pixel for
#             pixel, as the same keys run headless; "f" then ends with 0.
# held:       Right held down moves one site a pass and stops within a pass
#             of its release; End pressed then is taken at once.
# resize:     after the window grows and shrinks, its border is all black and
#             the picture in its middle is the headless one.
# desktop:    --scale 3 on a 1024 x 768 desktop opens a 640 x 480 window
#             with one line on stderr; the window has the class "tensavg"
#             and a 32 x 32 icon.
# close:      the window manager's close request ends the program with 0.
# interrupt:  idle, the program sleeps; Ctrl+C (SIGINT) ends it with 0.
# save:       G tells in the title bar that the mean was saved; a G that
#             cannot save says so there and on stderr, the window stays, and
#             "f" then ends with 1.
# no-display: without a window system: status 1 and one line on stderr.
set -uo pipefail

case_name=$1
tensavg=$2
send_close=${3:-}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill -KILL "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [[ -s $work/stderr ]] && sed 's/^/  tensavg: /' "$work/stderr" >&2
  exit 1
}

cp "$here/two_sites.dat" "$work/"
cd "$work" || exit 1

# Eighty sites of one sample each, told apart by the site list alone.
many_sites() {
  echo 'COL,"Muitos sitios"'
  for site in $(seq 80); do
    echo "SIT,$site"
    echo "BLO,1"
    echo "AMO,A1,0,0,S,M,0,0,A,30.0,40.0"
    echo "ANI,$site-A1,32.4,8.5,1104.6,124.7,15.5,1083.3,274.5,72.3,1005.8"
  done
}
data=two_sites.dat
scale=1
desktop=1024x768
[[ $case_name == desktop ]] && scale=3
# Room for the window at twice the picture's size, all of it on the screen,
# where the server keeps its pixels.
[[ $case_name == resize || $case_name == wide ]] && desktop=1600x1200
if [[ $case_name == held ]]; then
  many_sites >many_sites.dat
  data=many_sites.dat
fi

# The checksum of a picture's pixels, whatever the file holds them in.
pixel_sum() { convert "$1" -depth 8 rgb:- | md5sum | cut -d' ' -f1; }

# The window's top left 640 x 480 pixels, as pixel_sum gives them.
window_sum() {
  xwd -silent -id "$window" | convert xwd:- -crop 640x480+0+0 +repage -depth 8 rgb:- |
    md5sum | cut -d' ' -f1
}

# Presses each key in turn, then gives the window a second to draw.
press_keys() {
  local key
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.3
  done
  sleep 1
}

# Waits for the window's top left $1 (WIDTHxHEIGHT) pixels to equal the
# headless picture $work/headless.png; fails naming $2 if they never do. The
# current sample blinks, so the window is taken again until a pass matches.
expect_headless_picture() {
  local geometry=$1 what=$2 differing=
  for _ in $(seq 40); do
    xwd -silent -id "$window" | convert xwd:- -crop "$geometry+0+0" +repage png:"$work/window.png"
    differing=$(compare -metric AE "$work/window.png" "$work/headless.png" null: 2>&1)
    [[ $differing == 0 ]] && return 0
    sleep 0.03
  done
  fail "window and headless $what differ in $differing pixels"
}

# Ends the program with its F key and expects status 0.
end_with_f() {
  xdotool key f
  wait_for_exit "$app_pid" 10 || fail "the F key did not end the program"
  ((status == 0)) || fail "status $status after F"
}

# Waits up to $2 seconds for process $1 to end; its status in $status.
wait_for_exit() {
  local pid=$1 tenths=$(($2 * 10))
  while kill -0 "$pid" 2>/dev/null && ((tenths-- > 0)); do sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"
  status=$?
  app_pid=
  return 0
}

if [[ $case_name == no-display ]]; then
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$tensavg" two_sites.dat \
    >"$work/stdout" 2>"$work/stderr"
  status=$?
  ((status == 1)) || fail "status $status without a display, expected 1"
  [[ $(wc -l <"$work/stderr") -eq 1 ]] || fail "expected one line on stderr"
  grep -q '^tensavg: no display can be opened (.*); run headless with --keys, --png and --text$' \
    "$work/stderr" || fail "unexpected message: $(cat "$work/stderr")"
  exit 0
fi

# A private server on a free display number, which it reports once ready.
Xvfb -displayfd 3 -screen 0 "${desktop}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# Job control gives the program its own process group with SIGINT at its
# default, as when started from an interactive terminal.
extra=()
[[ $case_name == save ]] && extra=(--means means.csv)
[[ $case_name == wide ]] && extra=(--wide)
set -m
"$tensavg" --scale "$scale" "${extra[@]}" "$data" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
set +m

window=$(timeout 20 xdotool search --sync --name '^TENSAVG - ' | head -n 1)
[[ -n $window ]] || fail "no window appeared"
title=$(xdotool getwindowname "$window")
[[ $title == "TENSAVG - $data" ]] || fail "window title '$title'"
xdotool windowfocus --sync "$window"

case $case_name in
keys)
  # Movement by the keypad (Num Lock is off), a shifted letter and the
  # keypad's Enter, against their headless names.
  "$tensavg" --keys "Right Left Down L Enter" --png "$work/headless.png" two_sites.dat ||
    fail "headless run failed"
  press_keys Right KP_Left Down L KP_Enter
  # The current sample blinks: its square is dark for half of every pass,
  # and the headless picture ends with it drawn.
  expect_headless_picture 640x480 screens
  end_with_f
  ;;
wide)
  # The screen and the statistics panel beside it, against the headless wide
  # picture of the same keys: the panel follows the deselection at once.
  "$tensavg" --wide --keys "Down Enter" --png "$work/headless.png" two_sites.dat ||
    fail "headless run failed"
  press_keys Down Return
  expect_headless_picture 1280x480 "wide pictures"
  end_with_f
  ;;
held)
  # The screen after n presses of Right, for every n the test can reach.
  declare -A after_rights
  keys=
  for n in $(seq 40); do
    keys+="Right "
    "$tensavg" --keys "$keys" --png "right$n.png" "$data" || fail "headless run failed"
    after_rights[$(pixel_sum "right$n.png")]=$n
  done
  "$tensavg" --keys "End" --png end.png "$data" || fail "headless run failed"
  at_end=$(pixel_sum end.png)
  # The site shown, as the number of Right presses that leaves the same
  # screen; the current sample blinks, so a capture may show it dark.
  shown_site() {
    local sum
    for _ in $(seq 40); do
      sum=$(window_sum)
      [[ -n ${after_rights[$sum]:-} ]] && { echo "${after_rights[$sum]}"; return 0; }
      sleep 0.03
    done
    return 1
  }
  sleep 0.5
  # Held for 2 s the server repeats the key 25 times a second after 0.66 s;
  # taken one a pass, that is some 8 sites, not 35.
  xdotool keydown Right
  sleep 2
  xdotool keyup Right
  sleep 0.3
  first=$(shown_site) || fail "the window shows no screen of the Right presses"
  ((first >= 3)) || fail "Right held for 2 s moved $first sites: no repeats taken"
  ((first <= 15)) || fail "Right held for 2 s moved $first sites: more than one a pass"
  sleep 1
  second=$(shown_site) || fail "the window shows no screen of the Right presses"
  ((second == first)) || fail "the site moved from $first to $second after Right was released"
  xdotool key End
  taken=
  for _ in $(seq 40); do
    [[ $(window_sum) == "$at_end" ]] && { taken=1; break; }
    sleep 0.03
  done
  [[ -n $taken ]] || fail "End after the held Right was not taken"
  end_with_f
  ;;
resize)
  "$tensavg" --keys "" --png headless.png "$data" || fail "headless run failed"
  at_start=$(pixel_sum headless.png)
  xdotool windowmove --sync "$window" 0 0
  sleep 0.5
  # At 1280 x 960 the picture is drawn twice as large and fills the window;
  # at 1000 x 800 it is drawn at 1:1 in the middle, 180 pixels from the left
  # and 160 from the top, and all that was drawn there before must be gone.
  xdotool windowsize --sync "$window" 1280 960
  sleep 0.5
  xdotool windowsize --sync "$window" 1000 800
  sleep 0.5
  clean=
  for _ in $(seq 40); do
    xwd -silent -id "$window" | convert xwd:- png:resized.png
    # The border's brightest pixel, with the picture painted over black.
    border=$(convert resized.png -fill black -draw "rectangle 180,160 819,639" \
      -format '%[max]' info:)
    convert resized.png -crop 640x480+180+160 +repage png:picture.png
    picture=$(pixel_sum picture.png)
    [[ $border == 0 && $picture == "$at_start" ]] && { clean=1; break; }
    sleep 0.03
  done
  size=$(identify -format %wx%h resized.png)
  [[ $size == 1000x800 ]] || fail "window of $size after the resize, expected 1000x800"
  [[ $border == 0 ]] || fail "pixels left in the border after the resize"
  [[ -n $clean ]] || fail "the picture in the resized window is not the headless one"
  ;;
desktop)
  [[ $(wc -l <"$work/stderr") -eq 1 ]] || fail "expected one line on stderr"
  expected="tensavg: --scale 3 needs a 1920x1440 window, larger than the desktop's 1024x768;"
  expected+=" using --scale 1"
  [[ $(cat "$work/stderr") == "$expected" ]] || fail "unexpected message: $(cat "$work/stderr")"
  geometry=$(xdotool getwindowgeometry --shell "$window" |
    awk -F= '/^WIDTH/ {w = $2} /^HEIGHT/ {h = $2} END {print w "x" h}')
  [[ $geometry == 640x480 ]] || fail "window of $geometry with --scale 3, expected 640x480"
  class=$(xprop -id "$window" WM_CLASS)
  [[ $class == 'WM_CLASS(STRING) = "tensavg", "tensavg"' ]] || fail "window class: $class"
  xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' ||
    fail "the window has no 32 x 32 icon"
  ;;
save)
  # Waits up to 5 s for the title to become $1.
  wait_for_title() {
    for _ in $(seq 50); do
      title=$(xdotool getwindowname "$window")
      [[ $title == "$1" ]] && return 0
      sleep 0.1
    done
    return 1
  }
  xdotool key g
  wait_for_title "TENSAVG - two_sites.dat  [mean of site 1 (7) saved]" || fail "title '$title'"
  [[ $(wc -l <means.csv) -eq 2 ]] || fail "means file: $(cat means.csv)"
  wait_for_title "TENSAVG - two_sites.dat" || fail "the note stayed: '$title'"
  rm means.csv && mkdir means.csv
  xdotool key g
  wait_for_title "TENSAVG - two_sites.dat  [mean of site 1 (7) NOT saved]" || fail "title '$title'"
  kill -0 "$app_pid" 2>/dev/null || fail "the failed save ended the program"
  grep -q "means file means.csv" "$work/stderr" || fail "no message on stderr"
  xdotool key f
  wait_for_exit "$app_pid" 10 || fail "the F key did not end the program"
  ((status == 1)) || fail "status $status after a failed save, expected 1"
  ;;
close)
  sleep 1
  "$send_close" "$window" || fail "could not send the close request"
  wait_for_exit "$app_pid" 10 || fail "closing the window did not end the program"
  ((status == 0)) || fail "status $status after closing the window"
  ;;
interrupt)
  sleep 1
  read -r -a before <"/proc/$app_pid/stat"
  sleep 3
  read -r -a after <"/proc/$app_pid/stat"
  # User and system time in clock ticks: well under a tenth of a processor.
  used=$((after[13] + after[14] - before[13] - before[14]))
  limit=$(($(getconf CLK_TCK) * 3 / 10))
  ((used < limit)) || fail "idle program used $used ticks in 3 s (limit $limit)"
  kill -INT "$app_pid"
  wait_for_exit "$app_pid" 10 || fail "SIGINT did not end the program"
  ((status == 0)) || fail "status $status after SIGINT"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
exit 0
