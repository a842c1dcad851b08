#pragma once

// The words of FFmpeg's log that the prober reads: the only place where it depends on how the
// libraries word a message rather than on what they return. Each tells what no function of
// theirs tells: where the MOV reader found each box, that a track's index contradicts itself,
// and that media lies inside another box. Should their words change, the damaged-file tests
// that depend on them fail (tst_damaged: "a fragment runs past the end", "a fragment of size
// 0" and the picture's mdhd and tkhd one byte longer on the box walk; "the sound's sizes count
// one block" on the sample count; "the first track swallows the next" on media inside a box).
#include <cinttypes>
#include <cstring>

namespace ReaderWords {

// The MOV reader's trace of each box it walks, as formatted: "type:'mdat' parent:'root' sz:
// SIZE READ-SO-FAR PARENT-SIZE", READ-SO-FAR counting the box's own header. Its format starts
// so; the formatted line is read with kBoxWalkLine (type, parent, then the three numbers).
inline constexpr char kBoxWalk[] = "type:'%s' parent:'%s' sz:";
inline constexpr char kBoxWalkLine[] =
    "type:'%4[^']' parent:'%4[^']' sz: %" SCNd64 " %" SCNd64 " %" SCNd64;

// The MOV reader's warning when the sizes of a track's samples do not match their count.
inline constexpr char kWrongSampleCount[] = "wrong sample count\n";

// The MOV reader met media (a track or its data) inside the box it was reading.
inline constexpr char kMediaInsideABox[] = "Broken file, trak/mdat not at top-level";

inline bool TellsBoxWalked(const char* format) {
  return std::strncmp(format, kBoxWalk, sizeof kBoxWalk - 1) == 0;
}
inline bool TellsWrongSampleCount(const char* format) {
  return std::strcmp(format, kWrongSampleCount) == 0;
}
inline bool TellsMediaInsideABox(const char* format) {
  return std::strncmp(format, kMediaInsideABox, sizeof kMediaInsideABox - 1) == 0;
}

}  // namespace ReaderWords
