/*
 * Turns the encoder's error output and a run's result into short reasons a user can act on.
 * FailureReason checks, in order, a start failure, a crash, the encoder's own words (with a memory
 * note when it ran out), a bare exit code, and finally a clean exit with no result. SourceFault
 * and InUserWords reword failures that concern the source or the private copies, and
 * StreamsWithout tells which single stream a retry should convert.
 */
#include "convert/EncoderMessages.h"

#include <QRegularExpression>

#include "base/Platform.h"

std::optional<Streams> StreamsWithout(const QString& errorOutput) {
  static const QRegularExpression missing(QStringLiteral(
      "Stream specifier ':([av])' in filtergraph description .* matches no streams"));
  const auto match = missing.match(errorOutput);
  if (!match.hasMatch()) return std::nullopt;
  // A missing ":a" means the graph asked for sound the input lacks, so the picture is converted
  // alone; a missing ":v" means the reverse.
  return match.captured(1) == QLatin1String("a") ? Streams::PictureOnly : Streams::SoundOnly;
}

QString UnfinishedLine(const QString& errorOutput) {
  static const QRegularExpression unfinished(
      QStringLiteral("^.*(Error writing trailer|Error closing file).*$"),
      QRegularExpression::MultilineOption);
  // With no match, captured(0) is empty, so the result is empty too.
  return unfinished.match(errorOutput).captured(0).trimmed();
}

QString EncoderFailureLine(const QString& errorOutput) {
  if (const QString line = UnfinishedLine(errorOutput); !line.isEmpty()) return line;
  static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
  // What an encoder says as it closes after a failure elsewhere is no reason.
  static const QRegularExpression closing(QStringLiteral("frames left in the queue on closing$"));
  const QStringList lines = errorOutput.split(breaks, Qt::SkipEmptyParts);
  // Walks the lines from the last one back. For example, "in.mp4: Invalid data", then "Conversion
  // failed!" yields "in.mp4: Invalid data".
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    const QString line = it->trimmed();
    if (!line.isEmpty() && line != QLatin1String("Conversion failed!") && !line.contains(closing))
      return line;
  }
  return QString();
}

namespace {

// What the encoder and its libraries say when the system gives them no more memory, on each
// system.
bool OutOfMemory(const QString& errorOutput) {
  static const QRegularExpression words(QStringLiteral(
      "Cannot allocate memory|Not enough space|Not enough memory|Out of memory|malloc of size"));
  return errorOutput.contains(words);
}

}  // namespace

QString MemoryLimitNote(qint64 limit) {
  if (limit <= 0) return QString();
  // Shifting by 20 turns bytes into whole megabytes, rounding down; 3221225472 bytes shows as 3072
  // MB.
  return QStringLiteral(" (the encoder may take %1 MB of memory)").arg(limit >> 20);
}

QString FailureReason(const RunResult& run) {
  if (!run.started)
    return QStringLiteral("the encoder could not be started (%1)").arg(run.errorTail);
  if (run.crashed)
    return QStringLiteral("the encoder stopped unexpectedly (%1)")
        .arg(Platform::CrashDescription(run.code));
  QString line = EncoderFailureLine(run.errorTail);
  if (OutOfMemory(run.errorTail)) line += MemoryLimitNote(run.memoryLimit);
  // Exit code 0 with nothing to say still counts as a failure, because the caller asks only when
  // no result came.
  if (run.code != 0)
    return line.isEmpty() ? QStringLiteral("the encoder failed with exit code %1").arg(run.code)
                          : line;
  return QStringLiteral("the encoder produced no output");
}

std::optional<QString> SourceFault(const MediaFacts& source, const QString& input,
                                   const QString& errorOutput) {
  // A full work folder is named as what it is, whatever the source (see InUserWords).
  if (errorOutput.contains(QLatin1String("No space left on device"))) return std::nullopt;
  // These facts decide before any of the encoder's text is read.
  if (source.cut || (source.readable() && source.incomplete()))
    return QStringLiteral("the file is incomplete");
  // The encoder names its input first when it cannot make sense of it (on Windows its lines
  // end with a carriage return too).
  const QRegularExpression unreadable(
      QStringLiteral("^") + QRegularExpression::escape(input) +
          QStringLiteral(": (Invalid data found when processing input|End of file)\\r?$"),
      QRegularExpression::MultilineOption);
  if (errorOutput.contains(unreadable) ||
      errorOutput.contains(QLatin1String("moov atom not found")))
    return QStringLiteral("the file is not a video or is damaged");
  return std::nullopt;
}

QString InUserWords(QString failure, const QString& workShown, const QPair<QString, QString>& input,
                    const QPair<QString, QString>& output) {
  // A full disk counts as the work folder's only when the message names one of the copies;
  // otherwise the encoder's words are kept.
  const bool aboutCopies = failure.contains(input.first) || failure.contains(output.first);
  if (aboutCopies && failure.contains(QLatin1String("No space left on device")))
    return QStringLiteral("there is no space left in the temporary folder %1").arg(workShown);
  // Every occurrence of each copy's path is replaced by the user's own file.
  return failure.replace(input.first, input.second).replace(output.first, output.second);
}
