#include "convert/EncoderCommand.h"

#include <QRegularExpression>

QString QuoteArgument(const QString& argument) {
  QString quoted = argument;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\"\""));  // three quotes stand for one
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString EncoderCommandLine(const QString& encoder, const QString& input, const QString& output,
                           const SpeedFilters& filters, Streams streams) {
  const QString picture = QStringLiteral("[0:v]setpts=") + filters.video + QStringLiteral("[v]");
  const QString sound = QStringLiteral("[0:a]") + filters.audio + QStringLiteral("[a]");
  QString graph;
  QString maps;
  switch (streams) {
    case Streams::Both:
      graph = picture + QLatin1Char(';') + sound;
      maps = QStringLiteral(" -map \"[v]\" -map \"[a]\"");
      break;
    case Streams::PictureOnly:
      graph = picture;
      maps = QStringLiteral(" -map \"[v]\"");
      break;
    case Streams::SoundOnly:
      graph = sound;
      maps = QStringLiteral(" -map \"[a]\"");
      break;
  }
  return QuoteArgument(encoder) + QStringLiteral(" -i ") + QuoteArgument(input) +
         QStringLiteral(" -filter_complex ") + QuoteArgument(graph) + maps + QLatin1Char(' ') +
         QuoteArgument(output);
}

std::optional<Streams> StreamsWithout(const QString& errorOutput) {
  static const QRegularExpression missing(QStringLiteral(
      "Stream specifier ':([av])' in filtergraph description .* matches no streams"));
  const auto match = missing.match(errorOutput);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1) == QLatin1String("a") ? Streams::PictureOnly : Streams::SoundOnly;
}
