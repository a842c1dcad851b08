// End to end with the real encoder that the program carries, on short clips made here.

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "Fixtures.h"
#include "MediaProbe.h"
#include "app/OutputLocation.h"
#include "base/Platform.h"
#include "convert/WorkFolder.h"
#include "filelist/FileList.h"

namespace {

constexpr double kSeconds = 2.0;

// What the program's conversions ask of the encoder.
const QStringList kConverting{"filter:bwdif",  "filter:setpts", "filter:fps",    "filter:crop",
                              "filter:format", "filter:split",  "filter:trim",   "filter:aresample",
                              "filter:atempo", "filter:adelay", "filter:asplit", "filter:atrim",
                              "filter:concat"};
// What the clips of short tones and test pictures ask of it: the generated frames and samples
// come to it raw.
const QStringList kPlainClips{"filter:testsrc",    "filter:sine",     "decoder:rawvideo",
                              "decoder:pcm_s16le", "encoder:libx264", "encoder:aac"};
// What the flash-and-beep clips ask of it.
const QStringList kSyncClips{"filter:color",    "filter:drawbox",   "filter:select",
                             "filter:aevalsrc", "decoder:rawvideo", "decoder:pcm_f64le",
                             "encoder:libx264", "encoder:aac"};
// What ProbeMedia asks of it: every frame decoded to grey levels and floats.
const QStringList kProbing{"muxer:rawvideo", "encoder:rawvideo", "muxer:f32le",
                           "encoder:pcm_f32le"};

bool Make(const QString& path, const QStringList& inputs) {
  return RunTestEncoder(inputs + QStringList{"-t", QString::number(kSeconds), path});
}

// Clips for picture against sound: 20 s of black at 160x120 with a white flash every 100
// frames, and with each flash a 1 kHz tone over silence: a one-frame flash with a beep of 1/30
// s, or a flash and a tone held for 0.6 s. A flash every 100 frames lands on a frame of the
// result at every factor (100 x 0.17 and 100 x 0.12 are whole numbers), so a faithful result
// shows each one.
constexpr double kClipSeconds = 20.0;
constexpr int kFlashEvery = 100;  // frames
constexpr double kTone = 1000.0;

struct SyncClip {
  QString path;
  int rate = 0;  // frames a second, nominal
  int flashes = 0;
  double pictureLength = 0, soundLength = 0;  // as made
  int soundRate = 0;
};

struct SyncKind {
  int rate = 30;                  // frames a second
  bool variable = false;          // some frames dropped, the rest keep their times
  int soundRate = 48000;          // samples a second
  double toneSeconds = 1.0 / 30;  // how long each flash and its tone last
};

// With `variable`, the third and fourth frame of every five at `rate` are dropped and the
// rest keep their times: frames last one or three frames at `rate`, three fifths of it on
// average.
bool MakeSyncClip(SyncClip& clip, const QString& path, const SyncKind& kind) {
  const int rate = kind.rate;
  const int flashFrames = std::max(1, int(std::lround(kind.toneSeconds * rate)));
  const int toneSamples = int(std::lround(kind.toneSeconds * kind.soundRate));
  QString picture = QStringLiteral(
                        "color=c=black:s=160x120:r=%1:d=%2,"
                        "drawbox=t=fill:c=white:enable='gte(n\\,%3)*lt(mod(n\\,%3)\\,%4)'")
                        .arg(rate)
                        .arg(kClipSeconds)
                        .arg(kFlashEvery)
                        .arg(flashFrames);
  // Keeps the flash frames (n = 0 mod 5), the ones after them and the last of the clip.
  if (kind.variable) picture += QStringLiteral(",select='lt(mod(n\\,5)\\,2)+eq(mod(n\\,5)\\,4)'");
  // Sample n is at n * rate / soundRate frames: counted in whole numbers, a tone starts on
  // the sample of its flash whatever the two rates.
  const QString sound =
      QStringLiteral(
          "aevalsrc='gte(n*%1\\,%2)*lt(mod(n*%1\\,%2)\\,%3)*0.5*sin(2*PI*%4*n/%5)':s=%5:d=%6")
          .arg(rate)
          .arg(qint64(kFlashEvery) * kind.soundRate)
          .arg(qint64(toneSamples) * rate)
          .arg(kTone)
          .arg(kind.soundRate)
          .arg(kClipSeconds);
  QStringList arguments{"-f",    "lavfi", "-i",  picture,    "-f",
                        "lavfi", "-i",    sound, "-pix_fmt", "yuv420p"};
  if (kind.variable) arguments << QStringList{"-fps_mode", "vfr"};
  if (!RunTestEncoder(arguments << path)) return false;
  const QMap<QString, double> lengths = StreamLengths(path);
  clip = {path,
          rate,
          int(std::ceil(kClipSeconds * rate / kFlashEvery)) - 1,
          lengths.value("video"),
          lengths.value("audio"),
          kind.soundRate};
  return clip.pictureLength > 0 && clip.soundLength > 0;
}

QString Ms(double seconds) {
  return QString::number(seconds * 1000.0, 'f', 1);
}

}  // namespace

class ConvertEndToEndTest : public QObject {
  Q_OBJECT

  QTemporaryDir clips_;
  QTemporaryDir results_;
  QString both_, silent_, soundOnly_, chaptered_;
  QMap<QString, SyncClip> sync_;
  // Why a kind of case cannot run with this encoder; empty when it can.
  QString lacksForDurations_, lacksForSync_, lacksForChapters_;

  // One source through "Start Converting" at a factor, saved in a folder of its own; the
  // result's path.
  QString ConvertAlone(const QString& source, int factor, const QString& folder,
                       const SpeedChoices& choices = {}) {
    return ConvertedInWindow(source, factor, results_.filePath(folder), choices);
  }

 private slots:
  void initTestCase() {
    const QString converting = EncoderLacks(kConverting);
    lacksForDurations_ = converting.isEmpty() ? EncoderLacks(kPlainClips) : converting;
    lacksForSync_ = converting.isEmpty() ? EncoderLacks(kSyncClips + kProbing) : converting;
    lacksForChapters_ =
        converting.isEmpty()
            ? EncoderLacks(kPlainClips + kProbing + QStringList{"demuxer:ffmetadata"})
            : converting;

    both_ = clips_.filePath("clip with sound.mp4");
    silent_ = clips_.filePath("silent recording.mp4");
    soundOnly_ = clips_.filePath("voice memo.mp4");
    if (lacksForDurations_.isEmpty()) {
      const QStringList picture{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25"};
      const QStringList sound{"-f", "lavfi", "-i", "sine=frequency=440"};
      QVERIFY(Make(both_, picture + sound + QStringList{"-pix_fmt", "yuv420p"}));
      QVERIFY(Make(silent_, picture + QStringList{"-pix_fmt", "yuv420p"}));
      QVERIFY(Make(soundOnly_, sound));
    }

    if (lacksForSync_.isEmpty()) {
      // Sounds at the rates of call recordings and dashcams up to studio rates, and tones
      // held as long as speech, beside the clicks.
      const QList<std::pair<QString, SyncKind>> kinds{{"30 fps", {}},
                                                      {"60 fps", {60}},
                                                      {"variable", {60, true}},
                                                      {"tones", {30, false, 48000, 0.6}},
                                                      {"8 kHz", {30, false, 8000}},
                                                      {"11.025 kHz", {30, false, 11025}},
                                                      {"22.05 kHz", {30, false, 22050}},
                                                      {"44.1 kHz", {30, false, 44100}},
                                                      {"96 kHz", {30, false, 96000}}};
      for (const auto& [name, kind] : kinds)
        QVERIFY(MakeSyncClip(sync_[name], clips_.filePath(name + ".mp4"), kind));
    }

    // Ten seconds in two chapters.
    chaptered_ = clips_.filePath("chaptered.mp4");
    if (!lacksForChapters_.isEmpty()) return;
    const QString chapters = WriteFile(clips_.filePath("chapters.txt"),
                                       ";FFMETADATA1\n"
                                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=4000\ntitle=One\n"
                                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4000\nEND=10000\n"
                                       "title=Two\n");
    QVERIFY(RunTestEncoder({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=10", "-f",
                            "lavfi", "-i", "sine=frequency=440:duration=10", "-i", chapters, "-map",
                            "0", "-map", "1", "-map_chapters", "2", "-pix_fmt", "yuv420p",
                            chaptered_}));
  }

  void durations_data() {
    QTest::addColumn<int>("factor");
    QTest::addColumn<bool>("beside");
    QTest::newRow("2 into the folder") << 2 << false;
    QTest::newRow("-2 into the folder") << -2 << false;
    QTest::newRow("6 into the folder") << 6 << false;
    QTest::newRow("2 beside the source") << 2 << true;
  }
  void durations() {
    QFETCH(int, factor);
    QFETCH(bool, beside);
    if (!lacksForDurations_.isEmpty()) QSKIP(qPrintable(lacksForDurations_));
    WindowFixture f;
    QTemporaryDir temp;
    Form1& w = f.load(WithTemporaryFolder(temp.path()));
    const QString out = f.dir.path() + "/results/";
    QDir().mkpath(out);
    w.Text1->setText(QDir::toNativeSeparators(out));
    if (beside) w.Option2->click();
    w.Slider1->setValue(factor);

    const QString sources = f.dir.path() + "/sources/";
    QStringList rows;
    QDir().mkpath(sources);
    for (const QString& clip : {both_, silent_, soundOnly_}) {
      rows << sources + QFileInfo(clip).fileName();
      QVERIFY(QFile::copy(clip, rows.last()));
      AddListRow(*w.ListView1, QDir::toNativeSeparators(rows.last()));
    }
    w.PushButton2->click();
    QVERIFY(BatchEnds(w));
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});

    const double tempo = factor > 0 ? 1.0 / (factor == 6 ? 0.17 : 1.0 / factor) : 1.0 / -factor;
    const double expected = kSeconds / tempo;
    for (const QString& row : rows) {
      const QString result = beside ? row : out + QFileInfo(row).fileName();
      const QMap<QString, double> got = StreamLengths(result);
      const QMap<QString, double> source = StreamLengths(sources + QFileInfo(row).fileName());
      QVERIFY2(!got.isEmpty(), qPrintable(result));
      for (auto it = got.cbegin(); it != got.cend(); ++it) {
        QVERIFY2(qAbs(it.value() - expected) <= 0.15,
                 qPrintable(QStringLiteral("%1 %2: %3 s, expected %4 s")
                                .arg(QFileInfo(row).fileName(), it.key())
                                .arg(it.value())
                                .arg(expected)));
      }
      if (!beside) {  // the sources are untouched and keep their stream kinds
        QVERIFY(qAbs(source.value(got.firstKey()) - kSeconds) <= 0.15);
      }
    }
    QCOMPARE(StreamLengths(beside ? rows[1] : out + "silent recording.mp4").keys(),
             QStringList{"video"});
    QCOMPARE(StreamLengths(beside ? rows[2] : out + "voice memo.mp4").keys(), QStringList{"audio"});

    const QString work = temp.path() + "/" + WorkFolderName();
    for (const QString& name : QStringList{QStringLiteral("ffmpeg") + Platform::kExecutableSuffix,
                                           "tempMP4.mp4", "newMP4.mp4"}) {
      QVERIFY(!QFileInfo::exists(work + "/" + name));
      QVERIFY(!QFileInfo::exists(temp.path() + "/" + name));
    }
  }

  // Every flash of the result with its beep, both where the factor puts them, the streams as
  // long as the factor makes them, the tone at its pitch.
  void pictureAndSoundInStep_data() {
    QTest::addColumn<QString>("clip");
    QTest::addColumn<int>("factor");
    QTest::addColumn<double>("multiplier");  // of every time: 1/f to two decimals, or |f|
    QTest::addColumn<QString>("exact");      // any factor typed beside the slider, which rules
    const QList<std::pair<int, double>> all{{2, 0.5}, {4, 0.25}, {6, 0.17}, {8, 0.12},
                                            {-2, 2},  {-4, 4},   {-6, 6},   {-8, 8}};
    for (const auto& [factor, multiplier] : all)
      QTest::addRow("30 fps, %d", factor) << "30 fps" << factor << multiplier << QString();
    QTest::addRow("60 fps, 8") << "60 fps" << 8 << 0.12 << QString();
    QTest::addRow("60 fps, -4") << "60 fps" << -4 << 4.0 << QString();
    QTest::addRow("variable, 4") << "variable" << 4 << 0.25 << QString();
    QTest::addRow("variable, -2") << "variable" << -2 << 2.0 << QString();
    for (const auto& [factor, multiplier] : all)
      if (factor < 0)
        QTest::addRow("tones, %d", factor) << "tones" << factor << multiplier << QString();
    for (const char* rate : {"8 kHz", "11.025 kHz", "22.05 kHz", "44.1 kHz", "96 kHz"}) {
      QTest::addRow("%s, 2", rate) << rate << 2 << 0.5 << QString();
      QTest::addRow("%s, -2", rate) << rate << -2 << 2.0 << QString();
    }
    // Any factor, whatever the slider says: the tones are held long enough to be seen at x16.
    const QList<std::pair<const char*, double>> exact{{"1.5", 1 / 1.5}, {"-2.5", 2.5},
                                                      {"1.25", 0.8},    {"16", 1.0 / 16},
                                                      {"-16", 16},      {"3", 1.0 / 3}};
    for (const auto& [typed, multiplier] : exact)
      QTest::addRow("tones, exactly %s", typed) << "tones" << 2 << multiplier << QString(typed);
  }
  void pictureAndSoundInStep() {
    QFETCH(QString, clip);
    QFETCH(int, factor);
    QFETCH(double, multiplier);
    QFETCH(QString, exact);
    if (!lacksForSync_.isEmpty()) QSKIP(qPrintable(lacksForSync_));
    const SyncClip& source = sync_[clip];
    const double frame = 1.0 / source.rate;
    const QString result =
        ConvertAlone(source.path, factor, QTest::currentDataTag(), SpeedChoices{exact});
    QVERIFY(!result.isEmpty());
    const MediaReport got = ProbeMedia(result);
    QVERIFY2(got.error.isEmpty(), qPrintable(got.error));

    QStringList faults;
    const auto check = [&](bool ok, const QString& fault) {
      if (!ok) faults << fault;
    };
    const double picture = source.pictureLength * multiplier;
    const double sound = source.soundLength * multiplier;
    // The source's last block of sound (1024 samples) decodes whole, past the length its file
    // states: at low rates that is longer than a frame.
    const double lastBlock = 1024.0 / source.soundRate * multiplier;
    const double soundAllowed = std::max(frame, lastBlock);
    check(qAbs(got.pictureLength - picture) <= frame,
          QStringLiteral("picture %1 s, expected %2 s").arg(got.pictureLength).arg(picture));
    check(qAbs(got.soundLength - sound) <= soundAllowed,
          QStringLiteral("sound %1 s, expected %2 s").arg(got.soundLength).arg(sound));
    check(qAbs(got.pictureLength - got.soundLength) <= soundAllowed,
          QStringLiteral("picture %1 s against sound %2 s")
              .arg(got.pictureLength)
              .arg(got.soundLength));
    check(qAbs(got.pitch / kTone - 1.0) <= 0.01,
          QStringLiteral("tone at %1 Hz instead of %2 Hz").arg(got.pitch).arg(kTone));
    check(got.flashes.size() == source.flashes && got.beeps.size() == source.flashes,
          QStringLiteral("%1 flashes and %2 beeps, expected %3 of each")
              .arg(got.flashes.size())
              .arg(got.beeps.size())
              .arg(source.flashes));

    // A sound is heard from its onset. A slowed-down sound fades in over the tempo filter's
    // windows, and where it falls among them moves its onset: by up to a frame at 30 fps
    // when up to 4 times slower, by up to 45 and 60 ms when 6 and 8 times slower.
    const double allowed = std::max({frame, 1.0 / 30, 0.0075 * multiplier});
    QStringList offsets;
    for (int k = 0; k < std::min(got.flashes.size(), got.beeps.size()); ++k) {
      const double due = (k + 1) * double(kFlashEvery) / source.rate * multiplier;
      const double flash = got.flashes[k];
      const double onset = got.beeps[k].onset;
      offsets << Ms(onset - flash);
      check(qAbs(flash - due) <= frame + 1e-6,
            QStringLiteral("flash %1 at %2 s, due at %3 s").arg(k + 1).arg(flash).arg(due));
      // A flash due between two frames shows on the next (any typed factor, x16 say): the
      // sound, which has no frames, is held to the flash all the same, but for that rounding.
      const double rounding = qAbs(flash - due) > 1e-6 ? qAbs(flash - due) : 0;
      check(qAbs(onset - flash) <= allowed + rounding,
            QStringLiteral("sound %1 starts %2 ms after its flash")
                .arg(k + 1)
                .arg(Ms(onset - flash)));
    }
    qInfo().noquote() << QStringLiteral("sound after flash, ms: %1; picture %2 s, sound %3 s")
                             .arg(offsets.join(QLatin1Char(' ')))
                             .arg(got.pictureLength)
                             .arg(got.soundLength);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
  }

  // Chapters come through retimed with the streams, and the result's container still lasts as
  // long as its streams: the source's chapters at their own times would hold it at the source's
  // length.
  void chaptersRetimed() {
    if (!lacksForChapters_.isEmpty()) QSKIP(qPrintable(lacksForChapters_));
    const MediaReport source = ProbeMedia(chaptered_);
    QCOMPARE(source.chapters, 2);
    const QString result = ConvertAlone(chaptered_, 2, QStringLiteral("chapters"));
    QVERIFY(!result.isEmpty());
    const MediaReport got = ProbeMedia(result);
    QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
    const CaptionReport captions = ProbeCaptions(result);
    QVERIFY2(captions.error.isEmpty(), qPrintable(captions.error));
    QStringList chapters;
    for (const ChapterMark& chapter : captions.chapters)
      chapters << QStringLiteral("%1-%2 %3").arg(chapter.start).arg(chapter.end).arg(chapter.title);
    QCOMPARE(chapters, QStringList({"0-2 One", "2-5 Two"}));
    const double streams = std::max(got.pictureLength, got.soundLength);
    QVERIFY2(
        qAbs(got.containerLength - streams) <= 1.0 / 30,
        qPrintable(
            QStringLiteral("container %1 s, streams %2 s").arg(got.containerLength).arg(streams)));
  }

  // A long clip sped up keeps its subtitles to its end: the encoder's limit on the result's
  // length counts their times in the result, as it counts the picture's and the sound's.
  // 30 s with a cue every 2 s, at x2, where the limit falls at 21.5 s of the result.
  void subtitlesToTheEnd() {
    if (const QString lacks =
            EncoderLacks(kConverting + kPlainClips + kProbing +
                         QStringList{"demuxer:srt", "encoder:mov_text", "bsf:setts"});
        !lacks.isEmpty())
      QSKIP(qPrintable(lacks));
    QString cues;
    QStringList due;
    for (int k = 0; k < 15; ++k) {
      cues += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%2,500\nCue %1\n\n")
                  .arg(k + 1)
                  .arg(1 + 2 * k, 2, 10, QLatin1Char('0'));
      due << QString::number(0.5 + k);
    }
    const QString source = clips_.filePath("long subtitled.mp4");
    QVERIFY(RunTestEncoder({"-f",       "lavfi",
                            "-i",       "testsrc=size=160x120:rate=10:duration=30",
                            "-f",       "lavfi",
                            "-i",       "sine=frequency=440:duration=30",
                            "-i",       WriteFile(clips_.filePath("cues.srt"), cues.toUtf8()),
                            "-map",     "0",
                            "-map",     "1",
                            "-map",     "2",
                            "-pix_fmt", "yuv420p",
                            "-c:s",     "mov_text",
                            source}));
    const QString result = ConvertAlone(source, 2, QStringLiteral("long subtitled"));
    QVERIFY(!result.isEmpty());
    const CaptionReport got = ProbeCaptions(result);
    QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
    QCOMPARE(got.tracks.size(), 1);
    QStringList starts;
    for (const Cue& cue : got.tracks[0].cues) starts << QString::number(cue.start);
    QCOMPARE(starts, due);
  }
};

QTEST_MAIN(ConvertEndToEndTest)
#include "tst_convert_e2e.moc"
