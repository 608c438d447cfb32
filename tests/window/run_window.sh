#!/usr/bin/env bash
# Runs d3dmarivo in a window on a private Xvfb display: the window appears with the program's caption, Tab
# writes the frame-rate line, the window shows the held picture pixel for pixel as the program's own capture
# of its client area has it, and Alt+F4 closes the program with code 0.
# With "fallback" after them, checks instead that an unreachable display leaves the program headless; with
# "dialog", that a question is a dialog the user answers; with "menus", that the menu bar picks full screen
# and back with the mouse and with the keyboard; with "resize", that dragging the border is limited.
# and with "manager" and the path of x11_window_manager, that minimising holds the rendering until the window
# is restored and that the close button ends the program.
# Usage: run_window.sh <d3dmarivo> <work folder> <sdl|nosdl> [fallback|dialog|menus|resize|manager <helper>].
# Exit code 77: skipped.
set -u
exe=$1
work=$2
sdl=$3
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; [ -f "$work/err.log" ] && cat "$work/err.log"; exit 1; }

[ "$sdl" = sdl ] || skip "built without SDL2"

if [ "${4:-}" = fallback ]; then
  # A display that cannot be reached: one line on standard error, then the headless run to its end.
  rm -rf "$work" && mkdir -p "$work"
  env -u WAYLAND_DISPLAY -u TORLITH_INPUT -u TORLITH_MESSAGEBOX -u TORLITH_MACHINE DISPLAY=:9999 \
    TORLITH_PRESENTER=window "$exe" -AUTOKILL_TIME=30 >"$work/out.log" 2>"$work/err.log"
  status=$?
  [ "$status" = 0 ] || fail "exit code $status"
  [ "$(grep -c "running headless" "$work/err.log")" = 1 ] || fail "not one line about running headless"
  grep -q "Torlith : End of program" "$work/err.log" "$work/out.log" || fail "no \"Torlith : End of program\""
  echo "PASS"
  exit 0
fi
command -v Xvfb >/dev/null || skip "no Xvfb"
command -v xdotool >/dev/null || skip "no xdotool"
command -v python3 >/dev/null || skip "no python3"
# The dialogs draw with the X server's core fonts.
[ "${4:-}" != dialog ] || [ -d /usr/share/fonts/X11/misc ] || skip "no X fonts for dialogs"

rm -rf "$work"
mkdir -p "$work"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the descriptor named by -displayfd, so tests
# running side by side never share a server.
mkdir -p "$work/fb"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -fbdir "$work/fb" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
  n=$(head -n 1 "$work/display" 2>/dev/null)
  if [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$display" ] || skip "Xvfb could not start"
export DISPLAY=$display
unset WAYLAND_DISPLAY TORLITH_INPUT TORLITH_MESSAGEBOX TORLITH_MACHINE

# Waits until the window has the given size; fails naming what was expected.
wait_size() {
  for _ in $(seq 100); do
    xdotool getwindowgeometry "$window" 2>/dev/null | grep -q "Geometry: $1\$" && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting for $2"
    sleep 0.1
  done
  fail "$2 (the window is $(xdotool getwindowgeometry "$window" | grep Geometry))"
}
start_in_window() {
  TORLITH_INPUT="${1:-}" TORLITH_PRESENTER=window "$exe" "-AUTOKILL_TIME=${2:-100000}" >"$work/out.log" 2>"$work/err.log" &
  app_pid=$!
  window=""
  for _ in $(seq 200); do
    window=$(xdotool search --name D3DMarivo 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named D3DMarivo"
  grep -q "running headless" "$work/err.log" && fail "the window presenter fell back to headless"
  # The window shows the menu bar (19 rows) over the 640 x 480 client area.
  wait_size 640x499 "the window at its first size"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
}
# Waits for the program to end by itself and checks it ended well.
wait_for_end() {
  status=""
  for _ in $(seq "${2:-200}"); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      status=$?
      break
    fi
    sleep 0.1
  done
  [ -n "$status" ] || fail "$1 did not end the program"
  app_pid=""
  [ "$status" = 0 ] || fail "exit code $status after $1"
  grep -q "Torlith : End of program" "$work/err.log" "$work/out.log" || fail "no \"Torlith : End of program\""
}
close_with_alt_f4() {
  xdotool key alt+F4
  wait_for_end Alt+F4
}
# The colour of a screen pixel, as rrggbb, from the frame buffer Xvfb keeps.
pixel() {
  cp "$work/fb/Xvfb_screen0" "$work/screen.xwd"
  python3 -c "import sys; sys.path.insert(0, '$here'); from compare_shot import read_xwd; w, h, p = read_xwd('$work/screen.xwd'); print('%02x%02x%02x' % p($1, $2))"
}

# The share of the information window's blue in a rectangle of the screen (x0 y0 x1 y1).
blue_share() {
  cp "$work/fb/Xvfb_screen0" "$work/screen.xwd"
  python3 -c "
import sys; sys.path.insert(0, '$here'); from compare_shot import read_xwd
w, h, p = read_xwd('$work/screen.xwd')
n = sum(1 for y in range($2, $4) for x in range($1, $3) if (lambda c: c[2] > 120 and c[0] < 80 and c[1] < 80)(p(x, y)))
print(int(100 * n / (($3 - $1) * ($4 - $2))))"
}

# Waits until a screen pixel has the colour (rrggbb), up to 5 s.
wait_pixel() {
  for _ in $(seq 20); do
    [ "$(pixel "$1" "$2")" = "$3" ] && return 0
    sleep 0.25
  done
  fail "$4"
}

if [ "${4:-}" = menus ]; then
  # F2 pages the information window: the second page's window reaches further right and down (its text line
  # covers the client area's rectangle 240-350 x 40-58, where the first page shows the ground and the fork).
  start_in_window ""
  eval "$(xdotool getwindowgeometry --shell "$window")"
  sleep 1
  before=$(blue_share $((X + 240)) $((Y + 19 + 40)) $((X + 350)) $((Y + 19 + 58)))
  xdotool key F2 F2
  for _ in $(seq 20); do
    after=$(blue_share $((X + 240)) $((Y + 19 + 40)) $((X + 350)) $((Y + 19 + 58)))
    [ "$after" -gt 50 ] && break
    sleep 0.25
  done
  echo "information window's blue in the rectangle: $before % before F2 F2, $after % after"
  [ "$before" -lt 20 ] && [ "$after" -gt 50 ] || fail "F2 twice did not page the information window"
  # Bar items are 6 pixels a character and 6 each side: Modes spans x 156-197 of the bar's 19 rows; its
  # popup starts at the bar's foot with a 3-pixel frame, Full Screen its first 17-pixel row.
  inside_popup_x=$((X + 199)); inside_popup_y=$((Y + 19 + 3 + 17 + 9 + 8))
  [ "$(pixel $inside_popup_x $inside_popup_y)" = c0c0c0 ] && fail "the picture already has the menu's grey"
  xdotool mousemove --window "$window" 177 9 click 1
  wait_pixel $inside_popup_x $inside_popup_y c0c0c0 "a click on Modes showed no popup"
  xdotool mousemove --window "$window" 190 30 click 1
  wait_size 1280x1024 "full screen covering the display after picking Full Screen"
  grep -q "Full screen 640x480 shown scaled on the 1280x1024 display" "$work/err.log" ||
    fail "full screen did not say it shows 640x480 scaled"
  # Full screen: the 640 x 480 picture is scaled by 2 and centred (32 rows above it); the bar's place opens it.
  sleep 0.5
  xdotool mousemove 354 50 click 1
  wait_pixel $((2 * 199)) $((32 + 2 * (19 + 3 + 17 + 9 + 8))) c0c0c0 "a click at the bar's place showed no popup"
  xdotool mousemove 380 92 click 1
  wait_size 640x499 "the window again after picking Full Screen in full screen"
  # The keyboard: Alt+M opens Modes on Full Screen, Return picks it; Alt+Enter comes back.
  xdotool windowfocus "$window" 2>/dev/null
  xdotool key alt+m
  sleep 0.3
  xdotool key Return
  wait_size 1280x1024 "full screen after Alt+M, Return"
  sleep 0.5
  xdotool key alt+Return
  wait_size 640x499 "the window after Alt+Enter"
  [ "$(grep -c "Initialising D3D" "$work/err.log")" -ge 5 ] || fail "fewer set-ups than the four changes ask"
  close_with_alt_f4
  echo "PASS"
  exit 0
fi

if [ "${4:-}" = manager ]; then
  manager=${5:-none}
  [ -x "$manager" ] || skip "no X client to play the window manager (libx11-dev missing)"
  # 240 frames take 4 s at 60 Hz: minimised right away, the program must still be there after 6 s, and end
  # soon after it is restored.
  start_in_window "" 240
  "$manager" minimise "$window" || fail "could not minimise the window"
  sleep 6
  kill -0 "$app_pid" 2>/dev/null || fail "the program went on rendering while minimised"
  "$manager" restore "$window" || fail "could not restore the window"
  wait_for_end "restoring and rendering 240 frames" 300
  # The close button (the window manager's WM_DELETE_WINDOW) ends the program through its close command.
  start_in_window ""
  "$manager" close "$window" || fail "could not ask the window to close"
  wait_for_end "the close button"
  echo "PASS"
  exit 0
fi

if [ "${4:-}" = resize ]; then
  # Dragging the border: the client area follows, but never below the shell's 128 x 128.
  start_in_window ""
  xdotool windowsize "$window" 400 300
  wait_size 400x300 "the window at the dragged size"
  xdotool windowsize "$window" 50 50
  wait_size 128x147 "the window at its smallest (128 x 128 and the bar)"
  [ "$(grep -c "Initialising D3D" "$work/err.log")" -ge 3 ] || fail "the set-up was not rebuilt at each size"
  close_with_alt_f4
  echo "PASS"
  exit 0
fi

if [ "${4:-}" = dialog ]; then
  # A desktop switched to 256 colours makes the program ask; the question is a dialog that waits for Return.
  printf '100 desktop 1024 768 8\n' >"$work/script.txt"
  TORLITH_INPUT="$work/script.txt" TORLITH_PRESENTER=window "$exe" -AUTOKILL_TIME=100000 >"$work/out.log" 2>"$work/err.log" &
  app_pid=$!
  for _ in $(seq 600); do
    grep -q "is not supported by any 3D device" "$work/err.log" && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its question"
    sleep 0.1
  done
  grep -q "No dialog" "$work/err.log" && fail "the question was not shown as a dialog"
  box=""
  for _ in $(seq 100); do
    # The dialog's window is found by its class list (a name search misses it), named as the program.
    for w in $(xdotool search --class "" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = D3DMarivo ] || continue
      # (the main window is 640 x 480 with its menu bar)
      xdotool getwindowgeometry "$w" | grep -q -E "Geometry: 640x(480|499)" || box=$w
    done
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "no dialog window"
  grep -q "\] -> " "$work/err.log" && fail "the question was answered before the dialog was"
  xdotool windowfocus "$box" 2>/dev/null
  xdotool key --window "$box" Return
  for _ in $(seq 200); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "Return in the dialog did not end the program"
  wait "$app_pid"
  status=$?
  app_pid=""
  [ "$status" = 0 ] || fail "exit code $status"
  grep -q "^\[D3DMarivo\] -> OK$" "$work/err.log" || fail "the dialog's answer was not OK"
  echo "PASS"
  exit 0
fi

# Later on, the program loses the focus (it holds and paints its paused picture) and captures its client area.
printf '300 deactivate\n360 screenshot %s\n' "$work/own.bmp" >"$work/script.txt"
start_in_window "$work/script.txt"
echo "window $window: $(xdotool getwindowname "$window"), $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"
# Tab shows the information window and writes the frame-rate line; press it until the line comes.
seen=0
for _ in $(seq 20); do
  xdotool key Tab
  sleep 0.5
  if grep -q "fps$" "$work/err.log" "$work/out.log"; then seen=1; break; fi
done
[ "$seen" = 1 ] || fail "Tab pressed in the window wrote no frame-rate line"

for _ in $(seq 600); do
  [ -s "$work/own.bmp" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its capture"
  sleep 0.1
done
[ -s "$work/own.bmp" ] || fail "no capture of the client area"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
cp "$work/fb/Xvfb_screen0" "$work/screen.xwd"
python3 "$(dirname "$0")/compare_shot.py" "$work/screen.xwd" "$work/own.bmp" "$X" "$((Y + 19))" 0.01 ||
  fail "the window does not show the client area"

close_with_alt_f4
echo "PASS"
