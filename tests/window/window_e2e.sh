#!/bin/bash
# The program in a window on a private X server (Xvfb), driven by real key
# presses (xdotool) and read back from the server (xwd, ImageMagick).
#
#   window_e2e.sh keys       TENSAVG SEND_WM_CLOSE
#   window_e2e.sh close      TENSAVG SEND_WM_CLOSE
#   window_e2e.sh interrupt  TENSAVG SEND_WM_CLOSE
#   window_e2e.sh save       TENSAVG SEND_WM_CLOSE
#   window_e2e.sh no-display TENSAVG
#
# keys:       keys typed into the window leave the same screen, pixel for
#             pixel, as the same keys run headless; "f" then ends with 0.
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
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# Job control gives the program its own process group with SIGINT at its
# default, as when started from an interactive terminal.
extra=()
[[ $case_name == save ]] && extra=(--means means.csv)
set -m
"$tensavg" --scale 1 "${extra[@]}" two_sites.dat >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
set +m

window=$(timeout 20 xdotool search --sync --name '^TENSAVG - ' | head -n 1)
[[ -n $window ]] || fail "no window appeared"
title=$(xdotool getwindowname "$window")
[[ $title == "TENSAVG - two_sites.dat" ]] || fail "window title '$title'"
xdotool windowfocus --sync "$window"

case $case_name in
keys)
  # Movement by the keypad (Num Lock is off), a shifted letter and the
  # keypad's Enter, against their headless names.
  "$tensavg" --keys "Right Left Down L Enter" --png "$work/headless.png" two_sites.dat ||
    fail "headless run failed"
  for key in Right KP_Left Down L KP_Enter; do
    xdotool key "$key"
    sleep 0.3
  done
  sleep 1
  # The current sample blinks: its square is dark for half of every pass,
  # and the headless picture ends with it drawn.
  matched=
  for _ in $(seq 40); do
    xwd -silent -id "$window" | convert xwd:- -crop 640x480+0+0 +repage png:"$work/window.png"
    differing=$(compare -metric AE "$work/window.png" "$work/headless.png" null: 2>&1)
    [[ $differing == 0 ]] && { matched=1; break; }
    sleep 0.03
  done
  [[ -n $matched ]] || fail "window and headless screens differ in $differing pixels"
  xdotool key f
  wait_for_exit "$app_pid" 10 || fail "the F key did not end the program"
  ((status == 0)) || fail "status $status after F"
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
  sleep 0.5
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
