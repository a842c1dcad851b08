// The choices beside the slider, end to end with the real encoder: the picture kept as it is,
// slow motion that fills the time between pictures, and time-lapses that keep their pictures.

#include <QDir>
#include <QSet>
#include <QtTest>

#include "Fixtures.h"
#include "MediaProbe.h"

namespace {

// What the conversions ask of the encoder beyond the plain retiming.
const QStringList kKeeping{"bsf:setts",        "bsf:h264_metadata", "muxer:rawvideo",
                           "encoder:rawvideo", "encoder:libx264",   "encoder:aac",
                           "filter:testsrc2",  "filter:sine"};
const QStringList kSmoothing{"filter:framerate", "filter:minterpolate", "muxer:rawvideo",
                             "encoder:rawvideo", "encoder:libx264",     "filter:testsrc2"};

constexpr int kWidth = 320, kHeight = 240;

// A moving test picture of `seconds` at `rate`, every frame unlike the others, with a tone.
bool MakeClip(const QString& path, double rate, double seconds, const QStringList& encoder) {
  return RunTestEncoder(QStringList{"-f", "lavfi", "-i",
                                    QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                                        .arg(kWidth)
                                        .arg(kHeight)
                                        .arg(rate)
                                        .arg(seconds),
                                    "-f", "lavfi", "-i",
                                    QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                                    "-pix_fmt", "yuv420p"} +
                        encoder + QStringList{"-c:a", "aac", "-shortest", path});
}

int Distinct(const QList<QByteArray>& digests) {
  return int(QSet<QByteArray>(digests.cbegin(), digests.cend()).size());
}

}  // namespace

class RetimingTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  QString Convert(const QString& source, int factor, const SpeedChoices& choices) {
    return ConvertedInWindow(
        source, factor, dir_.filePath(QStringLiteral("out-") + QTest::currentDataTag()), choices);
  }

 private slots:
  // Kept, the result's pictures decode to the source's own, each at its time times the
  // multiplier; a picture whose rate would pass 60 a second once retimed is encoded anew.
  void keptPictureIsTheSourcesOwn_data() {
    QTest::addColumn<QString>("codec");  // the encoder that makes the source
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("factor");
    QTest::addColumn<QString>("exact");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<double>("seconds");
    QTest::newRow("H.264, 2") << "libx264" << 30.0 << 2 << "" << 0.5 << true << 3.0;
    QTest::newRow("H.264, -4") << "libx264" << 30.0 << -4 << "" << 4.0 << true << 3.0;
    QTest::newRow("H.264, exactly 1.5")
        << "libx264" << 30.0 << 2 << "1.5" << 1 / 1.5 << true << 3.0;
    // Long enough that the longest result its length allows is shorter than the source.
    QTest::newRow("H.264 of 20 s, 2") << "libx264" << 30.0 << 2 << "" << 0.5 << true << 20.0;
    QTest::newRow("HEVC, 2") << "libx265" << 30.0 << 2 << "" << 0.5 << true << 3.0;
    QTest::newRow("HEVC, -4") << "libx265" << 30.0 << -4 << "" << 4.0 << true << 3.0;
    QTest::newRow("H.264 at 120, 2: encoded")
        << "libx264" << 120.0 << 2 << "" << 0.5 << false << 3.0;
  }
  void keptPictureIsTheSourcesOwn() {
    QFETCH(QString, codec);
    QFETCH(double, rate);
    QFETCH(int, factor);
    QFETCH(QString, exact);
    QFETCH(double, multiplier);
    QFETCH(bool, kept);
    QFETCH(double, seconds);
    if (const QString lacks = EncoderLacks(kKeeping + QStringList{"encoder:" + codec});
        !lacks.isEmpty())
      QSKIP(qPrintable(lacks));
    if (codec == "libx265" && !EncoderLacks({"bsf:hevc_metadata"}).isEmpty())
      QSKIP("the encoder lacks hevc_metadata");
    const QString source =
        dir_.filePath(QStringLiteral("%1 %2 %3.mp4").arg(codec).arg(rate).arg(seconds));
    QStringList encoder{"-c:v", codec, "-bf", "3", "-g", "30"};
    if (codec == "libx265") encoder = {"-c:v", codec, "-x265-params", "log-level=error:bframes=3"};
    if (!QFileInfo::exists(source)) QVERIFY(MakeClip(source, rate, seconds, encoder));

    const QString result = Convert(source, factor, {exact, true, {}});
    QVERIFY(!result.isEmpty());
    const MediaReport before = ProbeMedia(source), after = ProbeMedia(result);
    QVERIFY2(after.error.isEmpty(), qPrintable(after.error));
    const QList<QByteArray> was = FrameDigests(source, kWidth, kHeight);
    const QList<QByteArray> now = FrameDigests(result, kWidth, kHeight);
    QVERIFY(!was.isEmpty() && !now.isEmpty());
    const double frame = 1.0 / std::min(rate / multiplier, 60.0);
    QVERIFY2(qAbs(after.pictureLength - before.pictureLength * multiplier) <= frame,
             qPrintable(QString::number(after.pictureLength)));
    QVERIFY2(qAbs(after.soundLength - after.pictureLength) <= 2 * frame + 1024.0 / 48000,
             qPrintable(QStringLiteral("sound %1 s, picture %2 s")
                            .arg(after.soundLength)
                            .arg(after.pictureLength)));
    if (kept) {
      QCOMPARE(now, was);
      QVERIFY2(qAbs(after.averageRate - rate / multiplier) < 0.01,
               qPrintable(QString::number(after.averageRate)));
    } else {
      QVERIFY(now != was);
      QVERIFY2(after.averageRate <= 60.01, qPrintable(QString::number(after.averageRate)));
      QCOMPARE(qRound(after.averageRate), 60);
    }
  }

  // Phone clips kept keep what they carried: a picture stored on its side, 8-bit HEVC, HDR in
  // 10-bit HEVC (the clips of tests/realworld_clips.sh, made by the host's encoder, which has
  // the HEVC encoder that the Windows one leaves out).
  void keptPhoneClipsStayAsTheyWere_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("factor");
    for (const char* file :
         {"rotated.mp4", "hevc-8bit.mp4", "hdr-hlg-hevc-10bit.mp4", "hdr-pq-hevc-10bit.mp4"})
      for (const int factor : {2, -4}) QTest::addRow("%s, %d", file, factor) << file << factor;
  }
  void keptPhoneClipsStayAsTheyWere() {
    QFETCH(QString, file);
    QFETCH(int, factor);
    const QString clips = qEnvironmentVariable("CLIPVARIO_CLIPS");
    if (clips.isEmpty()) QSKIP("CLIPVARIO_CLIPS names no folder of tests/realworld_clips.sh");
    if (const QString lacks = EncoderLacks({"bsf:setts", "bsf:h264_metadata", "bsf:hevc_metadata",
                                            "muxer:rawvideo", "decoder:hevc"});
        !lacks.isEmpty())
      QSKIP(qPrintable(lacks));
    const QString source = QDir(clips).filePath(file);
    QVERIFY2(QFileInfo::exists(source), qPrintable(source));
    const QString result = Convert(source, factor, {{}, true, {}});
    QVERIFY(!result.isEmpty());
    const MediaReport before = ProbeMedia(source), after = ProbeMedia(result);
    QVERIFY2(after.error.isEmpty(), qPrintable(after.error));
    QCOMPARE(after.width, before.width);
    QCOMPARE(after.height, before.height);
    QCOMPARE(after.pixelFormat, before.pixelFormat);
    QCOMPARE(after.transfer, before.transfer);
    QCOMPARE(after.profile, before.profile);
    const QList<QByteArray> was = FrameDigests(source, before.width, before.height);
    QVERIFY(!was.isEmpty());
    QCOMPARE(FrameDigests(result, after.width, after.height), was);
    const double multiplier = factor > 0 ? 1.0 / factor : -factor;
    QVERIFY2(qAbs(after.pictureLength - before.pictureLength * multiplier) <= 0.05 * multiplier,
             qPrintable(QString::number(after.pictureLength)));
  }

  // Slowed down, repeated pictures show the source's pictures only; blended and interpolated
  // ones fill the time between them with pictures of their own, at the source's rate.
  void slowMotionFillsTheTime_data() {
    QTest::addColumn<QString>("motion");
    QTest::newRow("Blend") << "Blend";
    QTest::newRow("Interpolate") << "Interpolate";
  }
  void slowMotionFillsTheTime() {
    QFETCH(QString, motion);
    if (const QString lacks = EncoderLacks(kSmoothing); !lacks.isEmpty()) QSKIP(qPrintable(lacks));
    const QString source = dir_.filePath(QStringLiteral("moving.mp4"));
    if (!QFileInfo::exists(source))
      QVERIFY(MakeClip(source, 30, 2, {"-c:v", "libx264", "-crf", "10"}));
    const QString repeated = Convert(source, -4, {});
    QVERIFY(!repeated.isEmpty());
    QDir().rename(repeated, repeated + ".repeat.mp4");
    const QString smooth = Convert(source, -4, {{}, false, motion});
    QVERIFY(!smooth.isEmpty());
    const int plain = PictureChanges(repeated + ".repeat.mp4", kWidth, kHeight);
    const int filled = PictureChanges(smooth, kWidth, kHeight);
    const MediaReport got = ProbeMedia(smooth);
    QCOMPARE(qRound(got.averageRate), 30);
    QVERIFY2(qAbs(got.pictureLength - 8.0) <= 1.0 / 30 + 1e-6,
             qPrintable(QString::number(got.pictureLength)));
    // 60 source pictures in 240 frames when repeated; nearly every frame its own when filled.
    QVERIFY2(plain > 0 && plain <= 61, qPrintable(QString::number(plain)));
    QVERIFY2(filled >= 3 * plain,
             qPrintable(QStringLiteral("%1 pictures against %2 repeated").arg(filled).arg(plain)));
  }

  // A time-lapse sped up keeps every picture while the result stays at or below 30 a second,
  // and a slow one is brought up to 30 rather than left at its own rate.
  void timeLapseKeepsItsPictures_data() {
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("factor");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<double>("resultRate");
    QTest::addColumn<int>("pictures");  // distinct pictures in the result
    QTest::newRow("1 fps, 8") << 1.0 << 8 << 0.12 << 1 / 0.12 << 16;
    QTest::newRow("2 fps, 4") << 2.0 << 4 << 0.25 << 8.0 << 32;
    QTest::newRow("10 fps, 8: 30") << 10.0 << 8 << 0.12 << 30.0 << 57;
  }
  void timeLapseKeepsItsPictures() {
    QFETCH(double, rate);
    QFETCH(int, factor);
    QFETCH(double, multiplier);
    QFETCH(double, resultRate);
    QFETCH(int, pictures);
    if (const QString lacks = EncoderLacks(kKeeping); !lacks.isEmpty()) QSKIP(qPrintable(lacks));
    const double seconds = 16;
    const QString source = dir_.filePath(QStringLiteral("lapse %1.mp4").arg(rate));
    QVERIFY(MakeClip(source, rate, seconds, {"-c:v", "libx264", "-g", "1"}));
    const QString result = Convert(source, factor, {});
    QVERIFY(!result.isEmpty());
    const MediaReport got = ProbeMedia(result);
    const QList<QByteArray> digests = FrameDigests(result, kWidth, kHeight);
    QVERIFY2(qAbs(got.averageRate - resultRate) < 0.05,
             qPrintable(QString::number(got.averageRate)));
    QVERIFY2(qAbs(got.pictureLength - seconds * multiplier) <= 1 / resultRate + 1e-6,
             qPrintable(QString::number(got.pictureLength)));
    QVERIFY2(
        Distinct(digests) >= pictures - 1,
        qPrintable(
            QStringLiteral("%1 distinct pictures of %2").arg(Distinct(digests)).arg(pictures)));
  }
};

QTEST_MAIN(RetimingTest)
#include "tst_retiming.moc"
