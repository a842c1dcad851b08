#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "convert/MediaFacts.h"
#include "convert/SpeedFilters.h"

// Results play on every phone and TV: H.264 level 4.2 holds 1080p at up to 60 pictures a
// second, so no result has more.
inline constexpr double kHighestFrameRate = 60;

// What the command converts of a source and how. Made from what the prober read of it; when it
// read nothing, the first picture and the first sound are taken, and each frame tells whether
// it is interlaced.
struct SourcePlan {
  // The streams converted, as the encoder names them ("0:3"); empty for none.
  QString picture = QStringLiteral("0:v");
  QString sound = QStringLiteral("0:a");
  std::optional<bool> interlaced;  // empty: unknown
  bool highDynamicRange = false;   // mapped to the ordinary range of 8-bit results
  double frameRate = 0;            // the source's pictures per second; 0 when unknown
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
};
SourcePlan PlanFor(const MediaFacts& facts);
// How long the source's result may last at most, retimed by the multiplier: its length with a
// margin for what containers round. Empty when the source's length is unknown.
std::optional<double> LongestResult(const MediaFacts& facts, double multiplier);

// The encoder's command for the fixed temporary files: the program, then its arguments.
QStringList EncoderCommand(const QString& encoder, const QString& input, const QString& output,
                           const SpeedFilters& filters, const SourcePlan& plan = {});
