#!/usr/bin/env bash
# The window's state and place from run to run, under a real X server with a window manager: a
# window closed maximised comes back maximised and goes back to its normal place when it is
# restored, the normal place does not drift from run to run, and a stored minimised state starts
# the window minimised. Usage: x11_window_state.sh PROGRAM
set -euo pipefail
program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

export XDG_CONFIG_HOME="$work/config"
ini="$XDG_CONFIG_HOME/kardoli.ini"
# A card file of one card: the stored place is applied only when the card file opens.
cd "$work"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Иванов;Иван;;;\r\nEND:VCARD\r\n' >one.vcf
: >kardoli.kcf
QT_QPA_PLATFORM=offscreen "$program" --import-vcard one.vcf kardoli.kcf >/dev/null ||
  fail "no card file"

program_pid=""
main=""
start() {
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0" env -u QT_QPA_PLATFORM "$program" \
    >/dev/null 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  main=""
  for _ in $(seq 100); do
    main="$(xdotool search --name '^Ostrel Кардолия  v1.30$' 2>/dev/null | head -1 || true)"
    [ -n "$main" ] && return 0
    sleep 0.1
  done
  fail "run $run: no main window"
}

# The framed window's left, top, right and bottom (one past), as the settings keep them.
frame() {
  local extents left right top bottom x y w h
  extents="$(xprop -id "$main" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | sed 's/,//g')"
  [ -n "$extents" ] || return 1
  read -r left right top bottom <<<"$extents"
  local info
  info="$(xwininfo -id "$main")"
  x="$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")"
  y="$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")"
  w="$(awk '/Width:/ {print $2}' <<<"$info")"
  h="$(awk '/Height:/ {print $2}' <<<"$info")"
  echo "$((x - left)),$((y - top)),$((x + w + right)),$((y + h + bottom))"
}

# The frame once it has stayed the same for half a second.
settled_frame() {
  local last="" now
  for _ in $(seq 50); do
    now="$(frame || true)"
    if [ -n "$now" ] && [ "$now" = "$last" ]; then echo "$now"; return 0; fi
    last="$now"
    sleep 0.5
  done
  return 1
}

maximised() { xprop -id "$main" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
iconic() { xprop -id "$main" WM_STATE 2>/dev/null | grep -q "window state: Iconic"; }

wait_for() {
  for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done
  return 1
}
not() { ! "$@"; }

# A double click on the title bar, as the user maximises and restores.
toggle_maximised() {
  local left top right _
  IFS=, read -r left top right _ <<<"$(frame)"
  local extents
  extents="$(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | sed 's/,//g')"
  local fl fr ft fb
  read -r fl fr ft fb <<<"$extents"
  xdotool mousemove $(((left + right) / 2)) $((top + ft / 2)) click --repeat 2 --delay 80 1
}

# Closed as the user closes it (the window manager's close key), and the program gone.
close_window() {
  # On a loaded machine the key may reach the window before the window manager has given it
  # the focus: it is pressed again, as a user would.
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4 || true
    for _ in $(seq 50); do
      kill -0 "$program_pid" 2>/dev/null || return 0
      sleep 0.1
    done
  done
  fail "run $run: the program did not end"
}

key() { sed -n "s/^$1=//p" "$ini" | tr -d '\r'; }

# Run 1: the window as it first comes (centred), maximised, closed.
run=1
start
normal="$(settled_frame)" || fail "run 1: the window did not settle"
toggle_maximised
wait_for maximised || fail "run 1: the window did not maximise"
settled_frame >/dev/null || fail "run 1: the maximised window did not settle"
close_window
[ "$(key ShowCmd)" = 3 ] || fail "run 1: ShowCmd $(key ShowCmd) after closing maximised"
[ "$(key NormPos)" = "$normal" ] || fail "run 1: NormPos $(key NormPos), the normal frame was $normal"

# Runs 2 and 3: it comes back maximised, and its normal place stays.
for run in 2 3; do
  start
  wait_for maximised || fail "run $run: the window did not come back maximised"
  settled_frame >/dev/null || fail "run $run: the window did not settle"
  maximised || fail "run $run: the window did not stay maximised"
  close_window
  [ "$(key ShowCmd)" = 3 ] || fail "run $run: ShowCmd $(key ShowCmd)"
  [ "$(key NormPos)" = "$normal" ] || fail "run $run: NormPos drifted to $(key NormPos) from $normal"
done

# Run 4: restored from maximised, it goes back to its normal place.
run=4
start
wait_for maximised || fail "run 4: the window did not come back maximised"
settled_frame >/dev/null || fail "run 4: the window did not settle"
toggle_maximised
wait_for not maximised || fail "run 4: the window did not leave the maximised state"
now="$(settled_frame)" || fail "run 4: the restored window did not settle"
[ "$now" = "$normal" ] || fail "run 4: restored to $now, the normal frame was $normal"
close_window
[ "$(key ShowCmd)" = 1 ] || fail "run 4: ShowCmd $(key ShowCmd) after closing normal"
[ "$(key NormPos)" = "$normal" ] || fail "run 4: NormPos $(key NormPos), the frame was $normal"

# Run 5: normal again, where it was.
run=5
start
now="$(settled_frame)" || fail "run 5: the window did not settle"
[ "$now" = "$normal" ] || fail "run 5: the window came at $now, it was at $normal"
maximised && fail "run 5: the window came maximised"
close_window

# Run 6: a stored minimised state starts the window minimised.
run=6
sed -i 's/^ShowCmd=.*\r$/ShowCmd=2\r/' "$ini"
[ "$(key ShowCmd)" = 2 ] || fail "ShowCmd not set to 2"
start
wait_for iconic || fail "run 6: the window did not start minimised"
sleep 1
iconic || fail "run 6: the window did not stay minimised"
kill "$program_pid"

echo "maximised and back over 5 runs at $normal without drift; ShowCmd=2 starts minimised"
