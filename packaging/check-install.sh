#!/usr/bin/env bash
# Installs the build into a scratch folder and checks it as a desktop would read it: the files
# are where the desktop looks for them, and the desktop file and the metainfo are valid. Then
# builds the Debian package and checks it with lintian.
set -euo pipefail
build_dir="$1"
expected_version="$2"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build_dir" --prefix /usr >/dev/null
root="$stage/usr"
id=org.kardolia.Kardolia
status=0
for file in \
  bin/kardolia \
  share/applications/$id.desktop \
  share/metainfo/$id.metainfo.xml \
  share/mime/packages/$id.xml \
  share/icons/hicolor/scalable/apps/$id.svg \
  share/icons/hicolor/48x48/apps/$id.png \
  share/man/man1/kardolia.1.gz \
  share/doc/kardolia/copyright \
  share/doc/kardolia/changelog.gz; do
  if [ ! -f "$root/$file" ]; then
    echo "missing: /usr/$file"
    status=1
  fi
done
[ -x "$root/bin/kardolia" ] || { echo "not executable: /usr/bin/kardolia"; status=1; }
desktop-file-validate "$root/share/applications/$id.desktop" || status=1
appstreamcli validate --no-net --explain "$root/share/metainfo/$id.metainfo.xml" || status=1
grep -q '^Icon='"$id"'$' "$root/share/applications/$id.desktop" || { echo "icon name"; status=1; }
# The installed program answers without a display.
version="$("$root/bin/kardolia" --version)"
[ "$version" = "kardolia $expected_version" ] || { echo "version: $version"; status=1; }

# The Debian package: lintian finds no error in it, and it names what the program loads at run
# time (Russian texts of Qt's dialogs, a proportional font) among its dependencies.
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$stage/deb" >"$stage/cpack.log" 2>&1 ||
  { cat "$stage/cpack.log"; echo "cpack failed"; exit 1; }
deb="$(ls "$stage"/deb/kardolia_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
for package in qt6-translations-l10n fonts-dejavu-core qt6-qpa-plugins fonts-liberation2; do
  grep -qE "(^|, )$package(,| |$)" <<<"$depends" || { echo "Depends lacks $package: $depends"; status=1; }
done
lintian --fail-on error,warning --tag-display-limit 0 "$deb" || { echo "lintian: $(basename "$deb")"; status=1; }
exit $status
