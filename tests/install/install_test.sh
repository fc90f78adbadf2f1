#!/usr/bin/env bash
# Installs the build under a temporary prefix and checks it as a user and a distribution meet it:
# only the programs in bin/, the same result as the build tree, a valid desktop entry and metadata,
# the installed window starting with its samples found; then builds the Debian package and lists
# it, and where CI runs as root installs it, runs the installed programs and removes it again.
#
#   bash tests/install/install_test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pictoweave-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp"
mkdir -p "$TEMP"
fail() { echo "FAILED: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null
echo "== the install tree"
(cd "$prefix" && find . -type f -o -type l | sort)
[ "$(ls "$prefix/bin" | tr '\n' ' ')" = "pictoweave pictoweave-cli " ] || fail "bin/ holds more than the programs"
for file in share/pictoweave/HAND-M.CUR share/pictoweave/drag.ico share/applications/pictoweave.desktop \
            share/icons/hicolor/scalable/apps/pictoweave.svg share/icons/hicolor/48x48/apps/pictoweave.png \
            share/man/man1/pictoweave.1 share/man/man1/pictoweave-cli.1; do
  [ -s "$prefix/$file" ] || fail "$file is missing"
done

echo "== the samples joined from the install and from the build tree"
mkdir -p "$work/installed" "$work/built"
"$prefix/bin/pictoweave-cli" --samples --output "$work/installed" 2> /dev/null
"$build/bin/pictoweave-cli" --samples --output "$work/built" 2> /dev/null
cmp "$work/installed/joined.bmp" "$work/built/joined.bmp" || fail "the installed program joins differently"
"$prefix/bin/pictoweave-cli" --version
"$prefix/bin/pictoweave" --version

echo "== validators"
desktop-file-validate "$prefix/share/applications/pictoweave.desktop"
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml

# The installed window, with a picture opened through its command line: it finds its samples (the
# sample list is recorded at the first start) and shows a window that is not blank.
start_window() {  # program, home
  HOME="$2" PICTOWEAVE_SCREENSHOT="$2/window.png" timeout 60 xvfb-run -a "$1" "$3" > /dev/null 2>&1
  [ -s "$2/window.png" ] || fail "$1 showed no window"
  grep -q '^Snapshot=..*' "$2/.config/Marnwick.ini" || fail "$1 found no samples"
}
if command -v xvfb-run > /dev/null; then
  echo "== the installed window under Xvfb"
  mkdir -p "$work/home"
  start_window "$prefix/bin/pictoweave" "$work/home" "$prefix/share/pictoweave/Samples/Meadow.bmp"
fi

echo "== the Debian package"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" > /dev/null
package=$(ls "$work"/package/pictoweave_*.deb)
dpkg-deb --info "$package" | grep -E "Package|Version|Depends|Section"
dpkg-deb --contents "$package" | sed -E 's/^([^ ]+ +){5}//'
dpkg-deb --field "$package" Depends | grep -q libturbojpeg || fail "the dependencies miss the codec libraries"

if [ "$(id -u)" = 0 ] && [ "${CI:-}" = true ]; then
  echo "== installing the package"
  dpkg -i "$package"
  /usr/bin/pictoweave-cli --version
  mkdir -p "$work/system"
  /usr/bin/pictoweave-cli --samples --output "$work/system" 2> /dev/null
  cmp "$work/system/joined.bmp" "$work/built/joined.bmp" || fail "the packaged program joins differently"
  if command -v xvfb-run > /dev/null; then
    mkdir -p "$work/home2"
    start_window /usr/bin/pictoweave "$work/home2" /usr/share/pictoweave/Samples/Meadow.bmp
  fi
  dpkg -r pictoweave
  [ ! -e /usr/bin/pictoweave ] && [ ! -e /usr/share/pictoweave ] || fail "the package left files behind"
fi
echo "install and package: all checks passed"
