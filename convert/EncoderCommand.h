#pragma once

#include <QString>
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
};
SourcePlan PlanFor(const MediaFacts& facts);

// The encoder's command line for the fixed temporary files.
QString EncoderCommandLine(const QString& encoder, const QString& input, const QString& output,
                           const SpeedFilters& filters, const SourcePlan& plan = {});

// Which streams a command converts: both, or only the one the source has.
enum class Streams { Both, PictureOnly, SoundOnly };

// One argument of a command line, quoted so that the platform's splitting gives it back whole.
QString QuoteArgument(const QString& argument);

// The stream kind to convert alone when the encoder reports that the input lacks the other
// one the filter graph asked for; none when the error output says nothing of the kind.
std::optional<Streams> StreamsWithout(const QString& errorOutput);

// The line where the encoder says it could not finish its file ("Error writing trailer",
// "Error closing file"); empty when it says nothing of the kind. It may say so and still end
// with 0.
QString UnfinishedLine(const QString& errorOutput);

// The encoder's words on why it failed: the line saying it could not finish its file when
// there is one (its encoders' closing statistics follow that line), else its last line but
// the closing one that only says it failed.
QString EncoderFailureLine(const QString& errorOutput);
