#include "convert/ResultCheck.h"

#include "convert/EncoderCommand.h"

#include <QtMath>
#include <algorithm>
#include <tuple>

namespace {

constexpr double kSoundBlock = 1024.0 / 48000;  // the result's sound comes in such blocks

// How far a result's length may stray from the source's times the multiplier: the picture is
// cut to whole frames and the sound to whole blocks of samples at each end, so two of each,
// and a share of the length for containers that round their times.
double Tolerance(double unit, double expected) {
  return 2 * unit + 0.02 * expected + 0.05;
}

// A stream's presented length as its file states it: its own, else the container's.
std::optional<double> LengthOf(const MediaFacts& facts, const MediaStream& stream) {
  if (stream.length) return stream.length;
  return facts.length;
}

// Where a stream ends on its file's timeline, as the file states it; NaN when it does not
// say, or there is no such stream.
double EndOf(const MediaFacts& facts, const MediaStream* stream) {
  if (!stream) return qQNaN();
  if (stream->length) return stream->start.value_or(0) + *stream->length;
  return facts.containerEnd().value_or(qQNaN());
}

Outcome<> CompareLength(const char* kind, double length, double unit, double expectedAtLeast,
                        double expectedAtMost) {
  const double tolerance = Tolerance(unit, expectedAtMost);
  if (length + tolerance >= expectedAtLeast && length - tolerance <= expectedAtMost) return {};
  return Outcome<>::Failed(
      QStringLiteral("the result's %1 lasts %2 s instead of %3 s")
          .arg(QLatin1String(kind), SecondsText(length), SecondsText(expectedAtLeast)));
}

// The result's pictures come at a constant rate: its length needs that many frames. And it
// holds the source's frames retimed, but for those a capped rate leaves out: a result whose
// few frames each last long (its source's times damaged) is no conversion of it.
// A picture copied as it is holds the source's frames, no more and no fewer.
Outcome<> CompareFrames(const MediaStream& result, double length, const MediaStream& source,
                        double sourceLength, double multiplier, bool kept) {
  if (result.frameRate <= 0 || result.frames <= 0)
    return Outcome<>::Failed(QStringLiteral("the result's picture states no frame count"));
  double needed = length * result.frameRate;
  const double sourceRate = source.pictureRate();
  if (kept && source.frames > 0)
    needed = double(source.frames);
  else if (source.frames > 0 && sourceRate > 0)
    needed = std::max(
        needed, multiplier * std::min(double(source.frames),
                                      sourceLength * std::min(sourceRate, kHighestFrameRate)));
  // Copied frames are counted, not made: none may be missing but an edit's ends.
  if (double(result.frames) + 2 + (kept ? 0 : 0.02 * needed) >= needed) return {};
  return Outcome<>::Failed(QStringLiteral("the result's picture holds %1 frames where %2 are due")
                               .arg(result.frames)
                               .arg(qRound64(needed)));
}

ResultVerdict Failed(const QString& reason) {
  return {Outcome<>::Failed(reason), std::nullopt};
}

// The result holds what the command wrote: a stream in another codec is another encoder's.
Outcome<> CompareCodecs(const ResultQuestion& question, const MediaStream* picture,
                        const MediaStream* sound) {
  for (const auto& [stream, codec, kind] : {std::tuple{picture, question.pictureCodec, "picture"},
                                            std::tuple{sound, question.soundCodec, "sound"}})
    if (stream && !codec.isEmpty() && stream->codec != codec)
      return Outcome<>::Failed(QStringLiteral("the result's %1 is %2 where %3 was written")
                                   .arg(QLatin1String(kind), stream->codec, codec));
  return {};
}

}  // namespace

ResultVerdict CheckResult(const ResultQuestion& question) {
  const MediaFacts& result = question.result;
  if (!result.readable() || result.incomplete())
    return Failed(QStringLiteral("the encoder left an unfinished result (%1)")
                      .arg(result.incomplete()
                               ? QStringLiteral("its data is cut short")
                               : QStringLiteral("it cannot be read: ") + result.unreadable));
  const MediaStream* picture = question.picture ? result.picture() : nullptr;
  const MediaStream* sound = question.sound ? result.sound() : nullptr;
  if (question.picture && !picture) return Failed(QStringLiteral("the result has no picture"));
  if (question.sound && !sound) return Failed(QStringLiteral("the result has no sound"));
  if (Outcome<> codecs = CompareCodecs(question, picture, sound); !codecs.ok())
    return {codecs, std::nullopt};
  const double resultPicture = EndOf(result, picture), resultSound = EndOf(result, sound);
  if ((picture && qIsNaN(resultPicture)) || (sound && qIsNaN(resultSound)))
    return Failed(QStringLiteral("the result's length cannot be read"));
  const double m = question.multiplier;

  const MediaFacts& source = question.source;
  if (source.readable() && source.incomplete()) {
    ResultVerdict verdict;
    verdict.incomplete = IncompleteSeconds{
        std::max(picture ? resultPicture : 0, sound ? resultSound : 0) / m, source.statedSeconds()};
    return verdict;
  }
  // A result is measured against its source, or not taken.
  const MediaStream* sourcePicture = source.readable() ? source.picture() : nullptr;
  const MediaStream* sourceSound = source.readable() ? source.sound() : nullptr;
  const double wasPicture = EndOf(source, sourcePicture), wasSound = EndOf(source, sourceSound);
  if ((picture && qIsNaN(wasPicture)) || (sound && qIsNaN(wasSound)))
    return Failed(
        QStringLiteral("the file's length cannot be read, so its result cannot be "
                       "checked"));
  const double origin = question.origin;

  if (picture) {
    // A frame's length from a rate every real clip has: never from the result's own times.
    const double frame = 1.0 / std::max(picture->frameRate, 10.0);
    const double due = (wasPicture - origin) * m;
    if (Outcome<> length = CompareLength("picture", resultPicture, frame, due, due); !length.ok())
      return {length, std::nullopt};
    if (Outcome<> frames =
            CompareFrames(*picture, *LengthOf(result, *picture), *sourcePicture,
                          *LengthOf(source, *sourcePicture), m, question.keptPicture);
        !frames.ok())
      return {frames, std::nullopt};
  }
  if (sound) {
    // A slowed sound is padded with silence to the picture's end.
    const double last = picture && wasPicture > wasSound ? wasPicture : wasSound;
    if (Outcome<> length = CompareLength("sound", resultSound, kSoundBlock, (wasSound - origin) * m,
                                         (last - origin) * m);
        !length.ok())
      return {length, std::nullopt};
  }
  return {};
}

QString SecondsText(double seconds) {
  return QString::number(seconds, 'f', 1);
}
