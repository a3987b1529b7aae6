#!/usr/bin/env bash
# Installs the Debian packages the build and the program need (only what is missing) and
# configures and builds the project into build/: the program alone for run.sh, with the tests
# and benchmarks for test.sh. Sourced by run.sh and test.sh.
set -euo pipefail

kardolia_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

kardolia_packages=(
  cmake g++ make
  qt6-base-dev qt6-translations-l10n libgl-dev libicu-dev
  # the print's own PDF writer compresses its pages
  zlib1g-dev
  libx11-dev
  fonts-liberation2 fonts-dejavu-core
  xdg-utils
  # sync: the password in the desktop's secret store
  qtkeychain-qt6-dev
  # the sync tests' own CardDAV server, its password file and test certificate
  radicale apache2-utils openssl
  # the sync test of the stored password: a real secret service and the library QtKeychain
  # reaches it through
  gnome-keyring libsecret-1-0
  # the test of the real window under an X server
  xvfb openbox xdotool x11-utils
  # reading printed PDF files back in the tests; a face without TrueType outlines for the PDF
  # writer's test
  poppler-utils fonts-urw-base35
  # an independent vCard parser the reading of the vCard fixtures is compared with
  python3-vobject
  # recognition: the OCR engine with its Russian and English models and the command the
  # benchmark compares with; the typefaces the generated test cards are rendered in
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-rus tesseract-ocr-eng
  tesseract-ocr-osd pkg-config
  fonts-paratype
  # the Debian package and the check of the installed tree
  dpkg-dev desktop-file-utils appstream lintian
)

# Installs those of the named Debian packages that are missing.
kardolia_install_packages() {
  local missing=()
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Another installation running (an update manager, a second set-up) holds the package lock:
  # wait for it instead of failing at once.
  local wait=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${wait[@]}" update -qq
  "${sudo[@]}" apt-get "${wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

kardolia_install_missing() {
  kardolia_install_packages "${kardolia_packages[@]}"
}

# kardolia_build [program|tests]: the program alone, or with the tests and benchmarks (default).
kardolia_build() {
  local jobs testing=ON
  [ "${1:-tests}" = program ] && testing=OFF
  jobs="$(nproc 2>/dev/null || echo 2)"
  # Warnings fail the build only where asked (CI): a newer compiler elsewhere must not break it.
  cmake -S "$kardolia_root" -B "$kardolia_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING="$testing" -DKARDOLIA_WERROR="${KARDOLIA_WERROR:-OFF}"
  cmake --build "$kardolia_root/build" -j "$jobs"
}

# The whole project with AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/.
kardolia_build_sanitized() {
  local jobs
  jobs="$(nproc 2>/dev/null || echo 2)"
  local flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S "$kardolia_root" -B "$kardolia_root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
  cmake --build "$kardolia_root/build-sanitize" -j "$jobs"
}

# The tests that start threads of ours (the CTest label "threads": the two-thread sort of a large
# listing, the background close of a big replaced file), built with ThreadSanitizer into
# build-tsan/.
kardolia_build_tsan() {
  local jobs
  jobs="$(nproc 2>/dev/null || echo 2)"
  local flags="-fsanitize=thread -fno-omit-frame-pointer"
  cmake -S "$kardolia_root" -B "$kardolia_root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
  cmake --build "$kardolia_root/build-tsan" -j "$jobs" --target kardolia_thread_tests
}

# What fuzz.sh needs, and nothing else: clang with libFuzzer, and what the fuzzed libraries
# build on (the store, the settings file on Qt Core and Gui, the vCard reader on ICU).
kardolia_fuzz_packages=(cmake make clang libclang-rt-14-dev qt6-base-dev libicu-dev)

kardolia_install_fuzzing() {
  kardolia_install_packages "${kardolia_fuzz_packages[@]}"
}
