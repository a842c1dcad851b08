#!/usr/bin/env bash
# Makes the kinds of clip users bring (phone HDR, camera 4:2:2, odd-sized screen recordings,
# dashcam sound, late streams, files cut short...) into a folder, with an encoder that has
# what their making needs (libx265, libaom, 10-bit libx264, mjpeg, png, Matroska), and perl for
# the few boxes no encoder option writes. The clips are small and short, and all but a few show
# a white flash with a beep at 1, 2 and 3 s, to measure sync by.
#   bash tests/realworld_clips.sh FOLDER [ENCODER]
set -euo pipefail
out=$1
encoder=${2:-ffmpeg}
probe=$(dirname "$encoder")/ffprobe
[ -x "$probe" ] || probe=ffprobe
mkdir -p "$out"
cd "$out"
ff() { "$encoder" -nostdin -hide_banner -loglevel error -y "$@"; }
# expect FILE STREAMS ENTRY VALUE: the prober reads that value (say, a stream's disposition),
# so a clip is what its name says, whatever this encoder's version did with its options.
expect() {
  local got
  got=$("$probe" -v error -select_streams "$2" -show_entries "$3" -of csv=p=0 "$1")
  got=${got%,}  # a sound's line ends in an empty field
  [ "$got" = "$4" ] || { echo "$1: $2 $3 is '$got', not '$4'" >&2; exit 1; }
}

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
# A phone's everyday recording: 8-bit HEVC with B-frames, tagged as phones tag it.
clip hevc-8bit.mp4 160x120 30 48000 -c:v libx265 -x265-params log-level=error -tag:v hvc1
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
hdr() {  # NAME SIZE CURVE PIXEL-FORMAT (10-bit), its 8-bit sibling first
  ff -f lavfi -i "$(flashes "$2" 30),format=${4%10le},zscale=tin=bt709:pin=bt709:min=bt709:t=$3:p=bt2020:m=bt2020nc:npl=203,format=$4" \
    -f lavfi -i "$(beeps 48000)" -c:v libx265 -x265-params log-level=error -tag:v hvc1 \
    -color_primaries bt2020 -color_trc "$3" -colorspace bt2020nc -c:a aac "$1"
}
hdr hdr-hlg-hevc-10bit.mp4 160x120 arib-std-b67 yuv420p10le
hdr hdr-pq-hevc-10bit.mp4 160x120 smpte2084 yuv420p10le
# At an odd size, as a phone's cropped recording: HEVC keeps 4:2:0 at even sizes only, so this
# one is 4:4:4.
hdr hdr-odd-hevc-10bit.mp4 161x121 smpte2084 yuv444p10le

# One stream starting half a second after the other, the flashes and beeps still together.
ff -i plain.mp4 -c:v copy -af atrim=start=0.5 -c:a aac sound-late.mp4
ff -i plain.mp4 -c:a copy -vf trim=start=0.5 -fps_mode passthrough -c:v libx264 \
  -pix_fmt yuv420p picture-late.mp4
# Both late: the picture from 0.4 s, the sound from 0.7 s (its first block at 0.678 s, as the
# sound encoder's priming goes before it), the flashes and beeps still together.
ff -i plain.mp4 -vf trim=start=0.4 -fps_mode passthrough -c:v libx264 -pix_fmt yuv420p \
  -af atrim=start=0.7 -c:a aac both-late.mp4
expect both-late.mp4 v:0 stream=start_time 0.400000
expect both-late.mp4 a:0 stream=start_time 0.678000

# Matroska whose streams all start 2 s in (cut from a longer recording, its times kept): the
# length Matroska states runs from zero, lead-in and all, so its flashes come from 3 s.
ff -i plain.mp4 -c copy -output_ts_offset 2 late-start.mkv
expect late-start.mkv v:0 stream=start_time 2.000000

# A longer clip cut without encoding again, as `-ss 2 -c copy` cuts: the cut falls between key
# frames, so the frames from the key frame before it stay in the file and an edit list hides
# them. Its flashes and beeps come at the half seconds, none on the cut: 8 of them, from 0.5 s.
# Each flash lasts two frames, as an odd frame is dropped when the picture is sped up.
ff -f lavfi -i "color=c=black:s=160x120:r=30:d=10,format=yuv444p,drawbox=t=fill:c=white:enable='lt(mod(n+15\,30)\,2)'" \
  -f lavfi -i "aevalsrc='lt(mod(n+24000\,48000)\,1600)*0.5*sin(2*PI*1000*n/48000)':s=48000:d=10" \
  -c:v libx264 -pix_fmt yuv420p -c:a aac ten-seconds.mp4
ff -ss 2 -i ten-seconds.mp4 -c copy -t 8 trimmed-copy.mp4
rm ten-seconds.mp4

# A phone's slow motion: 240 frames a second, each flash held 1/15 s so that it outlives the
# drop to a rate that players show.
ff -f lavfi -i "color=c=black:s=160x120:r=240:d=4,format=yuv444p,drawbox=t=fill:c=white:enable='gte(n\,240)*lt(mod(n\,240)\,16)'" \
  -f lavfi -i "$(beeps 48000)" -c:v libx264 -pix_fmt yuv420p -c:a aac slowmo-240fps.mp4
# Paces that change within a clip. A low-light phone clip: its first 2 s at 15 frames a
# second, the rest at 30, joined without encoding again, so that its header tells the first
# part's rate (the encoder's own reading of it is 15).
ff -f lavfi -i "$(flashes 160x120 15),trim=end=2" -c:v libx264 -pix_fmt yuv420p dim.mp4
ff -f lavfi -i "$(flashes 160x120 30),trim=start=2,setpts=PTS-STARTPTS" -c:v libx264 \
  -pix_fmt yuv420p lit.mp4
printf "file '%s'\n" dim.mp4 lit.mp4 >joined.txt
ff -f concat -i joined.txt -f lavfi -i "$(beeps 48000)" -map 0:v -map 1:a -c:v copy -c:a aac \
  low-light-15-then-30.mp4
expect low-light-15-then-30.mp4 v:0 stream=nb_frames 90
rm dim.mp4 lit.mp4 joined.txt
# 3 s at 30 frames a second, then a last one at 120, joined alike.
ff -f lavfi -i "$(flashes 160x120 30),trim=end=3" -c:v libx264 -pix_fmt yuv420p steady.mp4
ff -f lavfi -i "$(flashes 160x120 120),trim=start=3,setpts=PTS-STARTPTS" -c:v libx264 \
  -pix_fmt yuv420p fast.mp4
printf "file '%s'\n" steady.mp4 fast.mp4 >joined.txt
ff -f concat -i joined.txt -f lavfi -i "$(beeps 48000)" -map 0:v -map 1:a -c:v copy -c:a aac \
  30-then-120.mp4
rm steady.mp4 fast.mp4 joined.txt
expect 30-then-120.mp4 v:0 stream=nb_frames 210
# A screen recording on a clock of 1/120 s: pictures come in threes 1/120 s apart, 3 of every 7
# ticks (about 51 a second), each flash held 1/15 s.
ff -f lavfi -i "color=c=black:s=160x120:r=120:d=4,format=yuv444p,drawbox=t=fill:c=white:enable='gte(n\,120)*lt(mod(n\,120)\,8)',select='lt(mod(n\,7)\,3)+not(mod(n\,120))'" \
  -f lavfi -i "$(beeps 48000)" -c:v libx264 -pix_fmt yuv420p -c:a aac -fps_mode vfr \
  -video_track_timescale 120 screen-120-clock.mp4
expect screen-120-clock.mp4 v:0 stream=r_frame_rate 120/1
# The smallest picture there is, progressive.
clip tiny-2x2.mp4 2x2 30 48000

# A phone's own tags, QuickTime keys (mdta) beside the usual ones: where, when (with its time
# zone) and what filmed it.
ff -i plain.mp4 -c copy -movflags use_metadata_tags \
  -metadata com.apple.quicktime.location.ISO6709=+48.8577+002.2950+035.000/ \
  -metadata com.apple.quicktime.creationdate=2024-05-01T12:20:30+0200 \
  -metadata com.apple.quicktime.make=Larkfield -metadata "com.apple.quicktime.model=Pocket 7" \
  iphone-tags.mp4

# Two sound tracks: a commentary (a steady 440 Hz tone) first, not the default; then the main
# sound with the beeps, marked default, which players pick.
ff -f lavfi -i "$(flashes 160x120 30)" -f lavfi -i "sine=frequency=440:duration=4" \
  -f lavfi -i "$(beeps 48000)" -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -c:a aac \
  -metadata:s:a:0 handler_name=Commentary -metadata:s:a:1 handler_name=Main \
  -disposition:a:0 0 -disposition:a:1 default two-sound-tracks.mp4
expect two-sound-tracks.mp4 a:0 stream_disposition=default 0
expect two-sound-tracks.mp4 a:1 stream_disposition=default 1

# Two camera angles: the wide one first, not the default; then the close one, a larger
# picture, marked default, which players show.
ff -f lavfi -i "$(flashes 160x120 30)" -f lavfi -i "$(flashes 240x180 30)" \
  -f lavfi -i "$(beeps 48000)" -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -c:a aac \
  -disposition:v:0 0 -disposition:v:1 default two-angles.mp4
expect two-angles.mp4 v:0 stream_disposition=default 0
expect two-angles.mp4 v:1 stream_disposition=default 1

# Surround sound as discs and broadcasts carry it, a steady tone a channel (front left 300 Hz,
# front right 400, centre 500, low frequencies 80, the left and right surround 700 and 800):
# AC-3 5.1 and E-AC-3 5.0 with their surround at the sides, and 16 channels of PCM in a
# QuickTime file named .mp4.
tones() {  # LAYOUT PITCHES...
  local layout=$1 expr=
  shift
  for pitch in "$@"; do expr+="${expr:+|}0.5*sin(2*PI*$pitch*t)"; done
  echo "aevalsrc='$expr':s=48000:d=4:channel_layout=$layout"
}
ff -f lavfi -i "$(flashes 160x120 30)" -f lavfi -i "$(tones '5.1(side)' 300 400 500 80 700 800)" \
  -c:v libx264 -pix_fmt yuv420p -c:a ac3 surround-ac3-5.1.mp4
expect surround-ac3-5.1.mp4 a:0 stream=channel_layout '5.1(side)'
ff -f lavfi -i "$(flashes 160x120 30)" -f lavfi -i "$(tones '5.0(side)' 300 400 500 700 800)" \
  -c:v libx264 -pix_fmt yuv420p -c:a eac3 surround-eac3-5.0.mp4
expect surround-eac3-5.0.mp4 a:0 stream=channel_layout '5.0(side)'
ff -f lavfi -i "$(flashes 160x120 30)" \
  -f lavfi -i "$(tones hexadecagonal 300 400 500 600 700 800 900 1000 1100 1200 1300 1400 1500 1600 1700 1800)" \
  -c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le -f mov pcm-16-channels.mp4
expect pcm-16-channels.mp4 a:0 stream=channels 16

# Cover art: a PNG kept as an attached picture, which MP4 keeps among the tags (moov/udta).
ff -f lavfi -i "color=c=0x3060c0:s=64x64,drawbox=x=16:y=16:w=32:h=32:t=fill:c=yellow" \
  -frames:v 1 cover.png
# A song: the beeps with their cover and no picture.
ff -f lavfi -i "$(beeps 48000)" -i cover.png -map 0 -map 1 -c:a aac -c:v png \
  -disposition:v attached_pic song-with-cover.mp4
expect song-with-cover.mp4 v stream_disposition=attached_pic 1
# Perl that finds the top-level moov box in the file read whole ($_): its offset in $at.
moov_at='
  my $at = 0;
  while (substr($_, $at + 4, 4) ne "moov") {
    my $size = $at + 8 <= length ? unpack("N", substr($_, $at, 4)) : 0;
    die "no moov\n" if $size < 8;
    $at += $size;
  }
'
# A music video whose tags come before its tracks, as some taggers write them: the cover is the
# file's first stream, the picture second. Moving udta within moov keeps moov's size, so no
# offset into the data changes.
ff -f lavfi -i "$(flashes 160x120 30)" -f lavfi -i "$(beeps 48000)" -i cover.png \
  -map 0 -map 1 -map 2 -c:v:0 libx264 -pix_fmt:v:0 yuv420p -c:a aac -c:v:1 png \
  -disposition:v:1 attached_pic music-video-cover-first.mp4
perl -0777 -i -pe "$moov_at"'
  my ($end, @boxes) = ($at + unpack("N", substr($_, $at, 4)));
  for (my $c = $at + 8; $c < $end; $c += length $boxes[-1]) {
    push @boxes, substr($_, $c, unpack("N", substr($_, $c, 4)));
    die "a box of no size\n" if length $boxes[-1] < 8;
  }
  my @udta = grep { substr($_, 4, 4) eq "udta" } @boxes;
  my @rest = grep { substr($_, 4, 4) ne "udta" } @boxes;  # mvhd first, as the encoder writes
  substr($_, $at + 8, $end - $at - 8) = join "", shift(@rest), @udta, @rest;
' music-video-cover-first.mp4
expect music-video-cover-first.mp4 v:0 stream_disposition=attached_pic 1
rm cover.png

# A QuickTime movie whose header is compressed, as QuickTime's own tools could save it: the
# moov box holds only cmov, the whole moov compressed with zlib. The data comes before it, so
# no offset into the data changes.
ff -i plain.mp4 -c copy -f mov compressed-header.mov
perl -MCompress::Zlib -0777 -i -pe "$moov_at"'
  my $size = unpack("N", substr($_, $at, 4));
  my $moov = substr($_, $at, $size);
  my $packed = compress($moov, 9);
  my $cmov = pack("Na4", 12, "dcom") . "zlib"
    . pack("Na4N", 12 + length $packed, "cmvd", length $moov) . $packed;
  substr($_, $at, $size) = pack("Na4", 16 + length $cmov, "moov")
    . pack("Na4", 8 + length $cmov, "cmov") . $cmov;
' compressed-header.mov
expect compressed-header.mov v:0 stream=duration 4.000000

# A camera's interlaced recording: a white bar crossing the picture, caught in fields 1/60 s
# apart, top field first, MPEG-2 as older cameras record it.
ff -f lavfi -i "color=c=black:s=160x120:r=60:d=4[bg];color=c=white:s=16x120:r=60:d=4[bar];
[bg][bar]overlay=x='mod(n*4\,144)':y=0,tinterlace=mode=interleave_top,setfield=tff[out0]" \
  -f lavfi -i "sine=frequency=440:duration=4" -c:v mpeg2video -q:v 2 -flags +ildct+ilme \
  -top 1 -c:a aac interlaced.mp4

# Files that are not whole videos.
: >empty.mp4
printf 'These are the notes for the trip, not a video.\n' >text.mp4
cut_short() {  # SOURCE NAME [PERCENT]: the first 60 % (or PERCENT) of the bytes
  head -c $(($(stat -c %s "$1") * ${3:-60} / 100)) "$1" >"$2"
}
cut_short plain.mp4 cut-index-last.mp4
ff -i plain.mp4 -c copy -movflags +faststart plain-index-first.mp4
cut_short plain-index-first.mp4 cut-index-first.mp4
rm plain-index-first.mp4
# A fragmented recording (a fragment every half second), which states its whole length up
# front in mvex/mehd as writers that know it do: the encoder leaves that out, so it is written
# here, in the room of the udta box after mvex, so that no byte after moov moves.
clip fragmented.mp4 160x120 30 48000 -g 15 -movflags +frag_keyframe+empty_moov
perl -0777 -i -pe "$moov_at"'
  my $scale = unpack("N", substr($_, $at + 28, 4));  # of mvhd, version 0, the first box
  my ($c, $end) = ($at + 8, $at + unpack("N", substr($_, $at, 4)));
  while (substr($_, $c + 4, 4) ne "mvex") {
    my $size = $c + 8 <= $end ? unpack("N", substr($_, $c, 4)) : 0;
    die "no mvex\n" if $size < 8;
    $c += $size;
  }
  my $size = unpack("N", substr($_, $c, 4));
  die "no udta after mvex\n" unless substr($_, $c + $size + 4, 4) eq "udta";
  my $room = unpack("N", substr($_, $c + $size, 4));
  substr($_, $c, $size + $room) = pack("Na4", $size + 16, "mvex")
    . pack("Na4NN", 16, "mehd", 0, 4 * $scale) . substr($_, $c + 8, $size - 8)
    . pack("Na4", $room - 16, "free") . "\0" x ($room - 24);
' fragmented.mp4
expect fragmented.mp4 v:0 stream=duration 4.000000
cut_short fragmented.mp4 cut-fragmented.mp4
rm fragmented.mp4
# Matroska cut short (its length is in its header, its index at the end), once under its own
# name and once named .mp4 as some download tools save it.
ff -i plain.mp4 -c copy plain.mkv
cut_short plain.mkv cut-matroska.mkv 40
cp cut-matroska.mkv cut-matroska-named.mp4
rm plain.mkv

# Text subtitles and chapters at known times: cues from 0.5 to 1, 2 to 2.5 and 3 to 3.5 s;
# chapters at 0 and 2 s, the second titled with every character FFmpeg's metadata format gives
# a meaning ('=', ';', '#', '\' and a line end), escaped here as that format escapes them.
cat >cues.srt <<'CUES'
1
00:00:00,500 --> 00:00:01,000
One

2
00:00:02,000 --> 00:00:02,500
Two

3
00:00:03,000 --> 00:00:03,500
Three
CUES
# A second track in Matroska, in ASS with a style of its own: cues from 1.25 to 1.75 and
# 2.75 to 3.25 s.
cat >cues.ass <<'CUES'
[Script Info]
ScriptType: v4.00+
PlayResX: 160
PlayResY: 120

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,16,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:01.25,0:00:01.75,Default,,0,0,0,,{\i1}Aside{\i0}
Dialogue: 0,0:00:02.75,0:00:03.25,Default,,0,0,0,,Later
CUES
cat >chapters.txt <<'CHAPTERS'
;FFMETADATA1
[CHAPTER]
TIMEBASE=1/1000
START=0
END=2000
title=Start
[CHAPTER]
TIMEBASE=1/1000
START=2000
END=4000
title=Second \= two\; \#2 \\ and\
[CHAPTER] on a line of its own
CHAPTERS
# MP4 with a mov_text track, in French, named as MP4 names tracks (its handler).
ff -i plain.mp4 -i cues.srt -f ffmetadata -i chapters.txt -map 0 -map 1 -map_chapters 2 \
  -c:v copy -c:a copy -c:s mov_text -metadata:s:s:0 language=fra \
  -metadata:s:s:0 handler_name=Sous-titres subtitled-chapters.mp4
expect subtitled-chapters.mp4 s:0 stream=codec_name mov_text
# Matroska with a SubRip and an ASS track, titled as Matroska titles them, and the chapters;
# its sound as FLAC, which starts at zero as its picture does (AAC's priming would move both).
ff -i plain.mp4 -i cues.srt -i cues.ass -f ffmetadata -i chapters.txt \
  -map 0:v -map 0:a -map 1 -map 2 -map_chapters 3 -c:v copy -c:a flac -c:s:0 srt -c:s:1 ass \
  -metadata:s:s:0 language=ger -metadata:s:s:0 title=Deutsch \
  -metadata:s:s:1 language=eng -metadata:s:s:1 title="English notes" subtitled.mkv
expect subtitled.mkv v:0 stream=start_time 0.000000
expect subtitled.mkv s:0 stream=codec_name subrip
expect subtitled.mkv s:1 stream=codec_name ass
cp subtitled.mkv subtitled-mkv-named.mp4
rm cues.srt cues.ass chapters.txt
