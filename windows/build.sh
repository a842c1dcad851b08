#!/usr/bin/env bash
# Cross-builds Clipvario for Windows x64 from this source, after the host build that
# build.sh makes first (its art tool draws the cursor and the icon).
#   bash windows/build.sh package   dist/Clipvario-<version>-windows-x64.zip
#   bash windows/build.sh test      the test suite, run under Wine
#   bash windows/build.sh all       both, from one build
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
what=${1:-package}
case "$what" in package | test | all) ;; *) echo "usage: bash windows/build.sh package|test|all" >&2; exit 2 ;; esac
jobs=${CLIPVARIO_WIN_JOBS:-$(nproc)}
now() { date +%s; }
t0=$(now)

bash "$here/toolchain.sh" all
eval "$(bash "$here/toolchain.sh" print)"
echo "[time] toolchain ready: $(( $(now) - t0 )) s"

art=$root/build/resources/clipvario_art
[ -x "$art" ] || { echo "the host build's art tool is missing: $art" >&2; exit 2; }
out=$root/build-windows
tests=OFF
[ "$what" = package ] || tests=ON
"$QT_PREFIX/bin/qt-cmake" -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCLIPVARIO_ENCODER="$FFMPEG_PREFIX/bin/ffmpeg.exe" \
  -DCLIPVARIO_SAMPLE_ENCODER="$(command -v ffmpeg)" -DCLIPVARIO_ART_TOOL="$art" \
  -DCLIPVARIO_TESTS=$tests -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh" \
  -DCLIPVARIO_PKG_CONFIG_LIBDIR="$FFMPEG_PREFIX/lib/pkgconfig:$X264_PREFIX/lib/pkgconfig:$DAV1D_PREFIX/lib/pkgconfig:$ZIMG_PREFIX/lib/pkgconfig:$ZLIB_PREFIX/lib/pkgconfig" \
  >"$out.configure.log" 2>&1 ||
  { tail -40 "$out.configure.log"; exit 1; }
cmake --build "$out" --parallel "$jobs"
echo "[time] cross build: $(( $(now) - t0 )) s"

# The program's own source as the zip was built from it: the commit checked out, or outside a
# git checkout of its own (an unpacked source archive, even one inside another checkout) the
# folder's files but what .gitignore leaves out.
source_archive() (
  local archive=$1 prefix=$2
  cd "$root"
  source scripts/sources.sh
  if in_checkout; then
    git diff --quiet HEAD -- ||
      echo "note: changes not committed are not in the zip's source archive" >&2
    git archive --format=zip --prefix="$prefix/" -o "$archive" HEAD
  else
    rm -rf "$out/source" && mkdir -p "$out/source/$prefix"
    project_files | xargs -d '\n' cp -P --parents -t "$out/source/$prefix/"
    cd "$out/source" && cmake -E tar cf "$archive" --format=zip "$prefix"
  fi
)

package() {
  # The version is the one CMake's project() holds.
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
  [ -n "$version" ] || { echo "no project version in $out/CMakeCache.txt" >&2; return 1; }
  local stage=$out/package/Clipvario zip=$root/dist/Clipvario-$version-windows-x64.zip field
  # The executable's version block, which Windows shows, says it too.
  for field in FileVersion ProductVersion; do
    [ "$(strings -el "$out/Clipvario.exe" | grep -x -A1 "$field" | sed -n 2p)" = "$version" ] ||
      { echo "Clipvario.exe's $field is not $version" >&2; return 1; }
  done
  rm -rf "$out/package"
  mkdir -p "$stage/licences/Clipvario" "$stage/licences/Qt" "$stage/licences/FFmpeg" \
    "$stage/licences/x264" "$stage/licences/zimg" "$stage/licences/dav1d" "$stage/licences/zlib" \
    "$root/dist"
  cp "$out/Clipvario.exe" "$out/HAND-M.CUR" "$stage/"
  cp -r "$out/Samples" "$out/x" "$stage/"
  cp "$root/LICENSE" "$stage/licences/Clipvario/LICENSE.txt"
  source_archive "$stage/licences/Clipvario/Clipvario-$version-source.zip" \
    "Clipvario-$version-source"
  cp "$QT_SOURCE"/LICENSES/*.txt "$stage/licences/Qt/"
  cp "$FFMPEG_SOURCE/LICENSE.md" "$FFMPEG_SOURCE/COPYING.GPLv2" "$stage/licences/FFmpeg/"
  cp "$X264_SOURCE/COPYING" "$stage/licences/x264/"
  cp "$ZIMG_SOURCE/COPYING" "$stage/licences/zimg/"
  cp "$DAV1D_SOURCE/COPYING" "$stage/licences/dav1d/"
  cp "$ZLIB_SOURCE/LICENSE" "$stage/licences/zlib/LICENSE.txt"
  cat >"$stage/licences/SOURCES.txt" <<EOF
Clipvario $version is free software under the GNU General Public License version 3 or later
(licences/Clipvario/LICENSE.txt). Its own source, from which this zip was built, is
licences/Clipvario/Clipvario-$version-source.zip.

Clipvario.exe is one static program. It contains:
- Qt $QT_VERSION (Core, Gui, Widgets), from Debian's source package qt6-base $QT_VERSION,
  under the GNU LGPL version 3 (licences/Qt).
- FFmpeg $FFMPEG_VERSION, carried as ffmpeg.exe and built with libx264, zimg, dav1d and zlib,
  from Debian's source packages ffmpeg $FFMPEG_VERSION, x264 $X264_VERSION, zimg $ZIMG_VERSION,
  dav1d $DAV1D_VERSION and zlib $ZLIB_VERSION, under the GNU GPL version 2 or later
  (licences/FFmpeg, licences/x264); zimg under the WTFPL (licences/zimg), dav1d under the BSD
  2-clause licence (licences/dav1d), zlib under the zlib licence (licences/zlib).
The sources: https://sources.debian.org/src/qt6-base/${QT_VERSION#*:}/,
https://sources.debian.org/src/ffmpeg/${FFMPEG_VERSION#*:}/,
https://sources.debian.org/src/x264/${X264_VERSION#*:}/,
https://sources.debian.org/src/zimg/${ZIMG_VERSION#*:}/,
https://sources.debian.org/src/dav1d/${DAV1D_VERSION#*:}/ and
https://sources.debian.org/src/zlib/${ZLIB_VERSION#*:}/. The build steps are in the
project's windows/ folder.
EOF
  # Text files with Windows line ends, so Notepad shows them as written.
  find "$stage/licences" -name '*.txt' -o -name '*.md' -o -name COPYING\* | while read -r f; do
    sed -i 's/\r$//; s/$/\r/' "$f"
  done
  rm -f "$zip"
  (cd "$out/package" && cmake -E tar cf "$zip" --format=zip Clipvario)
  echo "$zip: $(du -h "$zip" | cut -f1) ($(du -sh "$stage" | cut -f1) unpacked)"
}

case "$what" in
  package) package ;;
  test) bash "$here/test.sh" "$out" ;;
  all) package && bash "$here/test.sh" "$out" ;;
esac
echo "[time] windows $what: $(( $(now) - t0 )) s"
