#include "convert/EncoderCommand.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "convert/Chapters.h"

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

// A rate as a ratio the timing fields hold exactly: NTSC's thousandths where it is one of them.
QString Ratio(double rate) {
  for (const int denominator : {1, 1001, 1000, 1000000}) {
    const double numerator = std::round(rate * denominator);
    if (std::abs(numerator / denominator - rate) <= 1e-6 * rate) {
      const qint64 common = std::gcd(qint64(numerator), qint64(denominator));
      return QStringLiteral("%1/%2").arg(qint64(numerator) / common).arg(denominator / common);
    }
  }
  return Number(rate);
}

// A picture rate as the filters take it: NTSC's exactly, so that its frames' times do not
// drift from the source's over a long clip.
QString RateText(double rate) {
  const QString ratio = Ratio(rate);
  return ratio.endsWith(QLatin1String("/1001")) ? ratio : Number(rate);
}

// The encoded picture's rate: the rate the plan chose, else the source's own (at most what
// every player plays). Only where nothing in the file tells a rate, the encoder's own guess.
QString RateOf(const SourcePlan& plan) {
  if (plan.resultRate > 0) return RateText(plan.resultRate);
  if (plan.frameRate > 0) return RateText(std::min(plan.frameRate, kHighestFrameRate));
  return QStringLiteral("source_fps");
}

QString PictureChain(const SpeedFilters& filters, const SourcePlan& plan) {
  // Interlaced frames are deinterlaced first: retimed, their woven fields would comb. Where
  // the source does not say, each frame's own flag decides.
  QString chain = QLatin1Char('[') + plan.picture + QLatin1Char(']');
  if (plan.interlaced.value_or(true))
    chain += QStringLiteral("bwdif=mode=send_frame:deint=interlaced,");
  chain += QStringLiteral("setpts=") + filters.video;
  // The encoder's own constant-rate output would pick the retimed frames late; the fps stage
  // shows at each frame time of the result's rate the frame due by then.
  if (plan.slowMotion == SlowMotion::Repeat)
    chain += QStringLiteral(",fps=") + RateOf(plan) + QStringLiteral(":round=up");
  // Results are 8-bit 4:2:0, which every player plays, and that needs even sizes: an odd last
  // column or row is cropped, before the colour stages that need whole 2x2 blocks.
  chain += QStringLiteral(",crop=trunc(iw/2)*2:trunc(ih/2)*2");
  if (plan.highDynamicRange) chain += kToneMap;
  chain += QStringLiteral(",format=yuv420p");
  // Slowed pictures made between the source's, on 8-bit pictures where it costs least.
  const QString rate = RateText(plan.resultRate);
  if (plan.slowMotion == SlowMotion::Blend)
    chain += QStringLiteral(",framerate=fps=") + rate;
  else if (plan.slowMotion == SlowMotion::Interpolate)
    // It ends on the last picture's time; the fps stage holds that picture for its length.
    chain += QStringLiteral(",minterpolate=fps=") + rate +
             QStringLiteral(":mi_mode=mci:mc_mode=aobmc:me_mode=bidir:vsbmc=1,fps=") + rate +
             QStringLiteral(":round=up");
  return chain;
}

// The copied picture's times scaled as the filter would scale them, and its own timing fields
// rewritten to its new rate (H.264 counts fields, HEVC pictures).
QString CopiedPictureFilters(const SpeedFilters& filters, const SourcePlan& plan) {
  QString video = filters.video;
  const auto scaled = [&](const char* name) {
    return QString(video).replace(QStringLiteral("PTS"), QLatin1String(name));
  };
  QString bsf = QStringLiteral("setts=pts=%1:dts=%2:duration=%3")
                    .arg(scaled("PTS"), scaled("DTS"), scaled("DURATION"));
  if (plan.pictureCodec == QLatin1String("h264"))
    bsf += QStringLiteral(",h264_metadata=tick_rate=") + Ratio(2 * plan.copiedRate);
  else if (plan.pictureCodec == QLatin1String("hevc"))
    bsf += QStringLiteral(",hevc_metadata=tick_rate=") + Ratio(plan.copiedRate);
  return bsf;
}

QString SoundChain(const SpeedFilters& filters, const SourcePlan& plan) {
  // At one rate the tempo filter's window, and so the delay that makes up for it, is the
  // same length for every source. A sound that starts late gets silence before it, so its
  // lead-in is retimed with it.
  QString sound = QLatin1Char('[') + plan.sound + QLatin1Char(']') +
                  QStringLiteral("aresample=%1:async=1:first_pts=0,").arg(kSoundRate) +
                  filters.audio;
  if (filters.soundDelay > 0) sound += QStringLiteral(",adelay=%1S:all=1").arg(filters.soundDelay);
  if (!plan.soundLayout.isEmpty())
    sound += QStringLiteral(",aformat=channel_layouts=") + plan.soundLayout;
  return sound;
}

}  // namespace

namespace {

// The picture can be copied with its times scaled: a codec MP4 carries whose timing fields a
// filter rewrites, at most kHighestFrameRate once retimed, times that start at zero, and a
// clock fine enough that scaled times stay apart (four ticks to a retimed frame).
bool CanCopy(const MediaFacts& facts, const MediaStream& picture, const SourcePlan& plan,
             double multiplier) {
  const bool codec =
      picture.codec == QLatin1String("h264") || picture.codec == QLatin1String("hevc");
  const double rate = picture.pictureRate();
  return codec && rate > 0 && rate / multiplier <= kHighestFrameRate + 1e-6 &&
         facts.timesStartAtZero() && plan.leadIn == 0 && std::abs(plan.origin) < 1e-3 &&
         picture.clock > 0 && picture.clock / rate * multiplier >= 4;
}

// A speed-up keeps every picture while the result's rate stays at or below 30 a second, or
// the source's own rate where that is higher; a source at half that rate or less is brought
// up to it. Else the source's own rate (0).
double SpedUpRate(double rate, double multiplier) {
  const double most = std::min(std::max(30.0, rate), kHighestFrameRate);
  if (rate / multiplier <= most + 1e-6) return rate / multiplier;
  return rate <= most / 2 ? most : 0;
}

// The layouts AAC names in its standard channel configurations, and the two FFmpeg's own
// reader names back from their written configuration, with their channels. Any other is
// written with one of its own, which players that read only the standard ones play wrongly.
struct NamedLayout {
  const char* name;
  int channels;
};
constexpr NamedLayout kNamedLayouts[] = {{"mono", 1}, {"stereo", 2}, {"3.0", 3},
                                         {"4.0", 4},  {"5.0", 5},    {"5.1", 6},
                                         {"7.1", 8},  {"2.1", 3},    {"quad", 4}};

// The sound's channels written in a layout AAC names: its own where it is one, else the
// nearest. Surround on the sides (as AC-3 and E-AC-3 decode) becomes surround at the back,
// where AAC places it; a low-frequency channel (a layout named ".1") keeps a place of its own
// in 5.1; past 6 channels, 7.1 holds them, downmixed where there are more.
void PlanSoundLayout(SourcePlan& plan, const MediaStream& sound) {
  const int channels = sound.channels;
  if (channels <= 0) return;
  for (const NamedLayout& named : kNamedLayouts)
    if (sound.layout == QLatin1String(named.name)) return;
  // Where the file does not say, the encoder takes the usual layout of that many channels,
  // which AAC names up to 6.
  if (sound.layout.isEmpty() && channels <= 6) return;
  const bool lowFrequency = sound.layout.contains(QLatin1String(".1"));
  const int written = channels > 6 ? 8 : lowFrequency ? 6 : channels;
  for (const NamedLayout& named : kNamedLayouts)
    if (named.channels == written) {
      plan.soundLayout = QLatin1String(named.name);
      plan.soundChannels = written;
      return;
    }
}

void PlanPicture(SourcePlan& plan, const MediaFacts& facts, const MediaStream& picture,
                 const Retiming& retiming) {
  plan.interlaced = picture.interlaced;
  // The deinterlacer needs three lines and columns; so small a picture has no fields.
  if (!plan.interlaced && (picture.width < 3 || picture.height < 3)) plan.interlaced = false;
  // The pace of its fastest part, read from its frames' own times: neither a header that
  // tells the first part's rate nor a clock finer than the pictures raises or lowers it.
  const double rate = picture.pictureRate();
  plan.frameRate = rate;
  const double m = retiming.multiplier;
  if (retiming.keepPicture && CanCopy(facts, picture, plan, m)) {
    plan.copyPicture = true;
    plan.pictureCodec = picture.codec;
    plan.copiedRate = rate / m;
    return;
  }
  if (rate <= 0) return;
  if (m < 1) {
    plan.resultRate = SpedUpRate(rate, m);
  } else if (m > 1 && retiming.slowMotion != SlowMotion::Repeat) {
    plan.slowMotion = retiming.slowMotion;
    plan.resultRate = std::min(rate, kHighestFrameRate);
  }
}

}  // namespace

namespace {

// Text subtitles: MP4 carries mov_text as it is, and these as mov_text. Picture subtitles
// (DVD, Blu-ray, DVB) it cannot carry, nor the rest of the text ones a player meets only in
// files of their own.
bool CopiedSubtitle(const QString& codec) {
  return codec == QLatin1String("mov_text");
}
bool ConvertedSubtitle(const QString& codec) {
  for (const char* text : {"subrip", "ass", "ssa", "webvtt"})
    if (codec == QLatin1String(text)) return true;
  return false;
}

SourceExtras ExtrasFor(const MediaFacts& facts, double origin, double multiplier) {
  SourceExtras extras;
  for (const MediaStream& stream : facts.streams) {
    if (stream.kind != MediaStream::Kind::Subtitle) continue;
    const bool copied = CopiedSubtitle(stream.codec);
    if (copied || ConvertedSubtitle(stream.codec))
      extras.subtitles << KeptSubtitle{stream.index, copied, stream.title};
  }
  extras.chapters = RetimedChapters(facts, origin, multiplier);
  return extras;
}

}  // namespace

SourcePlan PlanFor(const MediaFacts& facts, const Retiming& retiming) {
  SourcePlan plan;
  if (!facts.readable()) return plan;
  const MediaStream* picture = facts.picture();
  const MediaStream* sound = facts.sound();
  plan.picture = picture ? QStringLiteral("0:%1").arg(picture->index) : QString();
  plan.sound = sound ? QStringLiteral("0:%1").arg(sound->index) : QString();
  if (sound && sound->channels > 0) plan.soundChannels = sound->channels;
  if (sound) PlanSoundLayout(plan, *sound);
  plan.highDynamicRange = facts.highDynamicRange();
  plan.keyedTags = facts.keyedTags;
  if (facts.start && *facts.start > 0 && facts.timesStartAtZero())
    plan.leadIn = *facts.start;
  else
    plan.origin = facts.start.value_or(0);
  if (picture) PlanPicture(plan, facts, *picture, retiming);
  plan.extras = ExtrasFor(facts, plan.origin, retiming.multiplier);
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

namespace {

// The graph and the streams it gives, and the streams copied as they are.
QStringList Graph(const SpeedFilters& filters, const SourcePlan& plan) {
  const QString sound = SoundChain(filters, plan);
  const bool encodedPicture = !plan.picture.isEmpty() && !plan.copyPicture;
  if (encodedPicture && !plan.sound.isEmpty()) {
    // A slowed sound ends short of its picture: concatenating an empty second part pads
    // it with silence to the picture's end.
    return {QStringLiteral("-filter_complex"),
            PictureChain(filters, plan) +
                QStringLiteral(",split[v0][v1];[v1]trim=end_frame=0[v2];") + sound +
                QStringLiteral(",asplit[a0][a1];[a1]atrim=end_sample=0[a2];"
                               "[v0][a0][v2][a2]concat=n=2:v=1:a=1[v][a]"),
            QStringLiteral("-map"),
            QStringLiteral("[v]"),
            QStringLiteral("-map"),
            QStringLiteral("[a]")};
  }
  if (encodedPicture)
    return {QStringLiteral("-filter_complex"), PictureChain(filters, plan) + QStringLiteral("[v]"),
            QStringLiteral("-map"), QStringLiteral("[v]")};
  QStringList graph;
  if (plan.copyPicture)
    graph << QStringLiteral("-map") << plan.picture << QStringLiteral("-c:v")
          << QStringLiteral("copy") << QStringLiteral("-bsf:v")
          << CopiedPictureFilters(filters, plan);
  if (!plan.sound.isEmpty())
    graph << QStringLiteral("-filter_complex") << sound + QStringLiteral("[a]")
          << QStringLiteral("-map") << QStringLiteral("[a]");
  return graph;
}

// The encoders, named with their settings rather than left to the encoder's defaults.
QStringList Encoders(const SourcePlan& plan) {
  QStringList encoders;
  if (!plan.picture.isEmpty() && !plan.copyPicture)
    encoders << QStringLiteral("-c:v") << QLatin1String(kPictureEncoder)
             << QStringLiteral("-preset") << QLatin1String(kPicturePreset) << QStringLiteral("-crf")
             << QString::number(kPictureQuality);
  if (!plan.sound.isEmpty())
    encoders << QStringLiteral("-c:a") << QLatin1String(kSoundEncoder) << QStringLiteral("-b:a")
             << QString::number(kSoundBitsPerChannel * std::clamp(plan.soundChannels, 1, 8));
  return encoders;
}

}  // namespace

namespace {

// A time multiplier for the options that take a number rather than an expression.
QString Scale(double multiplier) {
  return QString::number(multiplier, 'g', 12);
}

// Subtitles are copied with their times scaled as they are read, so that the encoder's `-t`
// holds them to the result's times as it holds the encoded streams; their durations are scaled
// on the way out. (The bitstream filter alone would leave `-t` to count their source times.)
QStringList CopiedSubtitleScales(const SpeedFilters& filters, const SourcePlan& plan) {
  QStringList scales;
  for (const KeptSubtitle& subtitle : plan.extras.subtitles)
    if (subtitle.copied)
      scales << QStringLiteral("-itsscale:%1").arg(subtitle.index) << Scale(filters.multiplier);
  return scales;
}

// The inputs after the source: the chapters' file, then the converted subtitles', which start
// where the source's times start and so share its lead-in.
QStringList SideInputs(const SpeedFilters& filters, const SourcePlan& plan) {
  const SourceExtras& extras = plan.extras;
  QStringList inputs;
  if (!extras.chapterFile.isEmpty())
    inputs << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i")
           << extras.chapterFile;
  if (!extras.subtitleFile.isEmpty()) {
    if (plan.leadIn > 0) inputs << QStringLiteral("-itsoffset") << Number(plan.leadIn);
    inputs << QStringLiteral("-itsscale") << Scale(filters.multiplier) << QStringLiteral("-i")
           << extras.subtitleFile;
  }
  return inputs;
}

// The subtitles kept, in the source's order, each copied as MP4 carries it.
QStringList SubtitleMaps(const SpeedFilters& filters, const SourcePlan& plan) {
  const SourceExtras& extras = plan.extras;
  const int convertedInput = extras.chapterFile.isEmpty() ? 1 : 2;
  int converted = 0;
  QStringList maps;
  for (const KeptSubtitle& subtitle : extras.subtitles) {
    if (subtitle.copied)
      maps << QStringLiteral("-map") << QStringLiteral("0:%1").arg(subtitle.index);
    else if (!extras.subtitleFile.isEmpty())
      maps << QStringLiteral("-map")
           << QStringLiteral("%1:%2").arg(convertedInput).arg(converted++);
  }
  if (maps.isEmpty()) return maps;
  const QString duration =
      QString(filters.video).replace(QStringLiteral("PTS"), QStringLiteral("DURATION"));
  return maps << QStringLiteral("-c:s") << QStringLiteral("copy") << QStringLiteral("-bsf:s")
              << QStringLiteral("setts=duration=") + duration;
}

}  // namespace

bool ConvertsSubtitles(const SourcePlan& plan) {
  return std::any_of(plan.extras.subtitles.cbegin(), plan.extras.subtitles.cend(),
                     [](const KeptSubtitle& subtitle) { return !subtitle.copied; });
}

QStringList SubtitleCommand(const QString& encoder, const QString& input, const QString& output,
                            const SourcePlan& plan) {
  QStringList command{encoder, QStringLiteral("-i"), input};
  int written = 0;
  for (const KeptSubtitle& subtitle : plan.extras.subtitles) {
    if (subtitle.copied) continue;
    command << QStringLiteral("-map") << QStringLiteral("0:%1").arg(subtitle.index);
    // MP4 names a track by its handler; a Matroska track's title would not come through.
    if (!subtitle.title.isEmpty())
      command << QStringLiteral("-metadata:s:s:%1").arg(written)
              << QStringLiteral("handler_name=") + subtitle.title;
    ++written;
  }
  command << QStringLiteral("-c:s") << QStringLiteral("mov_text") << QStringLiteral("-map_chapters")
          << QStringLiteral("-1") << QStringLiteral("-loglevel") << QStringLiteral("warning")
          << QStringLiteral("-f") << QStringLiteral("mp4") << output;
  return command;
}

QStringList EncoderCommand(const QString& encoder, const QString& input, const QString& output,
                           const SpeedFilters& filters, const SourcePlan& plan) {
  QStringList command{encoder};
  // The encoder starts every file's times at zero; a lead-in both streams share is given back.
  if (plan.leadIn > 0) command << QStringLiteral("-itsoffset") << Number(plan.leadIn);
  command << CopiedSubtitleScales(filters, plan) << QStringLiteral("-i") << input
          << SideInputs(filters, plan) << Graph(filters, plan) << SubtitleMaps(filters, plan)
          << Encoders(plan);
  // The chapters come retimed from their own file; the source's own would keep its times, and
  // with them the container would claim the source's length. The source's tags go with the
  // result, its recording date included, and the keys phones write (place, make, model, the
  // date with its time zone).
  command << QStringLiteral("-map_chapters")
          << (plan.extras.chapterFile.isEmpty() ? QStringLiteral("-1") : QStringLiteral("1"))
          << QStringLiteral("-map_metadata") << QStringLiteral("0");
  if (plan.keyedTags) command << QStringLiteral("-movflags") << QStringLiteral("use_metadata_tags");
  // Frames keep their times, so a picture that starts late keeps its lead-in. Only warnings
  // and errors are written: every line of the banner, stream list, statistics and summary
  // woke the window to read it, taking a core from the encoder's own threads. Its progress comes
  // on its standard output instead, a few lines twice a second, for the bar.
  command << QStringLiteral("-fps_mode") << QStringLiteral("passthrough")
          << QStringLiteral("-loglevel") << QStringLiteral("warning") << QStringLiteral("-progress")
          << QStringLiteral("pipe:1");
  if (plan.longestResult) {
    // A copied picture is held to it by its times in the source, before they are scaled.
    const double longest = plan.copyPicture && plan.copiedRate > plan.frameRate
                               ? *plan.longestResult * plan.copiedRate / plan.frameRate
                               : *plan.longestResult;
    command << QStringLiteral("-t") << Number(longest);
  }
  command << output;
  return command;
}
