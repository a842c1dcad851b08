#!/usr/bin/env bash
# Builds the Windows x64 cross toolchain for Clipvario on Debian 12: a static Qt for MinGW-w64
# and a static ffmpeg.exe with libx264, zimg, dav1d and zlib, all from Debian's source packages. Each
# build lands in a cache folder keyed by its source version and a hash of its options; a stamp
# file written last marks it complete, so an interrupted build is redone and a complete one is
# reused.
#   bash windows/toolchain.sh [all|deps|qt|x264|zimg|dav1d|zlib|ffmpeg|print]
#   CLIPVARIO_WIN_CACHE   cache folder (default ~/.cache/clipvario-windows)
#   CLIPVARIO_WIN_JOBS    parallel jobs (default 2)
#   CLIPVARIO_WIN_KEEP_BUILD=1  keep build trees after a successful install
#   CLIPVARIO_WIN_NICE=1  build at the lowest priority, yielding to other work
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${CLIPVARIO_WIN_CACHE:-$HOME/.cache/clipvario-windows}
jobs=${CLIPVARIO_WIN_JOBS:-2}
stage=${1:-all}
# Long steps run at the machine's normal priority: at the lowest one, a busy shared machine
# (CI's) gave them no end in sight. CLIPVARIO_WIN_NICE=1 makes them yield, for a desktop that
# builds it beside other work.
low=()
[ "${CLIPVARIO_WIN_NICE:-0}" = 1 ] && low=(nice -n 19 ionice -c3)
triple=x86_64-w64-mingw32
mkdir -p "$cache/src" "$cache/work"

source "$here/../scripts/packages.sh"

now() { date +%s; }
# CPU seconds of this shell's finished children: on a busy machine the wall time says little.
# `times` must run in this shell, not in a subshell, whose counts start from zero.
cpu_file=$(mktemp); trap 'rm -f "$cpu_file"' EXIT
cpu_mark() { times >"$cpu_file"; }
cpu_read() {
  awk 'NR == 2 { s = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] }
                 printf "%d", s }' "$cpu_file"
}
timed() {  # timed LABEL COMMAND...: runs it and prints how long it took
  local label=$1 t0 c0 rc=0; shift
  t0=$(now); cpu_mark; c0=$(cpu_read)
  "$@" || rc=$?
  cpu_mark
  echo "[time] $label: $(( $(now) - t0 )) s, CPU $(( $(cpu_read) - c0 )) s$([ $rc -eq 0 ] || echo " (failed, exit $rc)")"
  return $rc
}

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
          cmake ninja-build make perl pkg-config nasm dpkg-dev meson autoconf automake libtool
          qt6-base-dev qt6-base-dev-tools wine64 xvfb xauth)

install_packages() {
  install_missing "${packages[@]}"
  echo "packages: ready"
}

# apt-get source needs deb-src entries; mirror the binary entries' archives and suites.
srclist=/etc/apt/sources.list.d/clipvario-deb-src.sources
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  echo "apt: adding deb-src entries ($srclist)"
  local tmp; tmp=$(mktemp)
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$tmp"
    $sudo install -m 644 "$tmp" "$srclist"
  else
    grep -hE '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp"
    $sudo install -m 644 "$tmp" /etc/apt/sources.list.d/clipvario-deb-src.list
  fi
  rm -f "$tmp"
  # The lists may have been read earlier in this run, before these entries existed.
  apt_updated=0
  apt_update_once
}

# Newest version of a source package the archive offers. When the lists know none (a run
# stopped between writing the deb-src entries and reading them), they are read once more.
source_version() {
  local best="" v try
  for try in 1 2; do
    for v in $(apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/{print $2}'); do
      if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
    done
    [ -z "$best" ] && [ $try -eq 1 ] || break
    echo "apt: no source package $1 in the lists; reading them again" >&2
    apt_updated=0
    apt_update_once >&2
  done
  [ -n "$best" ] || { echo "no source package $1 (deb-src missing?)" >&2; return 1; }
  echo "$best"
}

# Unpacks source package NAME at VERSION under $cache/src and prints the folder.
fetch_source() {
  local name=$1 version=$2 upstream dir
  upstream=${version#*:}; upstream=${upstream%-*}
  # No epoch in the folder name: a colon breaks make's search paths.
  dir=$cache/src/$name-${version#*:}
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    ( cd "$dir" && apt_get source -qq --only-source "$name=$version" >&2 )
    touch "$dir/.unpacked"
  fi
  echo "$dir/$name-$upstream"
}

hash_of() { sha256sum | cut -c1-10; }

logs=$cache/logs
mkdir -p "$logs"
step() {  # step LABEL LOG COMMAND...: timed, output to LOG, its tail shown on failure
  local label=$1 log=$2; shift 2
  if ! timed "$label" "$@" >"$log" 2>&1; then
    grep -h '^\[time\]' "$log" || true
    echo "--- last lines of $log" >&2; tail -n 40 "$log" >&2
    return 1
  fi
  grep -h '^\[time\]' "$log" || true
}

# cached NAME PREFIX BUILDER: runs BUILDER unless PREFIX holds a completed build.
cached() {
  local name=$1 prefix=$2 builder=$3 t0
  if [ -f "$prefix/.complete" ]; then echo "$name: cached in $prefix"; return; fi
  echo "$name: building into $prefix"
  rm -rf "$prefix" "$cache/work/$(basename "$prefix")"
  mkdir -p "$prefix" "$cache/work/$(basename "$prefix")"
  t0=$(now)
  # In a subshell: a builder changes folders, and its work folder goes below.
  ( "$builder" "$prefix" "$cache/work/$(basename "$prefix")" )
  [ "${CLIPVARIO_WIN_KEEP_BUILD:-0}" = 1 ] || rm -rf "$cache/work/$(basename "$prefix")"
  { echo "built $(date -u +%FT%TZ) in $(( $(now) - t0 )) s"; echo "$name"; } >"$prefix/.complete"
  echo "[time] $name total: $(( $(now) - t0 )) s"
}

cross_gxx=$triple-g++-posix
cross_gcc=$triple-gcc-posix
compiler_id() { $cross_gxx -dumpfullversion 2>/dev/null; dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null; }

# --- Qt: the host's version, so the host's moc, rcc and uic serve the cross build.
host_cmake_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)/cmake
qt_options=(
  -xplatform win32-g++ -qt-host-path /usr -static -static-runtime -release
  -nomake examples -nomake tests
  -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre
  -no-pkg-config -no-dbus -no-opengl -no-icu
  -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-concurrent
  -no-feature-xml -no-feature-vulkan -no-feature-zstd -no-feature-androiddeployqt
  # Qt Gui compiles its DirectWrite font code only with Direct2D, yet the Windows plugin
  # still calls it: without both it fails to link (QWindowsDirectWriteFontDatabase). GDI fonts.
  -no-feature-direct2d -no-feature-directwrite
)
# Debian's source lacks the tablet library; this only takes effect at the first configure.
qt_cmake_options=(-G Ninja -DFEATURE_tabletevent=OFF)

qt_version() { dpkg-query -W -f='${source:Version}' qt6-base-dev; }
qt_prefix() {
  local v key; v=$(qt_version)
  key=$( { echo "$v"; printf '%s\n' "${qt_options[@]}" "${qt_cmake_options[@]}";
           cat "$here/mingw-w64.cmake"; compiler_id; } | hash_of)
  echo "$cache/qt-${v%%+*}-$key"
}
build_qt() {
  local prefix=$1 work=$2 src
  src=$(fetch_source qt6-base "$(qt_version)")
  # Kept with the build: the installed qt-cmake loads it by this path.
  cp "$here/mingw-w64.cmake" "$prefix/mingw-w64.cmake"
  cd "$work"
  step qt-configure "$logs/qt-configure.log" "${low[@]}" "$src/configure" -prefix "$prefix" \
    "${qt_options[@]}" -- "${qt_cmake_options[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir"
  step qt-build "$logs/qt-build.log" "${low[@]}" cmake --build . --parallel "$jobs"
  step qt-install "$logs/qt-install.log" "${low[@]}" cmake --install .
}

# library_prefix NAME OPTION...: the cache folder of a library's build, keyed by its source
# version (as NAME_version gives it), its options and the compiler.
library_prefix() {
  local name=$1 v key
  shift
  v=$("${name}_version")
  key=$( { echo "$v"; printf '%s\n' "$@"; compiler_id; } | hash_of)
  v=${v#*:}; echo "$cache/$name-${v%-*}-$key"
}

# --- x264, 8-bit only: the program writes yuv420p, and it halves the build.
x264_options=(--host=$triple --cross-prefix=$triple- --enable-static --disable-cli
  --bit-depth=8 --disable-opencl --disable-avs --disable-swscale --disable-lavf
  --disable-ffms --disable-gpac --disable-lsmash --enable-strip)
x264_version() { source_version x264; }
x264_prefix() { library_prefix x264 "${x264_options[@]}"; }
build_x264() {
  local prefix=$1 work=$2 src
  src=$(fetch_source x264 "$(x264_version)")
  cd "$work"
  step x264-configure "$logs/x264-configure.log" env CC=$cross_gcc "${low[@]}" \
    "$src/configure" --prefix="$prefix" "${x264_options[@]}"
  step x264-build "$logs/x264-build.log" "${low[@]}" make -j"$jobs"
  step x264-install "$logs/x264-install.log" make install
}

# --- zimg, for the zscale filter: HDR to SDR conversion of 10-bit BT.2020 sources.
zimg_options=(--host=$triple --enable-static --disable-shared
  --disable-testapp --disable-example --disable-unit-test)
zimg_version() { source_version zimg; }
zimg_prefix() { library_prefix zimg "${zimg_options[@]}"; }
build_zimg() {
  local prefix=$1 work=$2 src
  src=$(fetch_source zimg "$(zimg_version)")
  # autogen.sh writes into the tree it runs in: keep the unpacked source pristine.
  cp -a "$src" "$work/src"
  cd "$work/src"
  step zimg-autogen "$logs/zimg-autogen.log" "${low[@]}" ./autogen.sh
  step zimg-configure "$logs/zimg-configure.log" env CC=$cross_gcc CXX=$cross_gxx "${low[@]}" \
    ./configure --prefix="$prefix" "${zimg_options[@]}"
  step zimg-build "$logs/zimg-build.log" "${low[@]}" make -j"$jobs"
  step zimg-install "$logs/zimg-install.log" make install
}

# --- dav1d, the AV1 decoder: phones and screen recorders now write AV1 in MP4.
dav1d_options=(--buildtype=release --libdir=lib -Ddefault_library=static
  -Denable_tools=false -Denable_tests=false)
dav1d_cross_file() {
  cat <<EOF2
[binaries]
c = '$cross_gcc'
ar = '$triple-ar'
strip = '$triple-strip'
windres = '$triple-windres'
pkgconfig = 'pkg-config'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF2
}
dav1d_version() { source_version dav1d; }
dav1d_prefix() { library_prefix dav1d "${dav1d_options[@]}" "$(dav1d_cross_file)"; }
build_dav1d() {
  local prefix=$1 work=$2 src
  src=$(fetch_source dav1d "$(dav1d_version)")
  dav1d_cross_file >"$work/cross.ini"
  step dav1d-configure "$logs/dav1d-configure.log" "${low[@]}" meson setup "$work/build" "$src" \
    --cross-file "$work/cross.ini" --prefix="$prefix" "${dav1d_options[@]}"
  step dav1d-build "$logs/dav1d-build.log" "${low[@]}" ninja -C "$work/build" -j"$jobs"
  step dav1d-install "$logs/dav1d-install.log" ninja -C "$work/build" install
}

# --- zlib: PNG pictures (cover art) are compressed with it, and so are the headers of some
# QuickTime files and the tracks of some Matroska ones.
zlib_options=(--static)
# The host's own version, as for Qt: the archive's newest may be a security update (of minizip,
# which is not built here) that a mirror without the security suite cannot give.
zlib_version() { dpkg-query -W -f='${source:Version}' zlib1g; }
zlib_prefix() { library_prefix zlib "${zlib_options[@]}"; }
build_zlib() {
  local prefix=$1 work=$2 src
  src=$(fetch_source zlib "$(zlib_version)")
  # configure writes its Makefile into the tree it runs in: keep the unpacked source pristine.
  cp -a "$src" "$work/src"
  cd "$work/src"
  step zlib-configure "$logs/zlib-configure.log" env CHOST=$triple CC=$cross_gcc "${low[@]}" \
    ./configure --prefix="$prefix" "${zlib_options[@]}"
  step zlib-build "$logs/zlib-build.log" "${low[@]}" make -j"$jobs"
  step zlib-install "$logs/zlib-install.log" make install
}

# --- ffmpeg: MP4 (and Matroska) in, MP4 out, H.264/AAC out, the decoders of what MP4 files commonly hold
# (AV1 through dav1d, cover art's PNG through zlib), the bitstream filters that retime a stream
# copied as it is, the filters the program's command line uses (HDR tone mapping through
# zimg, deinterlacing, crop and pad) and those the command-line tool inserts by itself. The
# test clips' sources (colour, boxes, tones) and the raw outputs the tests read frames and
# samples back through cost a few kilobytes and let the tests run on this build.
ffmpeg_options=(
  --arch=x86_64 --target-os=mingw32 --enable-cross-compile --cross-prefix=$triple-
  --cc=$cross_gcc --cxx=$cross_gxx --pkg-config=pkg-config --pkg-config-flags=--static
  # Static libstdc++ and winpthread too (zimg is C++): ffmpeg.exe needs no MinGW DLLs.
  --extra-ldflags=-static
  --disable-everything --disable-autodetect --enable-w32threads
  --disable-shared --enable-static --disable-doc --disable-debug --disable-network
  --disable-ffplay --disable-postproc
  --enable-gpl --enable-libx264 --enable-libzimg --enable-libdav1d --enable-zlib
  --enable-protocol=file,pipe
  --enable-demuxer=mov,ffmetadata,matroska,mpegts
  --enable-muxer=mp4,mov,null,rawvideo,pcm_f32le
  --enable-decoder=h264,hevc,mpeg4,mpeg2video,mpeg1video,mjpeg,vp9,h263
  --enable-decoder=aac,aac_latm,mp3,mp3float,ac3,eac3,opus,alac,flac,pcm_s16le,pcm_s24le,pcm_f32le
  --enable-decoder=rawvideo,pcm_f64le,libdav1d,vp8,vorbis
  --enable-decoder=pcm_mulaw,pcm_alaw,pcm_s16be,pcm_s24be,pcm_s32le,adpcm_ima_qt,mp2
  # What camera, broadcast and editing files carry besides: intermediate codecs, older phones'
  # sound, the other sample formats, and text subtitles.
  --enable-decoder=prores,qtrle,dnxhd,amrnb,amrwb,mp1,mp1float,mp2float,pcm_u8,pcm_s8,dca
  --enable-decoder=pcm_s32be,pcm_f32be,pcm_f64be,pcm_s24daud,pcm_bluray,pcm_dvd,adpcm_ms
  # (configure names the MP4 text codec "movtext"; "mov_text" is ignored without a word)
  --enable-decoder=movtext,subrip,ass,ssa,webvtt
  # Cover art, which songs and music videos carry beside their sound and picture.
  --enable-decoder=png
  --enable-encoder=libx264,aac,rawvideo,pcm_f32le,movtext,png
  # The null muxer's default video codec: without it a bare `-f null -` fails.
  --enable-encoder=wrapped_avframe
  --enable-parser=h264,hevc,mpeg4video,mpegvideo,mjpeg,vp9,h263,aac,aac_latm,mpegaudio,ac3,opus,flac
  --enable-parser=av1,vp8,vorbis,dnxhd,dca
  # A picture (and a subtitle) kept as it is has its times scaled, and a picture its own timing
  # fields rewritten to its new rate.
  --enable-bsf=null,aac_adtstoasc,setts,h264_metadata,hevc_metadata,h264_mp4toannexb,hevc_mp4toannexb
  --enable-filter=setpts,asetpts,atempo,fps,aresample,aformat,format,scale,null,anull,trim,atrim,transpose,hflip,vflip,rotate,split,asplit,copy,acopy,concat,adelay,testsrc,testsrc2,smptehdbars,sine,anullsrc
  --enable-filter=color,drawbox,select,aevalsrc
  --enable-filter=crop,pad,zscale,tonemap,bwdif,yadif,setsar,setparams
  # Slow motion with blended or motion-interpolated pictures.
  --enable-filter=framerate,minterpolate,pan,channelmap,ssim
  --enable-indev=lavfi
)
ffmpeg_version() { source_version ffmpeg; }
ffmpeg_prefix() {
  local v key; v=$(ffmpeg_version)
  key=$( { echo "$v"; printf '%s\n' "${ffmpeg_options[@]}"; basename "$(x264_prefix)"
           basename "$(zimg_prefix)"; basename "$(dav1d_prefix)"; basename "$(zlib_prefix)"
           compiler_id; } | hash_of)
  v=${v#*:}; echo "$cache/ffmpeg-${v%-*}-$key"
}
build_ffmpeg() {
  local prefix=$1 work=$2 src lib pcdirs=()
  for lib in "$(x264_prefix)" "$(zimg_prefix)" "$(dav1d_prefix)" "$(zlib_prefix)"; do
    [ -f "$lib/.complete" ] || { echo "not built: $lib" >&2; return 1; }
    pcdirs+=("$lib/lib/pkgconfig")
  done
  src=$(fetch_source ffmpeg "$(ffmpeg_version)")
  cd "$work"
  # Only these prefixes: the host's .pc files describe Linux libraries.
  step ffmpeg-configure "$logs/ffmpeg-configure.log" \
    env PKG_CONFIG_LIBDIR="$(IFS=:; echo "${pcdirs[*]}")" PKG_CONFIG_PATH= \
    "${low[@]}" "$src/configure" --prefix="$prefix" "${ffmpeg_options[@]}"
  step ffmpeg-build "$logs/ffmpeg-build.log" "${low[@]}" make -j"$jobs"
  step ffmpeg-install "$logs/ffmpeg-install.log" make install
  cp "$work/ffbuild/config.log" "$prefix/config.log" 2>/dev/null || true
}

deps() {
  timed packages install_packages
  timed deb-src ensure_deb_src
  # Asked here, in this shell, so that a stale list is read again once, not in every lookup.
  source_version ffmpeg >/dev/null
}
# ffmpeg links these in: built first.
ffmpeg_libs() {
  cached x264 "$(x264_prefix)" build_x264
  cached zimg "$(zimg_prefix)" build_zimg
  cached dav1d "$(dav1d_prefix)" build_dav1d
  cached zlib "$(zlib_prefix)" build_zlib
}

case "$stage" in
  deps) deps ;;
  qt) deps; cached qt "$(qt_prefix)" build_qt ;;
  x264) deps; cached x264 "$(x264_prefix)" build_x264 ;;
  zimg) deps; cached zimg "$(zimg_prefix)" build_zimg ;;
  dav1d) deps; cached dav1d "$(dav1d_prefix)" build_dav1d ;;
  zlib) deps; cached zlib "$(zlib_prefix)" build_zlib ;;
  ffmpeg) deps; ffmpeg_libs; cached ffmpeg "$(ffmpeg_prefix)" build_ffmpeg ;;
  all)
    t_all=$(now); deps
    ffmpeg_libs
    cached ffmpeg "$(ffmpeg_prefix)" build_ffmpeg
    cached qt "$(qt_prefix)" build_qt
    echo "[time] all: $(( $(now) - t_all )) s" ;;
  print)  # where the builds are (or would be); for other scripts to read
    echo "QT_PREFIX=$(qt_prefix)"
    echo "FFMPEG_PREFIX=$(ffmpeg_prefix)"
    echo "X264_PREFIX=$(x264_prefix)"
    echo "ZIMG_PREFIX=$(zimg_prefix)"
    echo "DAV1D_PREFIX=$(dav1d_prefix)"
    echo "ZLIB_PREFIX=$(zlib_prefix)"
    # The unpacked sources, for their licence texts.
    source_dir() { local u=${2#*:}; u=${u%-*}; echo "$cache/src/$1-${2#*:}/$1-$u"; }
    echo "QT_VERSION=$(qt_version)"; echo "QT_SOURCE=$(source_dir qt6-base "$(qt_version)")"
    echo "FFMPEG_VERSION=$(ffmpeg_version)"; echo "FFMPEG_SOURCE=$(source_dir ffmpeg "$(ffmpeg_version)")"
    echo "X264_VERSION=$(x264_version)"; echo "X264_SOURCE=$(source_dir x264 "$(x264_version)")"
    echo "ZIMG_VERSION=$(zimg_version)"; echo "ZIMG_SOURCE=$(source_dir zimg "$(zimg_version)")"
    echo "DAV1D_VERSION=$(dav1d_version)"; echo "DAV1D_SOURCE=$(source_dir dav1d "$(dav1d_version)")"
    echo "ZLIB_VERSION=$(zlib_version)"; echo "ZLIB_SOURCE=$(source_dir zlib "$(zlib_version)")" ;;
  *) echo "usage: bash windows/toolchain.sh [all|deps|qt|x264|zimg|dav1d|zlib|ffmpeg|print]" >&2; exit 2 ;;
esac
