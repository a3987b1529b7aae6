#!/usr/bin/env bash
# The real program's progress on the command line: a line on standard error when that is a
# terminal (a pseudo-terminal made by script(1)), nothing at all when it is a pipe or a file.
# Usage: cli_progress.sh PROGRAM VCARD_FILE
set -uo pipefail
program="$1"
vcard="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
status=0

"$program" --import-vcard "$vcard" cards.kcf >out 2>err
if [ $? -ne 0 ]; then echo "FAIL: the import failed: $(cat err)"; exit 1; fi
if [ -s err ]; then echo "FAIL: the import wrote to a file as standard error:"; cat err; status=1; fi
"$program" --export-vcard all.vcf cards.kcf 2>&1 >out | cat >piped
if [ -s piped ]; then echo "FAIL: the export wrote to a pipe as standard error:"; cat piped; status=1; fi

if command -v script >/dev/null; then
  script -qec "'$program' --export-vcard again.vcf cards.kcf 2>&1 >out2" /dev/null >tty </dev/null
  if ! grep -q 'Экспорт в vCard: 100%' tty; then
    echo "FAIL: no progress on a terminal:"; cat -A tty; status=1
  fi
  if ! cmp -s all.vcf again.vcf; then echo "FAIL: the two exports differ"; status=1; fi
else
  echo "script(1) missing: the terminal case is not checked"
fi
exit $status
