#pragma once

#include <QPair>
#include <QString>
#include <optional>

#include "convert/EncoderRunner.h"
#include "convert/MediaFacts.h"

// What the encoder's messages say, in words a user can act on.

// Which streams a command converts: both, or only the one the source has.
enum class Streams { Both, PictureOnly, SoundOnly };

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

// What a run that ran out of memory adds to the encoder's words: the limit it ran within.
QString MemoryLimitNote(qint64 limit);

// Why a run gave no result: it could not start, it crashed, or the encoder's own words.
QString FailureReason(const RunResult& run);

// What is wrong with a source the encoder could not read (`input` is its copy), in words a
// user can act on; none when the encoder's words are about something else.
std::optional<QString> SourceFault(const MediaFacts& source, const QString& input,
                                   const QString& errorOutput);

// The encoder's words speak of the private copies: they name the user's files instead (each
// pair is a copy and its file), and a full work folder (`workShown`) is named as what it is.
QString InUserWords(QString failure, const QString& workShown, const QPair<QString, QString>& input,
                    const QPair<QString, QString>& output);
