#!/usr/bin/env bash
# The set-up: configured for the program alone (as run.sh does) the build holds no test,
# benchmark or fuzz target; its package installs wait for a package lock another installation
# holds. Usage: setup_build.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake -S "$source_dir" -B "$work/program" -DBUILD_TESTING=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure without tests"; }
targets="$(cmake --build "$work/program" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')"
grep -qx kardolia <<<"$targets" || fail "no program target"
extra="$(grep -E '^(test_|bench_|fuzz_)|worker$|fixture' <<<"$targets" || true)"
[ -z "$extra" ] || fail "built for the program alone: $(tr '\n' ' ' <<<"$extra")"

# apt-get behind a lock: exit 100 unless told to wait for it, as the real one does while
# another installation runs.
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$KARDOLIA_APT_LOG"
for argument in "$@"; do
  case "$argument" in DPkg::Lock::Timeout=[1-9]*) exit 0 ;; esac
done
echo "E: Could not get lock /var/lib/dpkg/lock-frontend" >&2
exit 100
FAKE
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
chmod +x "$work/bin"/*
export KARDOLIA_APT_LOG="$work/apt.log"
(
  export PATH="$work/bin:$PATH"
  source "$source_dir/tools/setup.sh"
  kardolia_install_packages kardolia-missing-package
) >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "the install did not wait for the lock"; }
grep -q "install .*kardolia-missing-package" "$work/apt.log" || fail "no install: $(cat "$work/apt.log")"
echo "program alone: $(wc -l <<<"$targets") targets, none a test; apt-get waits for the lock"
