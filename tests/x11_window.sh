#!/usr/bin/env bash
# The program under a real X server with a window manager: the titles are exactly the program's
# own (nothing appended by the platform), the framed window stands in the middle of the screen,
# the framed about box in the middle of the framed window, the window is matched to its launcher
# by its class and carries the packaged icon, and help says so where no program opens its page.
# Usage: x11_window.sh PROGRAM DESKTOP_FILE
set -euo pipefail
program="$1"
desktop_file="$2"
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

# Settings of the test's own: a stored place would override the centring checked here, and the
# user's configuration is left alone.
export XDG_CONFIG_HOME="$work/config"

# No card file: the start-up message comes first, then the window.
cd "$work"
# Under AddressSanitizer: the X keyboard library hands strndup() a name without a final zero,
# which strict string checks take for an overflow that is not there.
# No program to open pages with: no xdg-open or browser on its PATH (checked with help below).
mkdir html && echo '<html></html>' >html/index.html
ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0" \
  env -u QT_QPA_PLATFORM -u BROWSER -u DEFAULT_BROWSER PATH=/nonexistent "$program" \
  >/dev/null 2>&1 &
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

# The framed window's centre is the screen's centre (within a pixel), once the window manager has
# framed it and the window has been placed again.
centred=""
for _ in $(seq 50); do
  extents="$(xprop -id "$main" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | sed 's/,//g')"
  if [ -n "$extents" ]; then
    read -r left right top bottom <<<"$extents"
    x="$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print $4}')"
    y="$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ {print $4}')"
    w="$(xwininfo -id "$main" | awk '/Width:/ {print $2}')"
    h="$(xwininfo -id "$main" | awk '/Height:/ {print $2}')"
    cx=$(( (x - left) * 2 + w + left + right - 1280 ))
    cy=$(( (y - top) * 2 + h + top + bottom - 1024 ))
    if [ "${cx#-}" -le 2 ] && [ "${cy#-}" -le 2 ]; then centred=yes; break; fi
  fi
  sleep 0.1
done
[ -n "$centred" ] || fail "the framed window is not centred: frame ${extents:-none}, client ${x:-?},${y:-?} ${w:-?}x${h:-?}"
[ "$w" -eq 344 ] || fail "client width $w"
echo "titles exact, window ${w}x${h} framed ${left},${right},${top},${bottom}, centred"

# The framed window's centre, doubled (so that it stays a whole number): "x y".
framed_centre() {
  local extents left right top bottom info x y w h
  extents="$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | sed 's/,//g')"
  [ -n "$extents" ] || return 1
  read -r left right top bottom <<<"$extents"
  info="$(xwininfo -id "$1")"
  x="$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")"
  y="$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")"
  w="$(awk '/Width:/ {print $2}' <<<"$info")"
  h="$(awk '/Height:/ {print $2}' <<<"$info")"
  echo "$(( (x - left) * 2 + w + left + right )) $(( (y - top) * 2 + h + top + bottom ))"
}

# "О программе", the last item of the last menu, from the keyboard; twice, as the box is kept and
# shown again. Its framed centre is the window's within two pixels (the first time its own frame
# is not known yet, and the window's stands in for it).
read -r wx wy <<<"$(framed_centre "$main")"
for round in 1 2; do
  xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key alt
  sleep 0.3
  xdotool key Right Right Down
  sleep 0.3
  xdotool key Up Return
  about="$(window_named "Ostrel О программе")" || fail "no about box titled exactly 'Ostrel О программе'"
  placed=""
  for _ in $(seq 50); do
    if centre="$(framed_centre "$about")"; then
      read -r ax ay <<<"$centre"
      dx=$(( ax - wx )); dy=$(( ay - wy ))
      if [ "${dx#-}" -le 4 ] && [ "${dy#-}" -le 4 ]; then placed=yes; break; fi
    fi
    sleep 0.1
  done
  [ -n "$placed" ] || fail "about box $round: its centre is off the window's by $((dx / 2)),$((dy / 2))"
  xdotool windowactivate --sync "$about" key Return >/dev/null 2>&1 || true
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Ostrel О программе\$" >/dev/null 2>&1 || break
    sleep 0.1
  done
done
echo "the about box stands in the middle of the window"

# The desktop matches the window to its launcher by the class the desktop file names.
class="$(xprop -id "$main" WM_CLASS | sed -n 's/.*= "[^"]*", "\(.*\)"$/\1/p')"
startup_class="$(sed -n 's/^StartupWMClass=//p' "$desktop_file")"
[ -n "$startup_class" ] && [ "$class" = "$startup_class" ] ||
  fail "window class '$class', the desktop file's StartupWMClass '$startup_class'"
# The packaged icon is one 48 x 48 picture; a theme's icon or the style's come in several sizes.
icons="$(xprop -id "$main" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' || true)"
[ "$icons" = "Icon (48 x 48)" ] || fail "window icons: ${icons:-none}"
echo "window class $class, icon 48 x 48"

# F1 on the real server: with no program for the page, a message box says so.
xdotool windowactivate --sync "$main" key F1 || true
window_named "Помощь" >/dev/null || fail "F1 without a program for pages: no box titled 'Помощь'"
echo "F1 without a program for pages: the box 'Помощь'"
