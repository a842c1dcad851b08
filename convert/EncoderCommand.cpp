#include "convert/EncoderCommand.h"

#include <QRegularExpression>

QString QuoteArgument(const QString& argument) {
  QString quoted = argument;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\"\""));  // three quotes stand for one
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

// HDR reference white (203 cd/m2) is taken as the ordinary screen's white: levels up to 70 %
// of it stay as they are, brighter ones roll off smoothly instead of clipping (reference
// white itself ends at 94 %).
const QString kToneMap = QStringLiteral(
    ",zscale=t=linear:npl=203,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:param=0.7:"
    "desat=0,"
    "zscale=t=bt709:m=bt709:r=tv");

QString PictureChain(const SpeedFilters& filters, Colours colours) {
  // Interlaced frames are deinterlaced first: retimed, their woven fields would comb. The
  // encoder's own constant-rate output would pick the retimed frames late; the fps stage
  // shows at each frame time of the source's rate the frame due by then. Results are 8-bit
  // 4:2:0, which every player plays, and that needs even sizes: an odd last column or row
  // is cropped.
  return QStringLiteral("[0:v]bwdif=mode=send_frame:deint=interlaced,setpts=") + filters.video +
         QStringLiteral(",fps=source_fps:round=up") +
         (colours == Colours::HighDynamicRange ? kToneMap : QString()) +
         QStringLiteral(",crop=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p");
}

QString SoundChain(const SpeedFilters& filters) {
  // At one rate the tempo filter's window, and so the delay that makes up for it, is the
  // same length for every source. A sound that starts late gets silence before it, so its
  // lead-in is retimed with it.
  QString sound =
      QStringLiteral("[0:a]aresample=%1:async=1:first_pts=0,").arg(kSoundRate) + filters.audio;
  if (filters.soundDelay > 0) sound += QStringLiteral(",adelay=%1S:all=1").arg(filters.soundDelay);
  return sound;
}

}  // namespace

QString EncoderCommandLine(const QString& encoder, const QString& input, const QString& output,
                           const SpeedFilters& filters, Streams streams, Colours colours) {
  const QString picture = PictureChain(filters, colours);
  const QString sound = SoundChain(filters);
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
  // length: the result goes without them. The source's tags go with it, its recording date
  // included. Frames keep their times, so a picture that starts late keeps its lead-in.
  // Only warnings and errors are written: every line of the banner, stream list, statistics
  // and summary woke the window to read it, taking a core from the encoder's own threads.
  return QuoteArgument(encoder) + QStringLiteral(" -i ") + QuoteArgument(input) +
         QStringLiteral(" -filter_complex ") + QuoteArgument(graph) + maps +
         QStringLiteral(
             " -map_chapters -1 -map_metadata 0 -fps_mode passthrough -loglevel warning ") +
         QuoteArgument(output);
}

std::optional<Streams> StreamsWithout(const QString& errorOutput) {
  static const QRegularExpression missing(QStringLiteral(
      "Stream specifier ':([av])' in filtergraph description .* matches no streams"));
  const auto match = missing.match(errorOutput);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1) == QLatin1String("a") ? Streams::PictureOnly : Streams::SoundOnly;
}

QString UnfinishedLine(const QString& errorOutput) {
  static const QRegularExpression unfinished(
      QStringLiteral("^.*(Error writing trailer|Error closing file).*$"),
      QRegularExpression::MultilineOption);
  return unfinished.match(errorOutput).captured(0).trimmed();
}

QString EncoderFailureLine(const QString& errorOutput) {
  if (const QString line = UnfinishedLine(errorOutput); !line.isEmpty()) return line;
  static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
  const QStringList lines = errorOutput.split(breaks, Qt::SkipEmptyParts);
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    const QString line = it->trimmed();
    if (!line.isEmpty() && line != QLatin1String("Conversion failed!")) return line;
  }
  return QString();
}
