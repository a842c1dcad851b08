#pragma once

#include <QString>
#include <optional>

#include "convert/SpeedFilters.h"

// The encoder's command line for the fixed temporary files. Without a picture or without a
// sound track only the other one is mapped.
enum class Streams { Both, PictureOnly, SoundOnly };
// A picture in high dynamic range is mapped to the ordinary range of 8-bit results.
enum class Colours { Ordinary, HighDynamicRange };
QString EncoderCommandLine(const QString& encoder, const QString& input, const QString& output,
                           const SpeedFilters& filters, Streams streams = Streams::Both,
                           Colours colours = Colours::Ordinary);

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
