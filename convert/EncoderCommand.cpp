#include "convert/EncoderCommand.h"

#include <QRegularExpression>

QString QuoteArgument(const QString& argument) {
  QString quoted = argument;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\"\""));  // three quotes stand for one
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString EncoderCommandLine(const QString& encoder, const QString& input, const QString& output,
                           const SpeedFilters& filters, Streams streams) {
  // The encoder's own constant-rate output would pick the retimed frames late; the fps stage
  // shows at each frame time of the source's rate the frame due by then.
  const QString picture =
      QStringLiteral("[0:v]setpts=") + filters.video + QStringLiteral(",fps=source_fps:round=up");
  QString sound = QStringLiteral("[0:a]") + filters.audio;
  if (filters.soundDelay > 0) sound += QStringLiteral(",adelay=%1S:all=1").arg(filters.soundDelay);
  QString graph;
  QString maps;
  switch (streams) {
    case Streams::Both:
      // A slowed sound ends short of its picture: concatenating an empty second part pads
      // it with silence to the picture's end.
      graph = picture + QStringLiteral(",split[v0][v1];[v1]trim=end_frame=0[v2];") + sound +
              QStringLiteral(
                  ",asplit[a0][a1];[a1]atrim=end_sample=0[a2];"
                  "[v0][a0][v2][a2]concat=n=2:v=1:a=1[v][a]");
      maps = QStringLiteral(" -map \"[v]\" -map \"[a]\"");
      break;
    case Streams::PictureOnly:
      graph = picture + QStringLiteral("[v]");
      maps = QStringLiteral(" -map \"[v]\"");
      break;
    case Streams::SoundOnly:
      graph = sound + QStringLiteral("[a]");
      maps = QStringLiteral(" -map \"[a]\"");
      break;
  }
  // Chapters keep the source's times, and with them the container would claim the source's
  // length: the result goes without them.
  return QuoteArgument(encoder) + QStringLiteral(" -i ") + QuoteArgument(input) +
         QStringLiteral(" -filter_complex ") + QuoteArgument(graph) + maps +
         QStringLiteral(" -map_chapters -1 ") + QuoteArgument(output);
}

std::optional<Streams> StreamsWithout(const QString& errorOutput) {
  static const QRegularExpression missing(QStringLiteral(
      "Stream specifier ':([av])' in filtergraph description .* matches no streams"));
  const auto match = missing.match(errorOutput);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1) == QLatin1String("a") ? Streams::PictureOnly : Streams::SoundOnly;
}
