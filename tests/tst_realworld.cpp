// The kinds of clip users bring, made at test time (tests/realworld_clips.sh), each converted
// through the window at a speed-up and a slow-down and measured with the prober: results
// every player plays, at their lengths, in sync, keeping date and orientation; and failures
// in words a user can act on.

#include <QDir>
#include <QFileInfo>
#include <QSize>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "Fixtures.h"
#include "MediaProbe.h"

namespace {

// What the program's conversions ask of the encoder, and what measuring the results does.
const QStringList kNeeded{
    "filter:bwdif",    "filter:setpts",    "filter:fps",    "filter:zscale",
    "filter:tonemap",  "filter:crop",      "filter:format", "filter:aresample",
    "filter:atempo",   "filter:adelay",    "filter:concat", "decoder:mpeg2video",
    "decoder:hevc",    "decoder:libdav1d", "decoder:mjpeg", "decoder:pcm_mulaw",
    "encoder:libx264", "muxer:rawvideo",   "muxer:f32le"};

enum Check { Sync = 1, Date = 2, Hdr = 4, Fields = 8 };

struct Kind {
  const char* file;
  int checks = 0;
  QSize shown{160, 120};         // the result's picture as shown
  const char* reason = nullptr;  // why it cannot be converted; none when it can
};

const Kind kKinds[] = {
    {"plain.mp4", Sync},
    {"60fps.mp4", Sync},
    {"variable-rate.mp4", Sync},
    {"h264-422-10bit.mp4", Sync},
    {"odd-444.mp4", Sync},  // 161x121: the last column and row are cropped
    {"odd-mjpeg.mp4", Sync},
    {"av1.mp4", Sync},
    {"dashcam-8k-mono.mp4", Sync},
    {"mulaw-8k-quicktime.mp4", Sync},
    {"dated.mp4", Sync | Date},
    {"rotated.mp4", Sync, {120, 160}},
    {"hdr-hlg-hevc-10bit.mp4", Sync | Hdr},
    {"hdr-pq-hevc-10bit.mp4", Sync | Hdr},
    {"sound-late.mp4", Sync},
    {"picture-late.mp4", Sync},
    {"interlaced.mp4", Fields},
    {"empty.mp4", 0, {}, "the file is empty"},
    {"text.mp4", 0, {}, "the file is not a video or is damaged"},
    {"cut-index-last.mp4", 0, {}, "the file is incomplete"},
};

double End(double start, double length) {
  return std::max(start, 0.0) + length;
}

}  // namespace

class RealWorldTest : public QObject {
  Q_OBJECT

  QString clips_;
  QTemporaryDir results_;

  QString clip(const QString& file) const { return clips_ + QLatin1Char('/') + file; }

 private slots:
  void initTestCase() {
    clips_ = qEnvironmentVariable("CLIPVARIO_CLIPS");
    QVERIFY2(!clips_.isEmpty() && QFileInfo::exists(clip("plain.mp4")),
             "CLIPVARIO_CLIPS names no folder made by tests/realworld_clips.sh");
    const QString lacks = EncoderLacks(kNeeded);
    QVERIFY2(lacks.isEmpty(), qPrintable(lacks));
  }

  void convert_data() {
    QTest::addColumn<int>("kind");  // in kKinds
    QTest::addColumn<int>("factor");
    QTest::addColumn<double>("multiplier");
    for (int k = 0; k < int(std::size(kKinds)); ++k) {
      QTest::addRow("%s, 2", kKinds[k].file) << k << 2 << 0.5;
      QTest::addRow("%s, -2", kKinds[k].file) << k << -2 << 2.0;
    }
  }
  void convert() {
    QFETCH(int, kind);
    QFETCH(int, factor);
    QFETCH(double, multiplier);
    const Kind& the = kKinds[kind];
    const QString source = clip(the.file);
    const QString out = results_.filePath(QTest::currentDataTag());
    const QStringList messages = ConvertInWindow(source, factor, out);
    if (the.reason) {
      QCOMPARE(messages, QStringList{"Done.\r\n\r\n1 file could not be converted:\r\n" +
                                     QDir::toNativeSeparators(source) + ": " + the.reason});
      QVERIFY(QDir(out).isEmpty());
      return;
    }
    QCOMPARE(messages, QStringList{"Done."});

    const MediaReport was = ProbeMedia(source);
    const MediaReport got = ProbeMedia(out + QLatin1Char('/') + the.file);
    QVERIFY2(was.error.isEmpty(), qPrintable(was.error));
    QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
    QStringList faults;
    const auto check = [&](bool ok, const QString& fault) {
      if (!ok) faults << fault;
    };

    // Every player plays 8-bit 4:2:0 H.264, at even sizes.
    check(got.profile == "High" && got.pixelFormat == "yuv420p",
          QStringLiteral("%1 in %2").arg(got.profile, got.pixelFormat));
    check(QSize(got.width, got.height) == the.shown,
          QStringLiteral("shown at %1x%2").arg(got.width).arg(got.height));

    // Each stream starts and ends where the factor puts the source's.
    const double frame = 1.0 / std::max(was.frameRate, 1.0);
    const double pictureEnd = End(was.pictureStart, was.pictureLength) * multiplier;
    check(qAbs(got.pictureStart - std::max(was.pictureStart, 0.0) * multiplier) <= frame,
          QStringLiteral("picture starts at %1 s").arg(got.pictureStart));
    check(qAbs(End(got.pictureStart, got.pictureLength) - pictureEnd) <= frame,
          QStringLiteral("picture ends at %1 s, due at %2 s")
              .arg(End(got.pictureStart, got.pictureLength))
              .arg(pictureEnd));
    // The source's last block of sound decodes whole, past the length its file states, and
    // the result's sound ends on a whole block of its own.
    const double block = 1024.0 / std::max(was.soundRate, 1) * multiplier;
    const double soundEnd = End(was.soundStart, was.soundLength) * multiplier;
    check(qAbs(End(got.soundStart, got.soundLength) - soundEnd) <= frame + block,
          QStringLiteral("sound ends at %1 s, due at %2 s")
              .arg(End(got.soundStart, got.soundLength))
              .arg(soundEnd));

    if (the.checks & Sync) {
      check(
          was.flashes.size() == 3 && got.flashes.size() == 3 && got.beeps.size() == 3,
          QStringLiteral("%1 flashes and %2 beeps").arg(got.flashes.size()).arg(got.beeps.size()));
      for (qsizetype k = 0; k < std::min(got.flashes.size(), got.beeps.size()); ++k) {
        const double due = (k + 1) * multiplier;  // a flash and its beep each second
        check(qAbs(got.flashes[k] - due) <= frame + 1e-6,
              QStringLiteral("flash %1 at %2 s").arg(k + 1).arg(got.flashes[k]));
        check(qAbs(got.beeps[k].onset - got.flashes[k]) <= 1.0 / 30,
              QStringLiteral("beep %1 starts %2 ms after its flash")
                  .arg(k + 1)
                  .arg((got.beeps[k].onset - got.flashes[k]) * 1000, 0, 'f', 1));
      }
    }
    if (the.checks & Date)
      check(!was.created.isEmpty() && got.created == was.created,
            QStringLiteral("recorded %1, was %2").arg(got.created, was.created));
    // Mapped to the ordinary range, a white filmed as HDR's reference white stays white
    // rather than turning grey.
    if (the.checks & Hdr)
      check(was.transfer != "bt709" && got.transfer == "bt709" && got.brightest >= 235,
            QStringLiteral("transfer %1, was %2; white at %3 of 255")
                .arg(got.transfer, was.transfer)
                .arg(got.brightest));
    if (the.checks & Fields) {
      const double before = WovenShare(source, was.width, was.height);
      const double after = WovenShare(out + '/' + the.file, got.width, got.height);
      check(before > 0.5 && after >= 0 && after < 0.1,
            QStringLiteral("woven frames: %1 of the source's, %2 of the result's")
                .arg(before)
                .arg(after));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
  }

  // A file whose data is cut short but whose index came first converts as far as it goes,
  // and says so.
  void cutShortWithItsIndexFirst() {
    const QString source = clip("cut-index-first.mp4");
    const QStringList messages = ConvertInWindow(source, 2, results_.filePath("cut"));
    QCOMPARE(messages.size(), 1);
    const QString intro = "Done.\r\n\r\n1 file is incomplete and was converted in part:\r\n" +
                          QDir::toNativeSeparators(source) + ": ";
    QVERIFY2(messages[0].startsWith(intro) &&
                 messages[0].endsWith(" of its 4.0 seconds could be read and were converted"),
             qPrintable(messages[0]));
  }
};

QTEST_MAIN(RealWorldTest)
#include "tst_realworld.moc"
