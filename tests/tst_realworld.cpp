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
    "encoder:libx264", "muxer:rawvideo",   "muxer:f32le",   "demuxer:matroska"};

enum Check {
  Sync = 1,
  Date = 2,
  Hdr = 4,
  Fields = 8,
  SoundOnly = 16,    // no picture but cover art: the result holds the sound alone
  MainSound = 32,    // of two sound tracks, the result's is the default one, with the beeps
  PhoneTags = 64,    // a phone's QuickTime keys come through as they were
  AtMost60 = 128,    // a rate players show, however fast the source was filmed
  Incomplete = 256,  // cut short: converted as far as it goes, named with its whole length
  OwnPace = 512,     // no more pictures a second than its own come at, whatever its clock
  Surround = 1024,   // in a layout AAC names, each channel's tone in its place (kSurround)
};

// Its text subtitles and chapters come through, each at its time times the factor's
// multiplier, with their languages and titles; none goes past the picture and the sound.
constexpr int kCaptions = 1 << 16;
// What keeping them asks of the encoder: subtitles written as mov_text, their times scaled,
// and the chapters' file read.
const QStringList kNeededForCaptions{"bsf:setts", "encoder:mov_text", "decoder:subrip",
                                     "decoder:ass", "demuxer:ffmetadata"};

struct Kind {
  const char* file;
  int checks = 0;
  QSize shown{160, 120};         // the result's picture as shown
  const char* reason = nullptr;  // why it cannot be converted; none when it can
  int flashes = 3;               // a flash with its beep each second,
  double firstFlash = 1;         // from this time on
};

const Kind kKinds[] = {
    {"plain.mp4", Sync},
    {"60fps.mp4", Sync},
    {"variable-rate.mp4", Sync},
    {"h264-422-10bit.mp4", Sync},
    {"odd-444.mp4", Sync},  // 161x121: the last column and row are cropped
    {"odd-mjpeg.mp4", Sync},
    {"av1.mp4", Sync},
    {"hevc-8bit.mp4", Sync},
    {"dashcam-8k-mono.mp4", Sync},
    {"mulaw-8k-quicktime.mp4", Sync},
    {"dated.mp4", Sync | Date},
    {"rotated.mp4", Sync, {120, 160}},
    {"hdr-hlg-hevc-10bit.mp4", Sync | Hdr},
    {"hdr-pq-hevc-10bit.mp4", Sync | Hdr},
    {"hdr-odd-hevc-10bit.mp4", Sync | Hdr},  // 161x121
    {"sound-late.mp4", Sync},
    {"picture-late.mp4", Sync},
    {"both-late.mp4", Sync},  // the picture from 0.4 s, the sound from 0.7 s
    {.file = "late-start.mkv", .checks = Sync, .firstFlash = 3},  // both from 2 s
    {"interlaced.mp4", Fields},
    {"music-video-cover-first.mp4", Sync},  // its first stream is the cover art
    {"compressed-header.mov", Sync},        // its moov box compressed, as QuickTime could
    {"song-with-cover.mp4", Sync | SoundOnly, {0, 0}},
    {"two-sound-tracks.mp4", Sync | MainSound},
    {"two-angles.mp4", Sync, {240, 180}},  // the second angle is the default
    {.file = "trimmed-copy.mp4", .checks = Sync, .flashes = 8, .firstFlash = 0.5},
    {"iphone-tags.mp4", Sync | PhoneTags},
    {"slowmo-240fps.mp4", Sync | AtMost60},
    {"low-light-15-then-30.mp4", Sync},  // its header tells the first part's 15
    {"30-then-120.mp4", Sync | AtMost60},
    {"surround-ac3-5.1.mp4", Surround},
    {"surround-eac3-5.0.mp4", Surround},
    {"pcm-16-channels.mp4", Surround},
    {"screen-120-clock.mp4", Sync | AtMost60 | OwnPace},
    {"tiny-2x2.mp4", Sync, {2, 2}},
    {"empty.mp4", 0, {}, "the file is empty"},
    {"text.mp4", 0, {}, "the file is not a video or is damaged"},
    {"cut-index-last.mp4", 0, {}, "the file is incomplete"},
    {"cut-fragmented.mp4", Incomplete},
    {"cut-matroska.mkv", Incomplete},
    {"cut-matroska-named.mp4", Incomplete},
    // A mov_text track and chapters; Matroska's SubRip and ASS tracks, written as mov_text.
    {"subtitled-chapters.mp4", Sync | kCaptions},
    {"subtitled.mkv", Sync | kCaptions},
    {"subtitled-mkv-named.mp4", Sync | kCaptions},
};

// Surround sound, a steady tone a channel: the layout its result is written in, and each of
// the result's channels' tones in its order (none when the channels are mixed down).
struct SurroundKind {
  const char* file;
  const char* layout;
  QList<double> pitches;
};
const SurroundKind kSurround[] = {
    {"surround-ac3-5.1.mp4", "5.1", {300, 400, 500, 80, 700, 800}},  // sides to the back
    {"surround-eac3-5.0.mp4", "5.0", {300, 400, 500, 700, 800}},
    {"pcm-16-channels.mp4", "7.1", {}},
};

// The keys phones write for where, when and with what a clip was filmed.
const char* const kPhoneKeys[] = {"com.apple.quicktime.location.ISO6709",
                                  "com.apple.quicktime.creationdate", "com.apple.quicktime.make",
                                  "com.apple.quicktime.model"};
constexpr double kBeepPitch = 1000;  // Hz

// Every clip cut short lasted this long whole.
const QString kWholeSeconds = QStringLiteral("4.0");

// How a message words the length of a file cut short: with the length it states, but for a
// recording in fragments, which states only the fragments that are there (its whole length,
// where a writer put it in, is a box FFmpeg does not read).
QString OfItsWhole(const QString& file) {
  return file.contains(QLatin1String("fragmented")) ? QString() : " of its " + kWholeSeconds;
}
QString ItsFirst(const QString& file) {
  return file.contains(QLatin1String("fragmented")) ? QStringLiteral("its first ") : QString();
}

// The seconds a message says were read, between its `intro` and `outro`; negative when it is
// not so worded.
double SecondsRead(const QString& message, const QString& intro, const QString& outro) {
  if (!message.startsWith(intro) || !message.endsWith(outro)) return -1;
  bool number = false;
  const double seconds =
      message.mid(intro.size(), message.size() - intro.size() - outro.size()).toDouble(&number);
  return number ? seconds : -1;
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double End(double start, double length) {
  return std::max(start, 0.0) + length;
}

// How the result's subtitle tracks and chapters stray from the source's retimed by the
// multiplier; empty when they do not. Times are kept to the millisecond, as MP4's and Matroska's
// clocks for them count; a chapter ends where the picture and the sound end at the latest.
QStringList CaptionFaults(const QString& source, const QString& result, double multiplier,
                          double streamsEnd) {
  const CaptionReport was = ProbeCaptions(source), got = ProbeCaptions(result);
  if (!was.error.isEmpty() || !got.error.isEmpty()) return {was.error + got.error};
  if (was.tracks.isEmpty() || was.chapters.isEmpty()) return {"the source holds no captions"};
  QStringList faults;
  const auto near = [](double a, double b) { return qAbs(a - b) <= 0.002; };
  if (got.tracks.size() != was.tracks.size())
    return {
        QStringLiteral("%1 subtitle tracks of %2").arg(got.tracks.size()).arg(was.tracks.size())};
  for (qsizetype t = 0; t < was.tracks.size(); ++t) {
    const SubtitleTrack &from = was.tracks[t], &to = got.tracks[t];
    if (to.codec != "mov_text" || to.language != from.language || to.name != from.name)
      faults << QStringLiteral("track %1 is %2 \"%3\" in %4, was %5 \"%6\"")
                    .arg(t)
                    .arg(to.codec, to.name, to.language, from.language, from.name);
    if (to.cues.size() != from.cues.size()) {
      faults << QStringLiteral("track %1 holds %2 cues of %3")
                    .arg(t)
                    .arg(to.cues.size())
                    .arg(from.cues.size());
      continue;
    }
    for (qsizetype c = 0; c < from.cues.size(); ++c)
      if (!near(to.cues[c].start, from.cues[c].start * multiplier) ||
          !near(to.cues[c].length, from.cues[c].length * multiplier))
        faults << QStringLiteral("track %1 cue %2 at %3 s for %4 s, due at %5 s for %6 s")
                      .arg(t)
                      .arg(c + 1)
                      .arg(to.cues[c].start)
                      .arg(to.cues[c].length)
                      .arg(from.cues[c].start * multiplier)
                      .arg(from.cues[c].length * multiplier);
  }
  if (got.chapters.size() != was.chapters.size())
    return faults
           << QStringLiteral("%1 chapters of %2").arg(got.chapters.size()).arg(was.chapters.size());
  for (qsizetype c = 0; c < was.chapters.size(); ++c) {
    const ChapterMark &from = was.chapters[c], &to = got.chapters[c];
    const double end = std::min(from.end, streamsEnd) * multiplier;
    if (!near(to.start, from.start * multiplier) || !near(to.end, end) || to.title != from.title)
      faults << QStringLiteral("chapter %1 \"%2\" from %3 to %4 s, due \"%5\" from %6 to %7 s")
                    .arg(c + 1)
                    .arg(to.title)
                    .arg(to.start)
                    .arg(to.end)
                    .arg(from.title)
                    .arg(from.start * multiplier)
                    .arg(end);
  }
  return faults;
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
    const QString lacks = EncoderLacks(kNeeded + kNeededForCaptions);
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
    if (the.checks & Incomplete) {
      // Named with the length it had whole, and its result holds what was read, retimed.
      QCOMPARE(messages.size(), 1);
      const double read =
          SecondsRead(messages[0],
                      "Done.\r\n\r\n1 file is incomplete and was converted in part:\r\n" +
                          QDir::toNativeSeparators(source) + ": " + ItsFirst(the.file),
                      OfItsWhole(the.file) + " seconds could be read and were converted");
      QVERIFY2(read > 0 && read < kWholeSeconds.toDouble(), qPrintable(messages[0]));
      const MediaReport got = ProbeMedia(out + QLatin1Char('/') + the.file);
      QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
      const double longest = std::max(got.pictureLength, got.soundLength);
      QVERIFY2(
          qAbs(longest - read * multiplier) <= 0.05 * multiplier + 0.05,
          qPrintable(QStringLiteral("the result lasts %1 s for %2 s read").arg(longest).arg(read)));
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

    // A frame of the source or of the result, whichever is longer; without a picture, a block
    // of the result's sound.
    const bool picture = !(the.checks & SoundOnly);
    const double rate = got.frameRate > 0 ? std::min(was.frameRate, got.frameRate) : was.frameRate;
    const double frame = picture ? 1.0 / std::max(rate, 1.0) : 1024.0 / std::max(got.soundRate, 1);
    if (picture) {
      // Every player plays 8-bit 4:2:0 H.264, at even sizes.
      check(got.profile == "High" && got.pixelFormat == "yuv420p",
            QStringLiteral("%1 in %2").arg(got.profile, got.pixelFormat));
      check(QSize(got.width, got.height) == the.shown,
            QStringLiteral("shown at %1x%2").arg(got.width).arg(got.height));

      // The picture starts and ends where the factor puts the source's.
      const double pictureEnd = End(was.pictureStart, was.pictureLength) * multiplier;
      check(qAbs(got.pictureStart - std::max(was.pictureStart, 0.0) * multiplier) <= frame,
            QStringLiteral("picture starts at %1 s").arg(got.pictureStart));
      check(qAbs(End(got.pictureStart, got.pictureLength) - pictureEnd) <= frame,
            QStringLiteral("picture ends at %1 s, due at %2 s")
                .arg(End(got.pictureStart, got.pictureLength))
                .arg(pictureEnd));
    } else {
      check(got.videoStreams == 0,
            QStringLiteral("the result holds %1 video streams").arg(got.videoStreams));
    }
    // The sound ends there too (a late one is kept late by silence before it, which the beeps
    // show). The source's last block of sound decodes whole, past the length its file states,
    // and the result's sound ends on a whole block of its own.
    const double block = 1024.0 / std::max(was.soundRate, 1) * multiplier;
    const double soundEnd = End(was.soundStart, was.soundLength) * multiplier;
    check(qAbs(End(got.soundStart, got.soundLength) - soundEnd) <= frame + block,
          QStringLiteral("sound ends at %1 s, due at %2 s")
              .arg(End(got.soundStart, got.soundLength))
              .arg(soundEnd));

    if ((the.checks & Sync) && picture) {
      const qsizetype n = the.flashes;
      check(was.flashes.size() == n && got.flashes.size() == n && got.beeps.size() == n,
            QStringLiteral("%1 flashes and %2 beeps of %3")
                .arg(got.flashes.size())
                .arg(got.beeps.size())
                .arg(n));
      for (qsizetype k = 0; k < std::min(got.flashes.size(), got.beeps.size()); ++k) {
        const double due = (the.firstFlash + k) * multiplier;
        check(qAbs(got.flashes[k] - due) <= frame + 1e-6,
              QStringLiteral("flash %1 at %2 s").arg(k + 1).arg(got.flashes[k]));
        check(qAbs(got.beeps[k].onset - got.flashes[k]) <= 1.0 / 30,
              QStringLiteral("beep %1 starts %2 ms after its flash")
                  .arg(k + 1)
                  .arg((got.beeps[k].onset - got.flashes[k]) * 1000, 0, 'f', 1));
      }
    } else if (the.checks & Sync) {  // the beeps alone, each where the factor puts it
      check(got.beeps.size() == the.flashes,
            QStringLiteral("%1 beeps of %2").arg(got.beeps.size()).arg(the.flashes));
      for (qsizetype k = 0; k < got.beeps.size(); ++k)
        check(qAbs(got.beeps[k].onset - (the.firstFlash + k) * multiplier) <= 1.0 / 30,
              QStringLiteral("beep %1 at %2 s").arg(k + 1).arg(got.beeps[k].onset));
    }
    if (the.checks & Date)
      check(!was.created.isEmpty() && got.created == was.created,
            QStringLiteral("recorded %1, was %2").arg(got.created, was.created));
    if (the.checks & PhoneTags)
      for (const char* key : kPhoneKeys)
        check(!was.tags.value(key).isEmpty() && got.tags.value(key) == was.tags.value(key),
              QStringLiteral("%1 is \"%2\", was \"%3\"")
                  .arg(key, got.tags.value(key), was.tags.value(key)));
    // The commentary track is a steady 440 Hz tone.
    if (the.checks & MainSound)
      check(qAbs(got.pitch - kBeepPitch) <= 0.02 * kBeepPitch,
            QStringLiteral("the sound's tone is %1 Hz").arg(got.pitch));
    if (the.checks & AtMost60)
      check(got.frameRate <= 60 && got.averageRate > 0 && got.averageRate <= 60,
            QStringLiteral("%1 frames a second (on average %2)")
                .arg(got.frameRate)
                .arg(got.averageRate));
    if (the.checks & Surround) {
      const auto* surround =
          std::find_if(std::begin(kSurround), std::end(kSurround),
                       [&](const SurroundKind& k) { return source.endsWith(k.file); });
      QVERIFY(surround != std::end(kSurround));
      const ChannelTones tones = SoundChannels(out + QLatin1Char('/') + the.file);
      check(tones.error.isEmpty() && tones.layout == QLatin1String(surround->layout),
            QStringLiteral("sound in layout \"%1\" %2").arg(tones.layout, tones.error));
      // Each channel carries the tone of its place, nearer to it than to any other's (the
      // tempo filter's splices blur the lowest tone's period).
      const QList<double>& due = surround->pitches;
      for (qsizetype c = 0; c < std::min(due.size(), tones.pitches.size()); ++c) {
        const double heard = tones.pitches[c];
        const double nearest = *std::min_element(due.begin(), due.end(), [&](double a, double b) {
          return qAbs(a - heard) < qAbs(b - heard);
        });
        check(
            nearest == due[c],
            QStringLiteral("channel %1 sounds at %2 Hz, not %3").arg(c + 1).arg(heard).arg(due[c]));
      }
      check(due.isEmpty() || tones.pitches.size() == due.size(),
            QStringLiteral("%1 channels").arg(tones.pitches.size()));
    }
    if (the.checks & OwnPace)
      check(got.frameRate <= was.averageRate * 1.05,
            QStringLiteral("%1 frames a second from a source of %2")
                .arg(got.frameRate)
                .arg(was.averageRate));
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
    if (the.checks & kCaptions) {
      const double streamsEnd =
          std::max(End(was.pictureStart, was.pictureLength), End(was.soundStart, was.soundLength));
      faults << CaptionFaults(source, out + '/' + the.file, multiplier, streamsEnd);
      // Nothing holds the result's container open past its picture and sound.
      const double lasts =
          std::max(End(got.pictureStart, got.pictureLength), End(got.soundStart, got.soundLength));
      check(got.containerLength <= lasts + frame,
            QStringLiteral("the container lasts %1 s, its streams %2 s")
                .arg(got.containerLength)
                .arg(lasts));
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

  // Cut short in its own folder, a file is never replaced by the part of it that could be
  // read, and the message says how much that was of how much.
  void cutShortBesideItself_data() {
    QTest::addColumn<QString>("file");
    for (const char* file : {"cut-index-first.mp4", "cut-fragmented.mp4", "cut-matroska.mkv",
                             "cut-matroska-named.mp4"})
      QTest::newRow(file) << file;
  }
  void cutShortBesideItself() {
    QFETCH(QString, file);
    QTemporaryDir folder;
    const QString source = folder.filePath(file);
    QVERIFY(QFile::copy(clip(file), source));
    const QByteArray before = Bytes(source);
    const QStringList messages = ConvertBesideInWindow(source, 2);
    QVERIFY2(Bytes(source) == before, "the source was changed");
    QCOMPARE(messages.size(), 1);
    const double read = SecondsRead(
        messages[0],
        "Done.\r\n\r\n1 file could not be converted:\r\n" + QDir::toNativeSeparators(source) +
            ": the file is incomplete: only " + ItsFirst(file),
        OfItsWhole(file) + " seconds could be read, so it was left as it is");
    QVERIFY2(read > 0 && read < kWholeSeconds.toDouble(), qPrintable(messages[0]));
    // Nothing of the attempt stays beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
  }
};

QTEST_MAIN(RealWorldTest)
#include "tst_realworld.moc"
