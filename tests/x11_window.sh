#!/usr/bin/env bash
# The program under a real X server with a window manager: the titles are exactly the program's
# own (nothing appended by the platform), and the framed window stands in the middle of the
# screen. Usage: x11_window.sh PROGRAM
set -euo pipefail
program="$1"
work="$(mktemp -d)"
display=":$((90 + RANDOM % 400))"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

# No card file: the start-up message comes first, then the window.
cd "$work"
env -u QT_QPA_PLATFORM "$program" >/dev/null 2>&1 &
pids+=($!)

window_named() {
  for _ in $(seq 100); do
    local id
    id="$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)"
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

box="$(window_named "Ошибка открытия файла")" || fail "no message box titled exactly 'Ошибка открытия файла'"
xdotool windowactivate --sync "$box" key Return || true
main="$(window_named "Ostrel Кардолия  v1.30")" || fail "no window titled exactly 'Ostrel Кардолия  v1.30'"
if xwininfo -root -tree | grep -q " — "; then fail "a title carries an added name"; fi

# The framed window's centre is the screen's centre (within a pixel).
sleep 0.5
read -r left right top bottom < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
x="$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print $4}')"
y="$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ {print $4}')"
w="$(xwininfo -id "$main" | awk '/Width:/ {print $2}')"
h="$(xwininfo -id "$main" | awk '/Height:/ {print $2}')"
cx=$(( (x - left) * 2 + w + left + right ))
cy=$(( (y - top) * 2 + h + top + bottom ))
[ $(( cx - 1280 )) -ge -2 ] && [ $(( cx - 1280 )) -le 2 ] || fail "not centred across: frame centre $((cx / 2))"
[ $(( cy - 1024 )) -ge -2 ] && [ $(( cy - 1024 )) -le 2 ] || fail "not centred down: frame centre $((cy / 2))"
[ "$w" -eq 344 ] || fail "client width $w"
echo "titles exact, window ${w}x${h} framed ${left},${right},${top},${bottom}, centred"
