// A result counts only once it is checked: clips made by the encoder at test time, whole, cut
// short, without a stream or of the wrong length, read back by the program's prober, then
// through the batch with a fake encoder that leaves exactly such a file.

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "BatchFixture.h"
#include "MediaProbe.h"
#include "Prober.h"
#include "app/OutputLocation.h"
#include "convert/ResultCheck.h"
#include "filelist/FileList.h"

namespace {

const QStringList kMaking{"filter:testsrc",    "filter:sine",     "decoder:rawvideo",
                          "decoder:pcm_s16le", "encoder:libx264", "encoder:aac"};

// A clip of test pictures at 25 fps and a tone, `seconds` long; `options` go to its making.
bool MakeClip(const QString& path, double seconds, bool sound = true, bool indexFirst = false,
              const QStringList& options = {}) {
  const QString length = QString::number(seconds);
  QStringList arguments{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + length};
  if (sound) arguments << QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=" + length};
  arguments << QStringList{"-pix_fmt", "yuv420p"} << options;
  if (indexFirst) arguments << QStringList{"-movflags", "+faststart"};
  return RunTestEncoder(arguments << path);
}

// The first `share` of a file's bytes, as a full disk or a cut-off download leaves it.
bool CutShort(const QString& from, const QString& to, double share) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = in.readAll();
  return WriteFile(to, bytes.left(qsizetype(bytes.size() * share))) == to;
}

// Chapters as "START-END TITLE; ...", END -1 when not stated.
QString Listed(const QList<MediaChapter>& chapters) {
  QStringList listed;
  for (const MediaChapter& chapter : chapters)
    listed << QStringLiteral("%1-%2 %3")
                  .arg(chapter.start)
                  .arg(chapter.end.value_or(-1))
                  .arg(chapter.title);
  return listed.join(QStringLiteral("; "));
}

}  // namespace

class ResultCheckTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (const QString lacks = EncoderLacks(kMaking); !lacks.isEmpty()) QSKIP(qPrintable(lacks));
    QVERIFY(MakeClip(clip("source"), 4));
    QVERIFY(MakeClip(clip("half"), 2));
    QVERIFY(MakeClip(clip("quarter"), 1));
    QVERIFY(MakeClip(clip("half-silent"), 2, false));
    QVERIFY(MakeClip(clip("index-first"), 4, true, true));
    QVERIFY(MakeClip(clip("half-index-first"), 2, true, true));
    QVERIFY(CutShort(clip("half"), clip("half-no-index"), 0.9));
    QVERIFY(CutShort(clip("half-index-first"), clip("half-data-cut"), 0.6));
    QVERIFY(CutShort(clip("index-first"), clip("source-data-cut"), 0.5));
    WriteFile(clip("text"), "This is not a video.\n");
    // A recording in fragments, as cameras and screen recorders write them, whole and cut.
    QVERIFY(MakeClip(clip("fragments"), 4, true, false,
                     {"-g", "25", "-movflags", "+frag_keyframe+empty_moov"}));
    QVERIFY(CutShort(clip("fragments"), clip("fragments-cut"), 0.6));
    // Matroska whose streams all start 3 s in: the length it states runs from zero. (The
    // encoder carried on Windows writes no Matroska.)
    if (EncoderLacks({"muxer:matroska"}).isEmpty()) {
      QVERIFY(MakeClip(clip("late-matroska"), 4, true, false,
                       {"-output_ts_offset", "3", "-f", "matroska"}));
      QVERIFY(CutShort(clip("late-matroska"), clip("late-matroska-cut"), 0.6));
    }
    // Cut without encoding again, as lossless cutters do: the first two seconds hidden by an
    // edit list.
    QVERIFY(MakeClip(clip("ten"), 10));
    QVERIFY(
        RunTestEncoder({"-ss", "2", "-i", clip("ten"), "-c", "copy", "-t", "6", clip("trimmed")}));
    // A song with its cover where the encoder writes PNG, the cover straight from its source
    // with no image file between. Then two sound tracks, the second the default.
    if (EncoderLacks({"encoder:png", "decoder:png"}).isEmpty()) {
      const QStringList sources{"-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                                "-f", "lavfi", "-i", "color=c=red:size=64x64:duration=1"};
      const QString song = clip("song-with-cover");
      QVERIFY(RunTestEncoder(sources + QStringList{"-map", "0", "-map", "1", "-frames:v", "1",
                                                   "-c:a", "aac", "-c:v", "png", "-disposition:v:0",
                                                   "attached_pic", song}));
    }
    QVERIFY(RunTestEncoder({"-i",
                            clip("source"),
                            "-i",
                            clip("half"),
                            "-map",
                            "0:v",
                            "-map",
                            "1:a",
                            "-map",
                            "0:a",
                            "-c",
                            "copy",
                            "-disposition:a:0",
                            "0",
                            "-disposition:a:1",
                            "default",
                            "-metadata:s:a:0",
                            "title=Commentary",
                            "-metadata:s:a:1",
                            "title=Main",
                            clip("two-sounds")}));
  }

  // What the prober reads: which streams are converted, how long the file says they last, and
  // whether its data is all there.
  void prober_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("picture");  // the stream converted; -1 none
    QTest::addColumn<int>("sound");
    QTest::addColumn<double>("stated");    // seconds; -1 unknown
    QTest::addColumn<double>("readable");  // of an incomplete file; 0 for a whole one
    QTest::newRow("whole") << "source" << 0 << 1 << 4.0 << 0.0;
    QTest::newRow("index first, data cut") << "source-data-cut" << 0 << 1 << 4.0 << 2.0;
    QTest::newRow("in fragments") << "fragments" << 0 << 1 << 4.0 << 0.0;
    // Fragments state only what is there: no length of the whole.
    QTest::newRow("in fragments, cut") << "fragments-cut" << 0 << 1 << -1.0 << 2.4;
    QTest::newRow("trimmed by an edit list") << "trimmed" << 0 << 1 << 6.0 << 0.0;
    QTest::newRow("Matroska starting late") << "late-matroska" << 0 << 1 << 7.0 << 0.0;
    QTest::newRow("Matroska starting late, cut") << "late-matroska-cut" << 0 << 1 << 7.0 << 5.4;
    QTest::newRow("a song with its cover") << "song-with-cover" << -1 << 0 << 2.0 << 0.0;
    QTest::newRow("second sound the default") << "two-sounds" << 0 << 2 << 4.0 << 0.0;
    QTest::newRow("picture alone") << "half-silent" << 0 << -1 << 2.0 << 0.0;
  }
  void prober() {
    QFETCH(QString, file);
    QFETCH(int, picture);
    QFETCH(int, sound);
    QFETCH(double, stated);
    QFETCH(double, readable);
    if (!QFileInfo::exists(clip(file))) QSKIP("the test encoder cannot make this clip");
    const MediaFacts facts = ProbeFile(clip(file));
    QVERIFY2(facts.readable(), qPrintable(facts.unreadable));
    QCOMPARE(facts.picture() ? facts.picture()->index : -1, picture);
    QCOMPARE(facts.sound() ? facts.sound()->index : -1, sound);
    QCOMPARE(facts.incomplete(), readable > 0);
    if (stated < 0) {
      QVERIFY(!facts.statedSeconds());
    } else {
      QVERIFY(facts.statedSeconds());
      QVERIFY2(qAbs(*facts.statedSeconds() - stated) < 0.1,
               qPrintable(QString::number(*facts.statedSeconds())));
    }
    if (readable > 0)
      QVERIFY2(qAbs(facts.readableSeconds().value_or(-1) - readable) < 0.5,
               qPrintable(QString::number(facts.readableSeconds().value_or(-1))));
  }

  // The pace the picture is converted at, read from its frames' own times: a file's header
  // that tells its first part's rate, a clock finer than its pictures, and Matroska's clock of
  // whole milliseconds neither raise nor lower it; a steady clip keeps its stated rate exactly.
  void picturePace_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("making");  // the encoder's arguments but the output
    QTest::addColumn<double>("least");
    QTest::addColumn<double>("most");
    const QStringList steady{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4"};
    // 2 s at 15 a second, then 2 s at 30.
    const QStringList changing{"-f",
                               "lavfi",
                               "-i",
                               "testsrc=size=160x120:rate=30:duration=4,"
                               "select='gte(n\\,60)+not(mod(n\\,2))'",
                               "-fps_mode",
                               "vfr"};
    QTest::newRow("steady") << "steady.mp4" << steady << 25.0 << 25.0;
    QTest::newRow("NTSC, in Matroska") << "ntsc.mkv"
                                       << QStringList{"-f", "lavfi", "-i",
                                                      "testsrc=size=160x120:rate=30000/1001:"
                                                      "duration=4"}
                                       << 30000 / 1001.0 << 30000 / 1001.0;
    QTest::newRow("15 then 30") << "changing.mp4" << changing << 30.0 << 30.0;
    QTest::newRow("15 then 30, in Matroska") << "changing.mkv" << changing << 30.0 << 30.0;
    // Threes of pictures 1/120 s apart, 3 of every 7 ticks: about 51 a second.
    QTest::newRow("a clock of 1/120 s") << "screen.mp4"
                                        << QStringList{"-f",
                                                       "lavfi",
                                                       "-i",
                                                       "testsrc=size=160x120:rate=120:duration=4,"
                                                       "select='lt(mod(n\\,7)\\,3)'",
                                                       "-fps_mode",
                                                       "vfr",
                                                       "-video_track_timescale",
                                                       "120"}
                                        << 51.0 << 53.0;
  }
  void picturePace() {
    QFETCH(QString, file);
    QFETCH(QStringList, making);
    QFETCH(double, least);
    QFETCH(double, most);
    const QString path = clips_.filePath(file);
    // The encoder carried on Windows reads Matroska but writes none.
    if (file.endsWith(QLatin1String(".mkv")) && !EncoderLacks({"muxer:matroska"}).isEmpty())
      QSKIP("the test encoder cannot write Matroska");
    QVERIFY(RunTestEncoder(making << "-pix_fmt"
                                  << "yuv420p" << path));
    const MediaFacts facts = ProbeFile(path);
    QVERIFY2(facts.picture(), qPrintable(facts.unreadable));
    const double rate = facts.picture()->pictureRate();
    // The prober tells rates to a millionth.
    QVERIFY2(rate >= least * (1 - 1e-6) && rate <= most * (1 + 1e-6),
             qPrintable(QString::number(rate, 'f', 6)));
  }

  // Files that do not open: a cut one (a box reaches past its end) is told from one that is
  // no media at all.
  void unopened() {
    const MediaFacts cut = ProbeFile(clip("half-no-index"));
    QVERIFY(!cut.readable());
    QVERIFY(cut.cut);
    const MediaFacts text = ProbeFile(clip("text"));
    QVERIFY(!text.readable());
    QVERIFY(!text.cut);
  }

  void verdicts_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<bool>("soundAsked");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<double>("converted");  // of an incomplete source; 0 when it is whole
    QTest::newRow("a sound result") << "source"
                                    << "half" << 0.5 << true << "" << 0.0;
    QTest::newRow("slowed down") << "half"
                                 << "source" << 2.0 << true << "" << 0.0;
    QTest::newRow("index never written")
        << "source"
        << "half-no-index" << 0.5 << true
        << "the encoder left an unfinished result (its data is cut short)" << 0.0;
    QTest::newRow("data cut short")
        << "source"
        << "half-data-cut" << 0.5 << true
        << "the encoder left an unfinished result (its data is cut short)" << 0.0;
    QTest::newRow("not a video") << "source"
                                 << "text" << 0.5 << true
                                 << "the encoder left an unfinished result (it cannot be read: "
                                    "Invalid data found when processing input)"
                                 << 0.0;
    QTest::newRow("sound missing")
        << "source"
        << "half-silent" << 0.5 << true << "the result has no sound" << 0.0;
    QTest::newRow("picture alone asked") << "source"
                                         << "half-silent" << 0.5 << false << "" << 0.0;
    QTest::newRow("too long") << "source"
                              << "source" << 0.5 << true
                              << "the result's picture lasts 4.0 s instead of 2.0 s" << 0.0;
    QTest::newRow("too short") << "source"
                               << "quarter" << 0.5 << true
                               << "the result's picture lasts 1.0 s instead of 2.0 s" << 0.0;
    // A result is taken only when it can be measured against its source.
    QTest::newRow("source unreadable: length unknown")
        << "text"
        << "half" << 0.5 << true
        << "the file's length cannot be read, so its result cannot be "
           "checked"
        << 0.0;
    QTest::newRow("source cut short") << "source-data-cut"
                                      << "quarter" << 0.5 << true << "" << 2.0;
  }
  void verdicts() {
    QFETCH(QString, source);
    QFETCH(QString, result);
    QFETCH(double, multiplier);
    QFETCH(bool, soundAsked);
    QFETCH(QString, failure);
    QFETCH(double, converted);
    const MediaFacts sourceFacts = ProbeFile(clip(source));
    const MediaFacts resultFacts = ProbeFile(clip(result));
    const ResultVerdict verdict =
        CheckResult({sourceFacts, resultFacts, multiplier, true, soundAsked});
    QCOMPARE(verdict.usable.reason(), failure);
    QCOMPARE(bool(verdict.incomplete), converted > 0);
    if (verdict.incomplete) {
      QVERIFY(qAbs(verdict.incomplete->converted - converted) < 0.1);
      QVERIFY(qAbs(verdict.incomplete->stated.value_or(0) - 4.0) < 0.1);
    }
  }

  // The result holds the codecs the command wrote, and a picture kept as it is holds every
  // frame of its source: a copy that lost some is no copy, though its length is near enough.
  void codecsAndKeptFrames_data() {
    QTest::addColumn<QByteArray>("picture");  // the result's picture stream as the prober says
    QTest::addColumn<QByteArray>("sound");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("failure");
    const QByteArray h264 =
        "kind=picture codec=h264 start=0 length=8 frames=240 rate=30 baserate=30";
    const QByteArray hevc =
        "kind=picture codec=hevc start=0 length=8 frames=120 rate=15 baserate=15";
    const QByteArray aac = "kind=sound codec=aac start=0 length=8 soundrate=48000";
    QTest::newRow("encoded: H.264 and AAC") << h264 << aac << false << "";
    QTest::newRow("another picture codec")
        << QByteArray(h264).replace("h264", "mpeg4") << aac << false
        << "the result's picture is mpeg4 where h264 was written";
    QTest::newRow("another sound codec") << h264 << QByteArray(aac).replace("aac", "mp3") << false
                                         << "the result's sound is mp3 where aac was written";
    QTest::newRow("kept: every frame") << hevc << aac << true << "";
    QTest::newRow("kept: 8 frames lost")
        << QByteArray(hevc).replace("frames=120", "frames=112") << aac << true
        << "the result's picture holds 112 frames where 120 are due";
    QTest::newRow("encoded: 5 frames short of 240, within rounding")
        << QByteArray(h264).replace("frames=240", "frames=235") << aac << false << "";
  }
  // The program reads only its own prober's answers: one of another version (a prober left
  // from another build) is no answer, whatever facts it holds.
  void proberAnswerOfThisVersionOnly_data() {
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("read");
    const QByteArray key = ProberProtocol::kVersionKey;
    QTest::newRow("this version") << key + ' ' + QByteArray::number(ProberProtocol::kVersion)
                                  << true;
    QTest::newRow("another version")
        << key + ' ' + QByteArray::number(ProberProtocol::kVersion - 1) << false;
    QTest::newRow("no version") << QByteArray() << false;
  }
  void proberAnswerOfThisVersionOnly() {
    QFETCH(QByteArray, version);
    QFETCH(bool, read);
    const MediaFacts facts =
        ParseProberAnswer(version +
                          "\ncontainer mov,mp4,m4a,3gp,3g2,mj2\nstart 0\nlength 4\nstream index=0 "
                          "kind=picture codec=h264 start=0 length=4 width=160 height=120\nend\n");
    QCOMPARE(facts.readable(), read);
    QCOMPARE(facts.streams.size(), read ? 1 : 0);
    if (!read)
      QCOMPARE(facts.unreadable,
               QStringLiteral("the prober's answer is not of this program's version"));
  }

  // Chapters in the prober's answer: their times, and their titles escaped as its every text.
  void chaptersInTheAnswer_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("chapters");  // each "START-END TITLE", END -1 when not stated
    QTest::newRow("two") << QByteArray(
                                "chapter start=0.000000 end=2.000000 title=One\n"
                                "chapter start=2.000000 end=4.000000 title=Two")
                         << "0-2 One; 2-4 Two";
    QTest::newRow("a title of blanks, signs and a line end")
        << QByteArray("chapter start=0 end=1 title=a%20%3D%20b%25%0Ac") << "0-1 a = b%\nc";
    QTest::newRow("no end stated") << QByteArray("chapter start=1.5 end=- title=") << "1.5--1 ";
    QTest::newRow("no start stated: that one left out")
        << QByteArray("chapter start=- end=3 title=X\nchapter start=3 end=4 title=Y") << "3-4 Y";
  }
  void chaptersInTheAnswer() {
    QFETCH(QByteArray, lines);
    QFETCH(QString, chapters);
    const MediaFacts facts =
        ParseFacts("container mov,mp4,m4a,3gp,3g2,mj2\nstart 0\nlength 4\n" + lines);
    QVERIFY(facts.readable());
    QCOMPARE(Listed(facts.chapters), chapters);
  }

  // The prober reads a file's chapters, whatever their titles hold.
  void proberReadsChapters() {
    if (const QString lacks = EncoderLacks({"demuxer:ffmetadata"}); !lacks.isEmpty())
      QSKIP(qPrintable(lacks));
    const QString chapters =
        WriteFile(clips_.filePath("chapters.txt"),
                  ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Start\n"
                  "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=4000\ntitle=a \\= b%\\\nc\\=%41\n");
    QVERIFY(RunTestEncoder({"-i", clip("source"), "-f", "ffmetadata", "-i", chapters, "-map", "0",
                            "-map_chapters", "1", "-c", "copy", clip("chaptered")}));
    QCOMPARE(Listed(ProbeFile(clip("chaptered")).chapters),
             QStringLiteral("0-1.5 Start; 1.5-4 a = b%\nc=%41"));
  }

  void codecsAndKeptFrames() {
    QFETCH(QByteArray, picture);
    QFETCH(QByteArray, sound);
    QFETCH(bool, kept);
    QFETCH(QString, failure);
    const QByteArray mp4 = "container mov,mp4,m4a,3gp,3g2,mj2\nstart 0\nlength 4\n";
    const MediaFacts source = ParseFacts(
        mp4 +
        "stream index=0 kind=picture codec=hevc start=0 length=4 frames=120 rate=30 "
        "baserate=30\nstream index=1 kind=sound codec=aac start=0 length=4 soundrate=48000");
    const MediaFacts result = ParseFacts(QByteArray(mp4).replace("length 4", "length 8") +
                                         "stream index=0 " + picture + "\nstream index=1 " + sound);
    const ResultVerdict verdict =
        CheckResult({source, result, 2.0, true, true, 0, kept, kept ? "hevc" : "h264", "aac"});
    QCOMPARE(verdict.usable.reason(), failure);
  }

  // Through the batch, replacing each source with its result: a result that does not pass the
  // check, or that the encoder said it could not finish, never replaces the source, although
  // the encoder ended with 0.
  void unfinishedResultNeverReplacesTheSource_data() {
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<QString>("reason");  // empty: converted
    const QString cut = clip("half-no-index");
    QTest::newRow("index never written, exit 0")
        << "copy " + cut.toUtf8() + " $last"
        << "the encoder left an unfinished result (its data is cut short)";
    QTest::newRow("the encoder says it could not finish")
        << "copy " + clip("half").toUtf8() +
               " $last\nsay Error writing trailer of $last: Input/output error"
        << "Error writing trailer of %1: Input/output error";
    QTest::newRow("a sound result") << "copy " + clip("half").toUtf8() + " $last"
                                    << "";
  }
  void unfinishedResultNeverReplacesTheSource() {
    QFETCH(QByteArray, steps);
    QFETCH(QString, reason);
    BatchFixture f(FakeProgram(steps), BatchFixture::Temp::Given, BatchFixture::Check::Real);
    f.form->Option2->click();
    const QString a = f.source("a.mp4", Contents(clip("source")));
    f.convert();
    if (reason.isEmpty()) {
      QCOMPARE(f.prompts.messages(), QStringList{"Done."});
      QCOMPARE(Contents(a), Contents(clip("half")));
    } else {
      QCOMPARE(f.prompts.messages(),
               QStringList{"Done.\r\n\r\n1 file could not be converted:\r\n" + a + ": " +
                           (reason.contains("%1") ? reason.arg(a) : reason)});
      QCOMPARE(Contents(a), Contents(clip("source")));
    }
    QCOMPARE(QDir(f.dir.filePath("src")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"a.mp4"});
  }

  // A source whose data is cut short is named as incomplete with how much was converted; in
  // its own folder it is never replaced.
  void incompleteSource_data() {
    QTest::addColumn<bool>("beside");
    QTest::newRow("into the output folder") << false;
    QTest::newRow("in its own folder") << true;
  }
  void incompleteSource() {
    QFETCH(bool, beside);
    BatchFixture f(FakeProgram("copy " + clip("quarter").toUtf8() + " $last"),
                   BatchFixture::Temp::Given, BatchFixture::Check::Real);
    if (beside) f.form->Option2->click();
    const QByteArray cut = Contents(clip("source-data-cut"));
    const QString a = f.source("a.mp4", cut);
    f.convert();
    if (beside) {
      QCOMPARE(f.prompts.messages(),
               QStringList{"Done.\r\n\r\n1 file could not be converted:\r\n" + a +
                           ": the file is incomplete: only 2.0 of its 4.0 seconds could be read, "
                           "so it was left as it is"});
      QCOMPARE(Contents(a), cut);
    } else {
      QCOMPARE(f.prompts.messages(),
               QStringList{"Done.\r\n\r\n1 file is incomplete and was converted in part:\r\n" + a +
                           ": 2.0 of its 4.0 seconds could be read and were converted"});
      QCOMPARE(Contents(f.out() + "a.mp4"), Contents(clip("quarter")));
    }
  }

  // The real encoder with its work folder on a small file system that fills while it writes:
  // at every size the source is either untouched or replaced by a complete result.
  void fullWorkFolderNeverBreaksTheSource_data() {
    QTest::addColumn<int>("kilobytes");
    for (const int size : {40, 200, 320, 360, 400, 440, 480, 560, 640, 800, 1200})
      QTest::newRow(qPrintable(QStringLiteral("%1 KB").arg(size))) << size;
  }
  void fullWorkFolderNeverBreaksTheSource() {
#ifdef Q_OS_WIN
    QSKIP("mounts a small file system, which needs a POSIX system and its administrator");
#else
    QFETCH(int, kilobytes);
    const SmallFileSystem mountPoint(QStringLiteral("size=%1k").arg(kilobytes));
    if (mountPoint.path().isEmpty()) QSKIP(qPrintable(mountPoint.why()));
    WindowFixture f;
    Form1& w = f.load(WithTemporaryFolder(mountPoint.path()));
    w.Option2->click();
    w.Slider1->setValue(2);
    const QString a = QDir::toNativeSeparators(f.dir.filePath("a.mp4"));
    QVERIFY(QFile::copy(clip("source"), a));
    AddListRow(*w.ListView1, a);
    w.PushButton2->click();
    QVERIFY(BatchEnds(w));
    const QStringList messages = f.prompts.messages();
    // Where the work folder cannot even hold the encoder and the prober (built larger under
    // the sanitizers), the batch says so in the error box before it touches any file.
    const bool programsDidNotFit = messages.size() == 2 &&
                                   messages.first().startsWith("Cannot write") &&
                                   messages.first().contains("No space left on device");
    QVERIFY2(messages.size() == 1 || programsDidNotFit, qPrintable(messages.join(" / ")));
    const QString closing = messages.last();
    const MediaFacts after = ProbeFile(a);
    QVERIFY2(after.readable() && !after.incomplete(), qPrintable(closing));
    if (closing == "Done.") {
      QVERIFY(qAbs(after.picture()->length.value_or(0) - 2.0) < 0.1);
    } else {
      QCOMPARE(Contents(a), Contents(clip("source")));
      QVERIFY2(closing.contains("no space left in the temporary folder") ||
                   closing.contains("No space left on device") || programsDidNotFit,
               qPrintable(closing));
    }
#endif
  }

 private:
  QString clip(const QString& name) const {
    return clips_.filePath(name + ".mp4");
  }
  QTemporaryDir clips_;
};

QTEST_MAIN(ResultCheckTest)
#include "tst_resultcheck.moc"
