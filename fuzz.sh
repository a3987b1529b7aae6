#!/usr/bin/env bash
# Runs each libFuzzer target for a given time (seconds, default 600), under
# AddressSanitizer and UndefinedBehaviorSanitizer, built with clang into build-fuzz/.
# An input that breaks a target is written to tests/fuzzinputs/<target>/, where the normal test
# run replays it from then on; commit it with the fix.
#   ./fuzz.sh [seconds] [target…]     targets: record scan (the card store)
#                                     settings settingvalues (the settings file, its values)
#                                     vcard (the vCard reader, export and import)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"
kardolia_install_fuzzing

seconds="${1:-600}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(record scan settings settingvalues vcard)
fi

build="$kardolia_root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$kardolia_root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKARDOLIA_FUZZ=ON -DKARDOLIA_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/#/fuzz_}"

for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  kept="$kardolia_root/tests/fuzzinputs/$target"
  mkdir -p "$corpus" "$kept"
  echo "== fuzz_$target for $seconds s"
  nice -n 19 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$kept/crash-" "$corpus" "$kept"
done
