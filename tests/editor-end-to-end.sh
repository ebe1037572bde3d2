#!/usr/bin/env bash
# A musician's first minute in the real standalone application, on a virtual
# X display: the window opens at the stored size, a section button, a knob
# and the K and B keys work, a resize is remembered when the window is closed,
# the sound is saved, and the next start opens at the remembered size with the
# keyboard shown and the sound restored. Every effect is checked in
# screenshots (colours at known places of the panel) and in the saved files.
#
# Usage: editor-end-to-end.sh STANDALONE RENDERER WORK_FOLDER
# Exits 77 (skipped) without Xvfb and without a display, or without xdotool,
# xwd, xwininfo or python3. The screenshots of a failed run stay in
# WORK_FOLDER as PNG pictures (step-*.png), with the application's output.
set -uo pipefail

app="$1"
renderer="$2"
work="$3"
helper="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/editor_end_to_end.py"

skip() { echo "SKIPPED: $*"; exit 77; }
for tool in xdotool xwd xwininfo python3 timeout; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
# The system's own interpreter when there is one: it starts much faster than
# a version manager's shim, and the test starts it often.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
if ! command -v Xvfb >/dev/null 2>&1 && [ -z "${DISPLAY:-}" ]; then
  skip "no Xvfb and no display"
fi

rm -rf "$work"
mkdir -p "$work/home"
cd "$work" || exit 1
export HOME="$work/home"
settings="$HOME/.config/Application Support/Ferncastle Studio/Sorvane/settings.xml"
standalone_settings="$HOME/.config/Sorvane.settings"

xvfb_pid=""
app_pid=""
shots=()
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    for _ in $(seq 30); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
# CTest's timeout and Ctrl-C end the test through the same cleanup.
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*" >&2
  # Pictures of every step so far, for a look at what the window showed.
  for shot in "${shots[@]}"; do
    [ -f "$shot.xwd" ] && timeout 60 "$python" "$helper" png "$shot.xwd" "$shot.png" && rm -f "$shot.xwd"
  done
  [ -f app.log ] && { echo "--- application output (last 20 lines)" >&2; tail -n 20 app.log >&2; }
  echo "screenshots and files are in $work" >&2
  exit 1
}

# --- the display: a private Xvfb on a free number, which Xvfb picks itself.
if command -v Xvfb >/dev/null 2>&1; then
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>display.txt >xvfb.log 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s display.txt ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat xvfb.log)"
    sleep 0.1
  done
  [ -s display.txt ] || fail "Xvfb gave no display number within 10 s"
  DISPLAY=":$(tr -d '[:space:]' <display.txt)"
  export DISPLAY
fi
echo "display $DISPLAY"

# --- geometry. The standalone's window draws its own frame around the
# editor: a 4-pixel border on every side and a 26-pixel title bar above, so
# the editor's area is the window's minus 8 x 34, from (4, 30) inside it.
frame_x=4
frame_y=30
frame_w=8
frame_h=34
window=""
ex=0 ey=0 ew=0 eh=0
window_exists() { # the window is still mapped on the screen
  timeout 10 xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'
}
measure() {
  local info
  info=$(timeout 10 xwininfo -id "$window") || fail "xwininfo cannot read the window"
  local wx wy ww wh
  wx=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
  wy=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
  ww=$(awk '/Width:/ { print $NF }' <<<"$info")
  wh=$(awk '/Height:/ { print $NF }' <<<"$info")
  ex=$((wx + frame_x)) ey=$((wy + frame_y)) ew=$((ww - frame_w)) eh=$((wh - frame_h))
}
# The screen position of a point of the 1440 x 920 design, letter-boxed and
# scaled into the editor's area as the editor does.
at() {
  awk -v x="$1" -v y="$2" -v ex="$ex" -v ey="$ey" -v ew="$ew" -v eh="$eh" 'BEGIN {
    c = ew / 1440 < eh / 920 ? ew / 1440 : eh / 920
    printf "%d %d\n", ex + (ew - 1440 * c) / 2 + x * c + 0.5, ey + (eh - 920 * c) / 2 + y * c + 0.5 }'
}

start_app() {
  "$app" >>app.log 2>&1 &
  app_pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Sorvane$' 2>/dev/null | head -n 1)
  [ -n "$window" ] || fail "no visible Sorvane window within 30 s"
  # Without a window manager the keyboard follows the pointer; give the
  # window the keyboard focus as a window manager gives it a new window, so
  # the keys reach it wherever the pointer rests.
  timeout 10 xdotool windowfocus --sync "$window" || fail "xdotool could not focus the window"
  measure
  echo "window $window: editor ${ew}x${eh} at ${ex},${ey}"
}

expect_size() { # SCALE TEXT
  local want_w want_h
  want_w=$("$python" -c "print(round(1440 * $1))")
  want_h=$("$python" -c "print(round(920 * $1))")
  if [ "$ew" -ne "$want_w" ] || [ "$eh" -ne "$want_h" ]; then
    fail "$2: the editor is ${ew}x${eh}, expected ${want_w}x${want_h} for the stored scale $1"
  fi
}

shot() { # NAME: a screenshot of the whole screen, kept as NAME.xwd
  shots+=("$1")
  timeout 20 xwd -root -silent -out "$1.xwd" || fail "xwd could not take a screenshot"
}

# Waits up to 30 s (panels fade in and out; a slow build answers late) for
# the colour at design point X Y to be within TOLERANCE (per channel) of
# RRGGBB, taking a screenshot STEP each time.
expect_colour() { # STEP X Y RRGGBB TOLERANCE WHAT
  wait_for_colour "$1" "$2" "$3" "$4" "$5" 30 && { echo "ok: $6"; return 0; }
  fail "$6: at design ($2, $3), screen ($sx, $sy), the colour is #$colour, expected #$4 within $5 (see $1.png)"
}
# The same wait for SECONDS; status 1 when the colour did not come, with
# the last one seen in $colour and the screen point in $sx $sy.
sx=0 sy=0 colour=""
wait_for_colour() { # STEP X Y RRGGBB TOLERANCE SECONDS
  local deadline=$((SECONDS + $6))
  read -r sx sy <<<"$(at "$2" "$3")"
  timeout 10 xdotool mousemove 1 1 # no hover, no tooltip over the window
  while [ "$SECONDS" -le "$deadline" ]; do
    shot "$1"
    colour=$("$python" "$helper" near "$1.xwd" "$sx" "$sy" "$4" "$5") && return 0
    sleep 0.3
  done
  return 1
}

click() { # X Y (design)
  local x y
  read -r x y <<<"$(at "$1" "$2")"
  timeout 10 xdotool mousemove "$x" "$y" click 1 || fail "xdotool could not click"
}

key() { # KEY
  timeout 10 xdotool key "$1" || fail "xdotool could not type $1"
}

# Presses the button at design point X Y and moves the pointer DX DY screen
# pixels in 12 steps as a hand would, keeping the button down.
press_and_move() { # X Y DX DY
  local x y i
  read -r x y <<<"$(at "$1" "$2")"
  timeout 10 xdotool mousemove "$x" "$y" mousedown 1 || fail "xdotool could not press the button"
  sleep 0.1
  for i in $(seq 12); do
    timeout 10 xdotool mousemove "$((x + $3 * i / 12))" "$((y + $4 * i / 12))"
    sleep 0.03
  done
}
# The button comes up only once the application has caught up with the
# moves: the framework asks the X server whether the button is down when it
# handles a move, so a release that has already happened would end a late
# drag early.
release() {
  timeout 10 xdotool mouseup 1
}

close_window() { # the title bar's close cross, found by its red
  local box cross cross_x cross_y
  box="$((ex + ew - 60)) $((ey - frame_y)) $((ex + ew + frame_x)) $ey"
  shot "$1"
  # shellcheck disable=SC2086
  cross=$("$python" "$helper" find-red "$1.xwd" $box) || fail "no close cross in the title bar (see $1.png)"
  read -r cross_x cross_y <<<"$cross"
  # A click that the window has not answered within 5 s is tried again, as a
  # user would, up to three times; a slow build (the sanitizers) can take
  # that long to get to it.
  local try
  for try in 1 2 3; do
    [ "$try" -gt 1 ] && echo "note: click $((try - 1)) on the close cross got no answer within 5 s; clicking again"
    timeout 10 xdotool mousemove "$cross_x" "$cross_y" click 1
    for _ in $(seq 50); do
      kill -0 "$app_pid" 2>/dev/null || break 2
      window_exists || break 2
      sleep 0.1
    done
  done
  if kill -0 "$app_pid" 2>/dev/null && window_exists; then
    fail "the window is still open after three clicks on its close cross"
  fi
  # The window has gone: saving and closing down may take a slow build a while.
  for _ in $(seq 600); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the application is still running 60 s after its window was closed"
  wait "$app_pid"
  local status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "the application exited with status $status after its window was closed"
  echo "ok: the window closed and the application quit"
}

setting() { # ATTRIBUTE
  "$python" -c "
import sys, xml.etree.ElementTree as E
print(E.parse(sys.argv[1]).getroot().attrib.get('$1', ''))" "$settings" 2>/dev/null
}

# --- first start, with a stored scale: 0.75 is a 1080 x 690 editor.
mkdir -p "$(dirname "$settings")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<SorvaneSettings editorScale="0.750"/>\n' >"$settings"
start_app
expect_size 0.750 "first start"

# Colours of the first patch's panel: an unlit LED, the panel's background
# where the keyboard appears, the sunset's sky on the stage.
expect_colour step-1-opened 484 310 34454B 24 "the AMP button's LED is dark at first"
expect_colour step-1-opened 143 885 0D161A 24 "no keyboard at first"

click 524 310
expect_colour step-2-amp 484 310 FF9A3C 40 "a click on AMP lights its LED in the section's orange"

# The UPPER level knob: a drag down of more than the 180-unit range ends at
# the bottom of the range, whatever the patch set.
press_and_move 186 852 0 "$("$python" -c "print(round(200 * $ew / 1440))")"
sleep 2
release
timeout 10 xdotool mousemove 1 1

key k
for _ in $(seq 100); do
  [ "$(setting keysVisible)" = 1 ] && break
  sleep 0.1
done
[ "$(setting keysVisible)" = 1 ] || fail "K did not write keysVisible=\"1\" into $settings"
expect_colour step-3-keys 143 885 F4EBD7 24 "K shows the on-screen keyboard (an ivory key)"
expect_colour step-3-keys 19 850 2E1E12 24 "K shows the keyboard's wooden panel"

# A resize by the editor's corner, as a user drags it: a fifth wider and
# higher, which the corner's fixed proportions keep at scale 0.750 * 1.2.
target="$((ew + ew / 5))x$((eh + eh / 5))"
press_and_move $((1440 - 3)) $((920 - 3)) "$((ew / 5))" "$((eh / 5))"
# The window follows the editor, one pointer move after another; a slow
# build (the sanitizers) draws the whole panel anew at every step and can lag
# many seconds behind the pointer. Wait (up to 60 s) until the window has the
# drag's size before letting go.
for _ in $(seq 120); do
  measure
  [ "${ew}x${eh}" = "$target" ] && break
  sleep 0.5
done
release
[ "${ew}x${eh}" = "$target" ] || fail "the corner drag ended at ${ew}x${eh}, expected $target"
resized_scale=$("$python" -c "print('%.3f' % ($ew / 1440))")
echo "resized to ${ew}x${eh} (scale $resized_scale)"

# The browser last, just before the close: it covers the panel.
# A key the window has not answered within 10 s is pressed again, as a user
# would, up to three times (again, B does not close the browser: its keys are
# the browser's own while it is open). A heavily loaded machine running a
# slow build has been seen to lose one.
for try in 1 2 3; do
  [ "$try" -gt 1 ] && echo "note: B got no answer within 10 s; pressing it again"
  key b
  wait_for_colour step-4-browser 700 150 152026 24 10 && break
done
expect_colour step-4-browser 700 150 152026 24 "B opens the browser over the stage"
expect_colour step-4-browser 484 310 152026 24 "the browser covers the section buttons"

close_window step-5-before-close
stored=$(setting editorScale)
[ "$stored" = "$resized_scale" ] || fail "editorScale is \"$stored\" after the close, expected $resized_scale"
echo "ok: editorScale=\"$stored\" remembered"

# The sound the standalone saved on quitting, against a fresh instrument's.
"$python" "$helper" state "$standalone_settings" saved.state || fail "no saved sound in $standalone_settings"
"$python" "$helper" midi empty.mid
HOME="$work/render-home" timeout 60 "$renderer" --tail 0 --state-out fresh.state empty.mid fresh.wav >render.log 2>&1 \
  || fail "the renderer could not write a fresh state: $(cat render.log)"
HOME="$work/render-home" timeout 60 "$renderer" --tail 0 --state-in saved.state empty.mid saved.wav >>render.log 2>&1 \
  || fail "the renderer refuses the standalone's saved state: $(cat render.log)"
lowest=$("$renderer" --list-params | awk -F'\t' '$2 == "u_level" { print $5 }')
changes=$("$python" "$helper" compare fresh.state saved.state)
expected=$("$python" -c "print('section=4 u_level=%g' % float('$lowest'))")
[ "$changes" = "$expected" ] || fail "the saved sound differs from a fresh one by \"$changes\", expected \"$expected\""
echo "ok: saved state: $changes"

# --- second start: the remembered size, the keyboard and the sound are back.
start_app
expect_size "$stored" "second start"
expect_colour step-6-reopened 143 885 F4EBD7 24 "the keyboard is shown again"
expect_colour step-6-reopened 484 310 FF9A3C 40 "the AMP section is shown again"
close_window step-7-before-close

rm -f ./*.xwd
echo "editor end to end OK"
