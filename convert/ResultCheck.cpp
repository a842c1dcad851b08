#include "convert/ResultCheck.h"

#include <QtMath>

#include "convert/Mp4Reader.h"

namespace {

// How far a result's length may stray from the source's times the multiplier: the picture is
// cut to whole frames and the sound to whole blocks of samples at each end, so two of each,
// and a share of the length for containers that round their times.
double Tolerance(const Mp4Track& track, double expected) {
  const double unit = track.samples > 0 ? track.seconds / double(track.samples) : 0;
  return 2 * unit + 0.02 * expected + 0.05;
}

QString Seconds(double seconds) {
  return QString::number(seconds, 'f', 1);
}

// The result's track of a kind against the source's, when the source says how long it is.
Outcome CompareLength(const char* kind, const Mp4Track& result, double expectedAtLeast,
                      double expectedAtMost) {
  const double tolerance = Tolerance(result, expectedAtMost);
  if (result.seconds + tolerance >= expectedAtLeast && result.seconds - tolerance <= expectedAtMost)
    return {};
  return Outcome::Failed(
      QStringLiteral("the result's %1 lasts %2 s instead of %3 s")
          .arg(QLatin1String(kind), Seconds(result.seconds), Seconds(expectedAtLeast)));
}

}  // namespace

ResultVerdict CheckResult(const ResultQuestion& question) {
  ResultVerdict verdict;
  const Mp4Facts result = ReadMp4(question.result);
  if (!result.problem.isEmpty() || result.cutShort) {
    verdict.usable =
        Outcome::Failed(QStringLiteral("the encoder left an unfinished result (%1)")
                            .arg(result.problem.isEmpty() ? QStringLiteral("its data is cut short")
                                                          : result.problem));
    return verdict;
  }
  const auto picture = result.track("vide");
  const auto sound = result.track("soun");
  if (question.picture && !picture) {
    verdict.usable = Outcome::Failed(QStringLiteral("the result has no picture"));
    return verdict;
  }
  if (question.sound && !sound) {
    verdict.usable = Outcome::Failed(QStringLiteral("the result has no sound"));
    return verdict;
  }
  const Mp4Facts source = ReadMp4(question.source);
  if (!source.problem.isEmpty()) return verdict;  // another kind of file: its length is unknown
  const double m = question.multiplier;
  if (source.cutShort) {
    const double converted =
        qMax(picture ? picture->seconds : 0.0, sound ? sound->seconds : 0.0) / m;
    verdict.incomplete = std::pair{converted, source.seconds};
    return verdict;
  }
  const auto sourcePicture = source.track("vide");
  const auto sourceSound = source.track("soun");
  if (question.picture && sourcePicture)
    verdict.usable =
        CompareLength("picture", *picture, sourcePicture->seconds * m, sourcePicture->seconds * m);
  if (verdict.usable.ok() && question.sound && sourceSound) {
    // A slowed sound is padded with silence to the picture's end.
    const double longest =
        qMax(sourceSound->seconds, sourcePicture ? sourcePicture->seconds : 0.0) * m;
    verdict.usable = CompareLength("sound", *sound, sourceSound->seconds * m, longest);
  }
  return verdict;
}
