#!/usr/bin/env bash
# Makes the kinds of clip users bring (phone HDR, camera 4:2:2, odd-sized screen recordings,
# dashcam sound, late streams, files cut short...) into a folder, with an encoder that has
# what their making needs (libx265, libaom, 10-bit libx264, mjpeg). The clips are small and
# short, and all but a few show a white flash with a beep at 1, 2 and 3 s, to measure sync by.
#   bash tests/realworld_clips.sh FOLDER [ENCODER]
set -euo pipefail
out=$1
encoder=${2:-ffmpeg}
mkdir -p "$out"
cd "$out"
ff() { "$encoder" -nostdin -hide_banner -loglevel error -y "$@"; }

# flashes SIZE RATE: black with a one-frame white flash each second, 4 s. (In 4:4:4, where
# odd sizes are whole.)
flashes() {
  echo "color=c=black:s=$1:r=$2:d=4,format=yuv444p,drawbox=t=fill:c=white:enable='gte(n\,$2)*not(mod(n\,$2))'"
}
# beeps RATE: a 1 kHz beep of 1/30 s each second, 4 s, mono.
beeps() {
  echo "aevalsrc='gte(n\,$1)*lt(mod(n\,$1)\,$1/30)*0.5*sin(2*PI*1000*n/$1)':s=$1:d=4"
}
# clip NAME SIZE RATE SOUND-RATE [options...]: the flashes and beeps, H.264 and AAC unless
# the options say otherwise.
clip() {
  local name=$1 size=$2 rate=$3 sound=$4
  shift 4
  ff -f lavfi -i "$(flashes "$size" "$rate")" -f lavfi -i "$(beeps "$sound")" \
    -c:v libx264 -pix_fmt yuv420p -c:a aac "$@" "$name"
}

clip plain.mp4 160x120 30 48000 -ac 2
clip 60fps.mp4 160x120 60 48000 -ac 2
clip h264-422-10bit.mp4 160x120 30 48000 -pix_fmt yuv422p10le
clip odd-444.mp4 161x121 30 48000 -pix_fmt yuv444p
clip odd-mjpeg.mp4 161x121 30 48000 -c:v mjpeg -pix_fmt yuvj422p -q:v 3
clip av1.mp4 160x120 30 48000 -c:v libaom-av1 -cpu-used 8
clip dashcam-8k-mono.mp4 160x120 30 8000
clip mulaw-8k-quicktime.mp4 160x120 30 8000 -c:a pcm_mulaw -f mov
clip dated.mp4 160x120 30 48000 -metadata creation_time=2024-05-01T10:20:30.000000Z \
  -metadata title="Harbour walk" -metadata location=+48.8577+002.2950/
# Filmed upright: the picture is stored on its side with a turn to show it by.
ff -i plain.mp4 -c copy -metadata:s:v:0 rotate=90 rotated.mp4
# Frames 3 and 4 of every 5 dropped; the rest keep their times.
ff -f lavfi -i "$(flashes 160x120 60),select='lt(mod(n\,5)\,2)+eq(mod(n\,5)\,4)'" \
  -f lavfi -i "$(beeps 48000)" -c:v libx264 -pix_fmt yuv420p -fps_mode vfr variable-rate.mp4

# Phone HDR: the picture brought to BT.2020 with the HLG or PQ curve (reference white at 203
# cd/m2), 10-bit HEVC.
for curve in hlg:arib-std-b67 pq:smpte2084; do
  ff -f lavfi -i "$(flashes 160x120 30),format=yuv420p,zscale=tin=bt709:pin=bt709:min=bt709:t=${curve#*:}:p=bt2020:m=bt2020nc:npl=203,format=yuv420p10le" \
    -f lavfi -i "$(beeps 48000)" -c:v libx265 -x265-params log-level=error -tag:v hvc1 \
    -color_primaries bt2020 -color_trc "${curve#*:}" -colorspace bt2020nc -c:a aac \
    "hdr-${curve%%:*}-hevc-10bit.mp4"
done

# One stream starting half a second after the other, the flashes and beeps still together.
ff -i plain.mp4 -c:v copy -af atrim=start=0.5 -c:a aac sound-late.mp4
ff -i plain.mp4 -c:a copy -vf trim=start=0.5 -fps_mode passthrough -c:v libx264 \
  -pix_fmt yuv420p picture-late.mp4

# A camera's interlaced recording: a white bar crossing the picture, caught in fields 1/60 s
# apart, top field first, MPEG-2 as older cameras record it.
ff -f lavfi -i "color=c=black:s=160x120:r=60:d=4[bg];color=c=white:s=16x120:r=60:d=4[bar];
[bg][bar]overlay=x='mod(n*4\,144)':y=0,tinterlace=mode=interleave_top,setfield=tff[out0]" \
  -f lavfi -i "sine=frequency=440:duration=4" -c:v mpeg2video -q:v 2 -flags +ildct+ilme \
  -top 1 -c:a aac interlaced.mp4

# Files that are not whole videos.
: >empty.mp4
printf 'These are the notes for the trip, not a video.\n' >text.mp4
cut_short() {  # SOURCE NAME: the first 60 % of the bytes
  head -c $(($(stat -c %s "$1") * 6 / 10)) "$1" >"$2"
}
cut_short plain.mp4 cut-index-last.mp4
ff -i plain.mp4 -c copy -movflags +faststart plain-index-first.mp4
cut_short plain-index-first.mp4 cut-index-first.mp4
rm plain-index-first.mp4
