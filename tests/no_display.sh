#!/usr/bin/env bash
# The window started where there is no display, or one that cannot be reached: our own message
# and exit code 1, no abort, and no card file made. Usage: no_display.sh PROGRAM
set -uo pipefail
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME="$work/config"
status=0

check() { # DISPLAY value (empty: unset), the display named in the message
  local display="$1" where="$2" code
  if [ -z "$display" ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" >"$work/out" 2>"$work/err"
  else
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$program" >"$work/out" 2>"$work/err"
  fi
  code=$?
  printf 'kardolia: окну программы нужен графический сеанс (%s).\nЗапустите программу в графическом сеансе; экспорт и импорт vCard работают и без него (kardolia --help).\n' \
    "$where" >"$work/expected"
  if [ "$code" -ne 1 ]; then echo "FAIL ($display): exit code $code"; status=1; fi
  if ! cmp -s "$work/err" "$work/expected"; then
    echo "FAIL ($display): the message differs:"; diff "$work/expected" "$work/err"; status=1
  fi
  if [ -s "$work/out" ]; then echo "FAIL ($display): output on stdout"; status=1; fi
  if [ -e "$work/kardoli.kcf" ]; then echo "FAIL ($display): a card file was made"; status=1; fi
}

check "" "переменные DISPLAY и WAYLAND_DISPLAY не заданы"
# A display number no server answers on.
check ":4093" "не удалось подключиться к дисплею «:4093»"
[ $status -eq 0 ] && echo "no display: message and exit code 1"
exit $status
