#include "convert/EncoderCommand.h"

#include <QRegularExpression>

namespace {

// HDR reference white (203 cd/m2) is taken as the ordinary screen's white: levels up to 70 %
// of it stay as they are, brighter ones roll off smoothly instead of clipping (reference
// white itself ends at 94 %).
const QString kToneMap = QStringLiteral(
    ",zscale=t=linear:npl=203,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:param=0.7:"
    "desat=0,"
    "zscale=t=bt709:m=bt709:r=tv");

QString Number(double value) {
  QString text = QString::number(value, 'f', 6);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

QString PictureChain(const SpeedFilters& filters, const SourcePlan& plan) {
  // Interlaced frames are deinterlaced first: retimed, their woven fields would comb. Where
  // the source does not say, each frame's own flag decides.
  QString chain = QLatin1Char('[') + plan.picture + QLatin1Char(']');
  if (plan.interlaced.value_or(true))
    chain += QStringLiteral("bwdif=mode=send_frame:deint=interlaced,");
  // The encoder's own constant-rate output would pick the retimed frames late; the fps stage
  // shows at each frame time of the source's rate the frame due by then, at most the rate
  // every player plays.
  const QString rate =
      plan.frameRate > kHighestFrameRate ? Number(kHighestFrameRate) : QStringLiteral("source_fps");
  chain += QStringLiteral("setpts=") + filters.video + QStringLiteral(",fps=") + rate +
           QStringLiteral(":round=up");
  // Results are 8-bit 4:2:0, which every player plays, and that needs even sizes: an odd last
  // column or row is cropped, before the colour stages that need whole 2x2 blocks.
  chain += QStringLiteral(",crop=trunc(iw/2)*2:trunc(ih/2)*2");
  if (plan.highDynamicRange) chain += kToneMap;
  return chain + QStringLiteral(",format=yuv420p");
}

QString SoundChain(const SpeedFilters& filters, const SourcePlan& plan) {
  // At one rate the tempo filter's window, and so the delay that makes up for it, is the
  // same length for every source. A sound that starts late gets silence before it, so its
  // lead-in is retimed with it.
  QString sound = QLatin1Char('[') + plan.sound + QLatin1Char(']') +
                  QStringLiteral("aresample=%1:async=1:first_pts=0,").arg(kSoundRate) +
                  filters.audio;
  if (filters.soundDelay > 0) sound += QStringLiteral(",adelay=%1S:all=1").arg(filters.soundDelay);
  return sound;
}

bool StartsAtZeroByDesign(const QString& container) {
  // Their times are the presentation's own, which starts at zero: a later start is a lead-in.
  // (A broadcast capture's times are a clock's, and its start means nothing to keep.)
  return container.startsWith(QLatin1String("mov,")) ||
         container.startsWith(QLatin1String("matroska"));
}

}  // namespace

SourcePlan PlanFor(const MediaFacts& facts) {
  SourcePlan plan;
  if (!facts.readable()) return plan;
  const MediaStream* picture = facts.picture();
  const MediaStream* sound = facts.sound();
  plan.picture = picture ? QStringLiteral("0:%1").arg(picture->index) : QString();
  plan.sound = sound ? QStringLiteral("0:%1").arg(sound->index) : QString();
  if (picture) {
    plan.interlaced = picture->interlaced;
    // The deinterlacer needs three lines and columns; so small a picture has no fields.
    if (!plan.interlaced && (picture->width < 3 || picture->height < 3)) plan.interlaced = false;
    plan.frameRate = picture->frameRate;
  }
  plan.highDynamicRange = facts.highDynamicRange();
  plan.keyedTags = facts.keyedTags;
  if (facts.start && *facts.start > 0 && StartsAtZeroByDesign(facts.container))
    plan.leadIn = *facts.start;
  else
    plan.origin = facts.start.value_or(0);
  return plan;
}

std::optional<double> LongestResult(const MediaFacts& facts, double multiplier) {
  // What the file states, else what could be read of it: a time damaged further on is neither.
  std::optional<double> longest = facts.statedSeconds();
  if (!longest) longest = facts.readableSeconds();
  if (!longest) longest = facts.length;
  if (!longest) return std::nullopt;
  return *longest * multiplier * 1.1 + 5;
}

QStringList EncoderCommand(const QString& encoder, const QString& input, const QString& output,
                           const SpeedFilters& filters, const SourcePlan& plan) {
  const QString picture = PictureChain(filters, plan);
  const QString sound = SoundChain(filters, plan);
  QString graph;
  QStringList maps;
  if (!plan.picture.isEmpty() && !plan.sound.isEmpty()) {
    // A slowed sound ends short of its picture: concatenating an empty second part pads
    // it with silence to the picture's end.
    graph = picture + QStringLiteral(",split[v0][v1];[v1]trim=end_frame=0[v2];") + sound +
            QStringLiteral(
                ",asplit[a0][a1];[a1]atrim=end_sample=0[a2];"
                "[v0][a0][v2][a2]concat=n=2:v=1:a=1[v][a]");
    maps = {QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"),
            QStringLiteral("[a]")};
  } else if (!plan.picture.isEmpty()) {
    graph = picture + QStringLiteral("[v]");
    maps = {QStringLiteral("-map"), QStringLiteral("[v]")};
  } else {
    graph = sound + QStringLiteral("[a]");
    maps = {QStringLiteral("-map"), QStringLiteral("[a]")};
  }
  QStringList command{encoder};
  // The encoder starts every file's times at zero; a lead-in both streams share is given back.
  if (plan.leadIn > 0) command << QStringLiteral("-itsoffset") << Number(plan.leadIn);
  command << QStringLiteral("-i") << input << QStringLiteral("-filter_complex") << graph << maps;
  // Chapters keep the source's times, and with them the container would claim the source's
  // length: the result goes without them. The source's tags go with it, its recording date
  // included, and the keys phones write (place, make, model, the date with its time zone).
  command << QStringLiteral("-map_chapters") << QStringLiteral("-1")
          << QStringLiteral("-map_metadata") << QStringLiteral("0");
  if (plan.keyedTags) command << QStringLiteral("-movflags") << QStringLiteral("use_metadata_tags");
  // Frames keep their times, so a picture that starts late keeps its lead-in. Only warnings
  // and errors are written: every line of the banner, stream list, statistics and summary
  // woke the window to read it, taking a core from the encoder's own threads.
  command << QStringLiteral("-fps_mode") << QStringLiteral("passthrough")
          << QStringLiteral("-loglevel") << QStringLiteral("warning");
  if (plan.longestResult) command << QStringLiteral("-t") << Number(*plan.longestResult);
  command << output;
  return command;
}
