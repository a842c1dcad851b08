#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "convert/MediaFacts.h"
#include "convert/SpeedFilters.h"

// Results play on every phone and TV: H.264 level 4.2 holds 1080p at up to 60 pictures a
// second, so no result has more.
inline constexpr double kHighestFrameRate = 60;

// How slowed pictures fill the time between them: each shown again until the next, neighbours
// mixed, or pictures made between them from their motion.
enum class SlowMotion { Repeat, Blend, Interpolate };

// How a batch retimes its sources, as it took the choices at its start.
struct Retiming {
  double multiplier = 1;  // a result's times over its source's
  // The picture copied as it is, its times scaled, where its codec and rate allow.
  bool keepPicture = false;
  SlowMotion slowMotion = SlowMotion::Repeat;
};

// The named encoders and their settings, chosen by measurement (see the README): camera-like
// clips keep an SSIM of at least 0.98 against their source retimed alike.
inline constexpr int kPictureQuality = 21;  // x264's constant rate factor
inline const char* const kPicturePreset = "medium";
inline constexpr int kSoundBitsPerChannel = 96000;
inline const char* const kPictureEncoder = "libx264";
inline const char* const kSoundEncoder = "aac";

// A text subtitle stream the result keeps: copied as it is where MP4 carries it (mov_text),
// else written as mov_text into a file of its own first, with its title as the track's name.
struct KeptSubtitle {
  int index = -1;  // in the source
  bool copied = true;
  QString title;
};

// What the result keeps beside the picture and the sound, retimed with them.
struct SourceExtras {
  QList<KeptSubtitle> subtitles;  // in the source's order; picture subtitles are left out
  QString subtitleFile;           // the converted subtitles' file, once written; empty for none
  QList<MediaChapter> chapters;   // at their times in the result
  QString chapterFile;            // the chapters' file (ffmetadata), once written
};

// What the command converts of a source and how. Made from what the prober read of it; when it
// read nothing, the first picture and the first sound are taken, and each frame tells whether
// it is interlaced.
struct SourcePlan {
  // The streams converted, as the encoder names them ("0:3"); empty for none.
  QString picture = QStringLiteral("0:v");
  QString sound = QStringLiteral("0:a");
  std::optional<bool> interlaced;  // empty: unknown
  bool highDynamicRange = false;   // mapped to the ordinary range of 8-bit results
  double frameRate = 0;            // the pictures a second its fastest part has; 0 when unknown
  // Where the source's timeline starts when both streams start late: kept before them.
  double leadIn = 0;
  // The time in the source that is zero in the result: where the encoder starts the result's
  // times when no lead-in is kept.
  double origin = 0;
  // Its tags include keys as phones name them, which only a list of keys holds (the usual
  // boxes, which more players read, hold the rest).
  bool keyedTags = false;
  // The longest result the source's length allows: the encoder stops there, whatever times a
  // damaged file claims further on. Empty when the length is unknown.
  std::optional<double> longestResult;
  // The picture copied as it is, its times scaled: no decoding, no encoding. Its codec ("h264",
  // "hevc") names the filter that rewrites its own timing fields to its new rate.
  bool copyPicture = false;
  QString pictureCodec;
  double copiedRate = 0;  // the copied picture's rate once retimed
  // An encoded picture's rate: 0 for the source's own (at most kHighestFrameRate).
  double resultRate = 0;
  SlowMotion slowMotion = SlowMotion::Repeat;  // as it applies: only to a picture slowed down
  int soundChannels = 2;
  // The channel layout the sound is written in, where its own is not one AAC names; empty to
  // keep its own.
  QString soundLayout;
  SourceExtras extras;
};
SourcePlan PlanFor(const MediaFacts& facts, const Retiming& retiming = {});
// How long the source's result may last at most, retimed by the multiplier: its length with a
// margin for what containers round. Empty when the source's length is unknown.
std::optional<double> LongestResult(const MediaFacts& facts, double multiplier);

// The encoder's command for the fixed temporary files: the program, then its arguments.
QStringList EncoderCommand(const QString& encoder, const QString& input, const QString& output,
                           const SpeedFilters& filters, const SourcePlan& plan = {});

// The subtitles that are written as mov_text before the result is made.
bool ConvertsSubtitles(const SourcePlan& plan);
// The encoder's command that writes them, as they are timed in the source, into an MP4 of
// their own; the result's command copies them from there, retimed.
QStringList SubtitleCommand(const QString& encoder, const QString& input, const QString& output,
                            const SourcePlan& plan);
