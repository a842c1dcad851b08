// The conversion batch against a fake encoder carried in place of the real one, so every fault
// of the encoder can be staged.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include "BatchFixture.h"
#include "MediaProbe.h"
#include "Prober.h"
#include "Waits.h"
#include "app/OutputLocation.h"
#include "base/Platform.h"
#include "convert/Batch.h"
#include "convert/Chapters.h"
#include "convert/ClosingReport.h"
#include "convert/EncoderMessages.h"
#include "convert/OutputPath.h"
#include "convert/WorkFolder.h"
#include "filelist/FileList.h"
#include "steps/FailureGuard.h"
#include "ui/ProgressBar.h"

namespace {

// The filter graph at factor 4, with the sound padded to the picture's end.
const QString kGraphAt4 = QStringLiteral(
    "[0:v]bwdif=mode=send_frame:deint=interlaced,setpts=0.25*PTS,fps=source_fps:round=up,"
    "crop=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p,split[v0][v1];[v1]trim=end_frame=0[v2];"
    "[0:a]aresample=48000:async=1:first_pts=0,atempo=2.0,atempo=2.0,adelay=512S:all=1,"
    "asplit[a0][a1];[a1]atrim=end_sample=0[a2];[v0][a0][v2][a2]concat=n=2:v=1:a=1[v][a]");
// What follows the graph: the encoders named with their settings, no chapters, the source's
// tags, frames at their own times, and only warnings and errors written.
const QString kAfterGraph =
    QStringLiteral(
        "-c:v libx264 -preset %1 -crf %2 -c:a aac -b:a %3 -map_chapters -1 -map_metadata 0 "
        "-fps_mode passthrough -loglevel warning -progress pipe:1")
        .arg(QLatin1String(kPicturePreset))
        .arg(kPictureQuality)
        .arg(2 * kSoundBitsPerChannel);

// Counts the paint events a widget receives while it lives.
class PaintCounter : public QObject {
 public:
  PaintCounter(QWidget& widget, int& paints) : paints_(paints) { widget.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return false;
  }

 private:
  int& paints_;
};

}  // namespace

class BatchTest : public QObject {
  Q_OBJECT

 private slots:
  void convertsEveryRowUnderItsOwnName() {
    BatchFixture f;
    // Windows names hold no double quote.
    const QString quoted = Platform::kWindowsPaths ? "it's 'quoted'.mp4" : "it's \"quoted\".mp4";
    const QStringList names{"plain.mp4",         "with space.mp4",  quoted,
                            "50%p.mp4",          "-rf leading.mp4", "Видео – ü.mp4",
                            "semi;colon&amp.mp4"};
    QStringList sources;
    for (const QString& name : names) sources << f.source(name, name.toUtf8());
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    for (int i = 0; i < names.size(); ++i) {
      QCOMPARE(Contents(f.out() + names[i]), "converted:" + names[i].toUtf8());
      QCOMPARE(Contents(sources[i]), names[i].toUtf8());
    }
    QCOMPARE(QDir(f.out()).entryList(QDir::Files | QDir::Hidden).size(), names.size());
    QVERIFY(f.leftInWork().isEmpty());
    QCOMPARE(f.form->ProgressBar1->text(), QStringLiteral("Progress Bar"));
    QCOMPARE(f.form->ProgressBar1->value(), 0);
    QCOMPARE(f.form->pointer().value(), MousePointer::Default);
    QVERIFY(!f.form->IsConverting());
  }

  // The encoder sees only the fixed temporary files, never the user's names.
  void encoderCommandLine() {
    BatchFixture f;
    f.form->Slider1->setValue(4);
    f.source("-i evil.mp4");
    f.convert();
    const QStringList runs = f.runs();
    QCOMPARE(runs.size(), 1);
#ifdef Q_OS_WIN
    // The work folder under its own name: held open, it cannot be renamed or replaced meanwhile.
    const QString folder = QRegularExpression::escape(QDir::toNativeSeparators(f.work() + "/"));
#else
    // The work folder is reached through the batch's open handle on it.
    const QString folder = QStringLiteral(R"(/proc/\d+/fd/\d+/)");
#endif
    const QRegularExpression expected(
        "^-i\\|(" + folder + R"()tempMP4\.mp4\|)" + "-filter_complex\\|" +
        QRegularExpression::escape(kGraphAt4 + "|-map|[v]|-map|[a]|" +
                                   QString(kAfterGraph).replace(' ', '|') + "|") +
        R"(\1newMP4\.mp4\|$)");
    QVERIFY2(expected.match(runs[0]).hasMatch(), qPrintable(runs[0]));
  }

  // What the prober read of a source decides the command: which streams, which stages.
  void commandFromWhatTheSourceHolds_data() {
    QTest::addColumn<QByteArray>("answer");  // the prober's, as it answers
    QTest::addColumn<QStringList>("has");
    QTest::addColumn<QStringList>("lacks");
    const QByteArray mp4 = "container mov,mp4,m4a,3gp,3g2,mj2\nstart 0\nlength 4\n";
    const QByteArray picture =
        "kind=picture codec=h264 start=0 length=4 frames=100 width=160 "
        "height=120 fields=progressive transfer=1 rate=25 baserate=25";
    const QByteArray sound = "kind=sound codec=aac start=0 length=4 soundrate=48000";
    QTest::newRow("cover art listed first")
        << mp4 +
               "stream index=0 kind=picture codec=png attached=1 default=1\n"
               "stream index=1 default=1 " +
               picture + "\nstream index=2 default=1 " + sound
        << QStringList{" [0:1]setpts=", "[0:2]aresample"} << QStringList{"[0:0]", "bwdif"};
    QTest::newRow("the second sound the default")
        << mp4 + "stream index=0 " + picture + "\nstream index=1 default=0 title=Commentary " +
               sound + "\nstream index=2 default=1 title=Main " + sound
        << QStringList{"[0:2]aresample"} << QStringList{"[0:1]"};
    QTest::newRow("a song with its cover: sound alone")
        << mp4 + "stream index=0 default=1 " + sound +
               "\nstream index=1 kind=picture codec=png attached=1\n"
        << QStringList{" [0:0]aresample", "-map [a] -c:a aac -b:a"}
        << QStringList{"setpts", "[v]", "-c:v"};
    QTest::newRow("interlaced") << mp4 + "stream index=0 " +
                                       QByteArray(picture).replace("progressive", "interlaced")
                                << QStringList{"[0:0]bwdif=mode=send_frame:deint=interlaced,setpts"}
                                << QStringList{};
    QTest::newRow("2x2, fields unknown")
        << mp4 + "stream index=0 kind=picture codec=h264 length=4 width=2 height=2 fields=-"
        << QStringList{"[0:0]setpts"} << QStringList{"bwdif"};
    QTest::newRow("fields unknown: each frame tells")
        << mp4 + "stream index=0 kind=picture codec=mpeg4 length=4 width=160 height=120 fields=-"
        << QStringList{"[0:0]bwdif=mode=send_frame:deint=interlaced"} << QStringList{};
    QTest::newRow("240 pictures a second: 60")
        << mp4 + "stream index=0 " + QByteArray(picture).replace("rate=25 ", "rate=240 ")
        << QStringList{"fps=60:round=up"} << QStringList{"source_fps"};
    QTest::newRow("odd-sized HDR: cropped before its colours are mapped")
        << mp4 + "stream index=0 " + QByteArray(picture).replace("transfer=1", "transfer=16")
        << QStringList{"crop=trunc(iw/2)*2:trunc(ih/2)*2,zscale=t=linear"} << QStringList{};
    QTest::newRow("both streams late: their lead-in kept")
        << QByteArray(mp4).replace("start 0", "start 0.4") + "stream index=0 " + picture +
               "\nstream index=1 " + sound
        << QStringList{" -itsoffset 0.4 -i "} << QStringList{};
    QTest::newRow("late in a broadcast capture: its clock's start is no lead-in")
        << "container mpegts\nstart 3600.5\nlength 4\nstream index=0 " + picture
        << QStringList{"ffmpeg -i "} << QStringList{"-itsoffset"};
    QTest::newRow("keys as phones write them")
        << mp4 + "keyed 1\nstream index=0 " + picture
        << QStringList{"-map_metadata 0 -movflags use_metadata_tags "} << QStringList{};
    QTest::newRow("two camera angles, the second the default: the second")
        << mp4 + "stream index=0 default=0 " + picture + "\nstream index=1 default=1 " + picture
        << QStringList{"[0:1]"} << QStringList{"[0:0]"};
    // The picture's pace from its frames' own times, never the encoder's guess.
    const auto paced = [&](const char* rates) {
      return mp4 + "stream index=0 " + QByteArray(picture).replace("rate=25 baserate=25", rates);
    };
    QTest::newRow("a pace that changes: its fastest part's")
        << paced("rate=22.131 baserate=15 fastest=29.998") << QStringList{",fps=30:round=up"}
        << QStringList{"source_fps"};
    QTest::newRow("a clock finer than its pictures: their own pace")
        << paced("rate=52.1 baserate=120 fastest=53.4") << QStringList{",fps=54:round=up"}
        << QStringList{"source_fps", "fps=120", "fps=60"};
    QTest::newRow("an average that is no rate of its own: whole pictures")
        << paced("rate=52.108559 baserate=120 fastest=52.2") << QStringList{",fps=53:round=up"}
        << QStringList{"52.1"};
    QTest::newRow("NTSC timed in whole milliseconds: NTSC exactly")
        << paced("rate=29.97003 baserate=29.97003 fastest=30.01")
        << QStringList{",fps=30000/1001:round=up"} << QStringList{"source_fps"};
    QTest::newRow("no rate read: the encoder's own")
        << paced("") << QStringList{",fps=source_fps:round=up"} << QStringList{};
    // Sound in a channel layout AAC names, at 96 kb/s a channel written.
    const auto surround = [&](const char* layout, int channels) {
      return mp4 + "stream index=0 " + picture + "\nstream index=1 " + sound +
             QByteArray(" channels=") + QByteArray::number(channels) + " layout=" + layout;
    };
    QTest::newRow("AC-3 5.1, surround at the sides: 5.1")
        << surround("5.1(side)", 6)
        << QStringList{"aformat=channel_layouts=5.1,asplit", "-b:a 576000"} << QStringList{};
    QTest::newRow("E-AC-3 5.0 at the sides: 5.0")
        << surround("5.0(side)", 5) << QStringList{"channel_layouts=5.0,", "-b:a 480000"}
        << QStringList{};
    QTest::newRow("3.1: its low frequencies kept in 5.1")
        << surround("3.1", 4) << QStringList{"channel_layouts=5.1,", "-b:a 576000"}
        << QStringList{};
    QTest::newRow("7.0: 7.1") << surround("7.0", 7)
                              << QStringList{"channel_layouts=7.1,", "-b:a 768000"}
                              << QStringList{};
    QTest::newRow("16 channels: mixed down to 7.1")
        << surround("hexadecagonal", 16) << QStringList{"channel_layouts=7.1,", "-b:a 768000"}
        << QStringList{};
    QTest::newRow("5.1 as AAC names it: as it is")
        << surround("5.1", 6) << QStringList{"-b:a 576000"} << QStringList{"aformat"};
    QTest::newRow("quad: as it is")
        << surround("quad", 4) << QStringList{"-b:a 384000"} << QStringList{"aformat"};
    QTest::newRow("read nothing: the first of each kind")
        << QByteArray("unreadable Invalid data\n")
        << QStringList{"[0:v]bwdif=mode=send_frame:deint=interlaced", "[0:a]aresample"}
        << QStringList{"-itsoffset", "movflags"};

    // Text subtitles and chapters, retimed. mov_text is copied, its times scaled as they are
    // read and its durations on the way out; Matroska's text subtitles come as mov_text from
    // their own file; picture subtitles are left out.
    const QByteArray mkv = "container matroska,webm\nstart 0\nlength 4\n";
    const QByteArray streams = "stream index=0 " + picture + "\nstream index=1 " + sound + "\n";
    QTest::newRow("mov_text: copied, its times scaled")
        << mp4 + streams + "stream index=2 kind=subtitle codec=mov_text title=Sous-titres"
        << QStringList{"ffmpeg -itsscale:2 0.5 -i in.mp4 -filter_complex",
                       "-map [a] -map 0:2 -c:s copy -bsf:s setts=duration=0.5*DURATION -c:v"}
        << QStringList{"subtitles.mp4", "mov_text"};
    QTest::newRow("SubRip and ASS: written as mov_text first, then copied")
        << mkv + streams +
               "stream index=2 kind=subtitle codec=subrip\n"
               "stream index=3 kind=subtitle codec=ass"
        << QStringList{"-i in.mp4 -itsscale 0.5 -i subtitles.mp4 -filter_complex",
                       "-map [a] -map 1:0 -map 1:1 -c:s copy -bsf:s setts=duration=0.5*DURATION"}
        << QStringList{"0:2", "0:3", "-itsscale:"};
    QTest::newRow("picture subtitles: left out, the text one kept")
        << mp4 + streams +
               "stream index=2 kind=subtitle codec=hdmv_pgs_subtitle\n"
               "stream index=3 kind=subtitle codec=dvd_subtitle\n"
               "stream index=4 kind=subtitle codec=dvb_subtitle\n"
               "stream index=5 kind=subtitle codec=mov_text"
        << QStringList{"-map [a] -map 0:5 -c:s copy"}
        << QStringList{"0:2", "0:3", "0:4", "subtitles.mp4"};
    QTest::newRow("both late: the lead-in kept for the subtitles too")
        << QByteArray(mkv).replace("start 0", "start 0.4") + streams +
               "stream index=2 kind=subtitle codec=webvtt"
        << QStringList{"ffmpeg -itsoffset 0.4 -i in.mp4 -itsoffset 0.4 -itsscale 0.5 -i "
                       "subtitles.mp4 "}
        << QStringList{};
    QTest::newRow("chapters: from their own file, the second input")
        << mp4 + streams + "chapter start=0 end=2 title=One\nchapter start=2 end=4 title=Two"
        << QStringList{"-i in.mp4 -f ffmetadata -i chapters.txt -filter_complex",
                       "-map_chapters 1 -map_metadata 0"}
        << QStringList{"-map_chapters -1"};
    QTest::newRow("chapters and converted subtitles: the subtitles' file third")
        << mkv + streams + "stream index=2 kind=subtitle codec=subrip\nchapter start=0 end=4"
        << QStringList{"-f ffmetadata -i chapters.txt -itsscale 0.5 -i subtitles.mp4 ",
                       "-map [a] -map 2:0 -c:s copy", "-map_chapters 1 "}
        << QStringList{};
  }
  void commandFromWhatTheSourceHolds() {
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, has);
    QFETCH(QStringList, lacks);
    SourcePlan plan = PlanFor(ParseFacts(answer));
    // Named as the batch names the files it writes beside the source.
    if (!plan.extras.chapters.isEmpty()) plan.extras.chapterFile = "chapters.txt";
    if (ConvertsSubtitles(plan)) plan.extras.subtitleFile = "subtitles.mp4";
    const QString command =
        EncoderCommand("ffmpeg", "in.mp4", "out.mp4", BuildSpeedFilters(2), plan).join(' ');
    for (const QString& part : has) QVERIFY2(command.contains(part), qPrintable(command));
    for (const QString& part : lacks) QVERIFY2(!command.contains(part), qPrintable(command));
  }

  // Subtitles MP4 does not carry are first written as mov_text, untimed, into a file of their
  // own; a track's title becomes its name there, whatever it holds, as one argument.
  void subtitlesWrittenAsMp4CarriesThem() {
    const SourcePlan plan = PlanFor(ParseFacts(
        "container matroska,webm\nstart 0\nlength 4\n"
        "stream index=0 kind=picture codec=h264 length=4 width=160 height=120 rate=25\n"
        "stream index=1 kind=subtitle codec=mov_text title=Kept\n"
        "stream index=2 kind=subtitle codec=subrip title=Deutsch%20-y%20-i%20x.mp4%3Dout.mp4\n"
        "stream index=3 kind=subtitle codec=hdmv_pgs_subtitle\n"
        "stream index=4 kind=subtitle codec=ass"));
    QVERIFY(ConvertsSubtitles(plan));
    QCOMPARE(
        SubtitleCommand("ffmpeg", "in.mp4", "subtitles.mp4", plan),
        QStringList({"ffmpeg", "-i", "in.mp4", "-map", "0:2", "-metadata:s:s:0",
                     "handler_name=Deutsch -y -i x.mp4=out.mp4", "-map", "0:4", "-c:s", "mov_text",
                     "-map_chapters", "-1", "-loglevel", "warning", "-f", "mp4", "subtitles.mp4"}));
    QVERIFY(!ConvertsSubtitles(
        PlanFor(ParseFacts("container mov,mp4,m4a,3gp,3g2,mj2\nstart 0\nlength 4\n"
                           "stream index=0 kind=subtitle codec=mov_text"))));
  }

  // Chapters are retimed as the picture is: from the time that is zero in the result, scaled
  // by the multiplier, and cut where the converted streams end.
  void chaptersRetimed_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QString>("chapters");  // each "START-END TITLE", in the result
    const QByteArray mp4 =
        "container mov,mp4,m4a,3gp,3g2,mj2\nstart 0\nlength 4\n"
        "stream index=0 kind=picture codec=h264 start=0 length=4 rate=25\n";
    const QByteArray two = "chapter start=0 end=2 title=One\nchapter start=2 end=4 title=Two";
    QTest::newRow("at 2: a chapter at 2 s at 1 s") << mp4 + two << 0.5 << "0-1 One; 1-2 Two";
    QTest::newRow("at -2: at 4 s") << mp4 + two << 2.0 << "0-4 One; 4-8 Two";
    QTest::newRow("no end stated: the next one's start, the last the streams' end")
        << mp4 + "chapter start=0 end=- title=A\nchapter start=1.5 end=- title=B" << 0.5
        << "0-0.75 A; 0.75-2 B";
    QTest::newRow("past the streams' end: cut there, or left out")
        << mp4 + "chapter start=3 end=6 title=Last\nchapter start=5 end=8 title=After" << 2.0
        << "6-8 Last";
    QTest::newRow("no start stated: none")
        << mp4 + "chapter start=- end=2 title=A\nchapter start=2 end=4 title=B" << 0.5 << "1-2 B";
    QTest::newRow("both late: the lead-in kept, times as they are")
        << QByteArray(
               "container mov,mp4,m4a,3gp,3g2,mj2\nstart 0.5\nlength 4\n"
               "stream index=0 kind=picture codec=h264 start=0.5 length=4 rate=25\n"
               "chapter start=1 end=3 title=A")
        << 0.5 << "0.5-1.5 A";
    QTest::newRow("a broadcast capture: from its clock's start")
        << QByteArray(
               "container mpegts\nstart 3600.5\nlength 4\n"
               "stream index=0 kind=picture codec=h264 start=3600.5 length=4 rate=25\n"
               "chapter start=3600 end=3601.5 title=A\nchapter start=3601.5 end=3605 title=B")
        << 2.0 << "0-2 A; 2-8 B";
  }
  void chaptersRetimed() {
    QFETCH(QByteArray, answer);
    QFETCH(double, multiplier);
    QFETCH(QString, chapters);
    const SourcePlan plan = PlanFor(ParseFacts(answer), {multiplier});
    QStringList got;
    for (const MediaChapter& chapter : plan.extras.chapters)
      got << QStringLiteral("%1-%2 %3")
                 .arg(chapter.start)
                 .arg(chapter.end.value_or(-1))
                 .arg(chapter.title);
    QCOMPARE(got.join("; "), chapters);
  }

  // The chapters' file in FFmpeg's metadata format: a title holds whatever characters the
  // format gives a meaning, escaped, so that none of it is read as a chapter of its own.
  void chapterFileEscapesTitles() {
    const QByteArray text =
        ChapterFileText({{0, 1.5, "Intro"},
                         {1.5, 2.0005,
                          QString::fromUtf8("a=b; #c \\ d\n[CHAPTER]\nSTART=0\r\n") + QChar(0) +
                              QString::fromUtf8("x \u00e9")},
                         {2.0005, 3, QString()}});
    QCOMPARE(text, QByteArray(";FFMETADATA1\n"
                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Intro\n"
                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=2001\n"
                              "title=a\\=b\\; \\#c \\\\ d\\\n[CHAPTER]\\\nSTART\\=0\r\\\n"
                              "x \xc3\xa9\n"
                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2001\nEND=3000\n"));
  }

  // The choices beside the slider decide how the picture is made: copied with its times
  // scaled where its codec, rate and clock allow; blended or interpolated when slowed; every
  // picture kept when a slow rate is sped up. Sound at 96 kb/s a channel.
  void commandForTheChoices_data() {
    QTest::addColumn<QByteArray>("stream");  // the picture's line as the prober answers
    QTest::addColumn<QString>("speed");      // the slider's factor, or one typed ("1.5")
    QTest::addColumn<bool>("keep");
    QTest::addColumn<int>("motion");  // SlowMotion
    QTest::addColumn<QStringList>("has");
    QTest::addColumn<QStringList>("lacks");
    const QByteArray h264 =
        "kind=picture codec=h264 start=0 length=4 frames=120 width=160 height=120 "
        "fields=progressive transfer=1 rate=30 baserate=30 clock=15360";
    const auto with = [&](const char* from, const char* to) {
      return QByteArray(h264).replace(from, to);
    };
    const int repeat = int(SlowMotion::Repeat), blend = int(SlowMotion::Blend),
              interpolate = int(SlowMotion::Interpolate);
    QTest::newRow("H.264 kept at 2")
        << h264 << "2" << true << repeat
        << QStringList{"-map 0:0 -c:v copy -bsf:v "
                       "setts=pts=0.5*PTS:dts=0.5*DTS:duration=0.5*DURATION,h264_metadata=tick_rate="
                       "120/1 -filter_complex [0:1]aresample"}
        << QStringList{"setpts", "libx264", "fps="};
    QTest::newRow("HEVC kept at -4")
        << with("codec=h264", "codec=hevc") << "-4" << true << repeat
        << QStringList{"setts=pts=4*PTS:dts=4*DTS:duration=4*DURATION,hevc_metadata=tick_rate=15/2"}
        << QStringList{"setpts", "libx264"};
    QTest::newRow("NTSC kept at exactly 1.5")
        << with("rate=30 ", "rate=29.97003 ") << "1.5" << true << repeat
        << QStringList{"setts=pts=PTS/1.5:dts=DTS/1.5:duration=DURATION/1.5,"
                       "h264_metadata=tick_rate=90000/1001"}
        << QStringList{"setpts"};
    QTest::newRow("not asked: encoded")
        << h264 << "2" << false << repeat
        << QStringList{"setpts=0.5*PTS,fps=30:round=up", "libx264"} << QStringList{"copy", "setts"};
    QTest::newRow("120 at 2 passes 60: encoded")
        << with("rate=30 ", "rate=120 ") << "2" << true << repeat << QStringList{"fps=60:round=up"}
        << QStringList{"copy"};
    QTest::newRow("MPEG-4 Part 2: encoded")
        << with("codec=h264", "codec=mpeg4") << "-2" << true << repeat
        << QStringList{"setpts=2*PTS"} << QStringList{"copy"};
    QTest::newRow("a clock of the frames' own rate: encoded")
        << with("clock=15360", "clock=30") << "2" << true << repeat << QStringList{"setpts"}
        << QStringList{"copy"};
    QTest::newRow("blend at -4") << h264 << "-4" << false << blend
                                 << QStringList{"setpts=4*PTS,crop=",
                                                "format=yuv420p,framerate=fps=30,split"}
                                 << QStringList{"fps=source_fps", "minterpolate"};
    QTest::newRow("interpolate at -2, 240 a second: 60")
        << with("rate=30 ", "rate=240 ") << "-2" << false << interpolate
        << QStringList{"minterpolate=fps=60:mi_mode=mci", ",fps=60:round=up,split"}
        << QStringList{"framerate"};
    QTest::newRow("blend sped up: the plain way")
        << h264 << "2" << false << blend << QStringList{"fps=30:round=up"}
        << QStringList{"framerate"};
    QTest::newRow("1 a second at 8: every picture")
        << with("rate=30 ", "rate=1 ") << "8" << false << repeat
        << QStringList{"setpts=0.12*PTS,fps=8.333333:round=up"} << QStringList{"source_fps"};
    QTest::newRow("10 a second at 8: 30")
        << with("rate=30 ", "rate=10 ") << "8" << false << repeat << QStringList{"fps=30:round=up"}
        << QStringList{"source_fps"};
    QTest::newRow("24 a second at exactly 1.25: 30, every picture")
        << with("rate=30 ", "rate=24 ") << "1.25" << false << repeat
        << QStringList{"setpts=PTS/1.25,fps=30:round=up"} << QStringList{"source_fps"};
  }
  void commandForTheChoices() {
    QFETCH(QByteArray, stream);
    QFETCH(QString, speed);
    QFETCH(bool, keep);
    QFETCH(int, motion);
    QFETCH(QStringList, has);
    QFETCH(QStringList, lacks);
    const QByteArray answer =
        "container mov,mp4,m4a,3gp,3g2,mj2\nstart 0\nlength 4\nstream index=0 " + stream +
        "\nstream index=1 kind=sound codec=aac start=0 length=4 "
        "soundrate=48000 channels=6";
    const bool slider = speed != "1.5" && speed != "1.25";
    const Outcome<ExactSpeed> exact = ParseExactSpeed(speed);
    const SpeedFilters filters =
        slider ? BuildSpeedFilters(speed.toInt()) : BuildSpeedFilters(exact.value());
    const double multiplier =
        slider ? SpeedMultiplier(speed.toInt()) : SpeedMultiplier(exact.value());
    const SourcePlan plan = PlanFor(ParseFacts(answer), {multiplier, keep, SlowMotion(motion)});
    const QString command = EncoderCommand("ffmpeg", "in.mp4", "out.mp4", filters, plan).join(' ');
    for (const QString& part : has) QVERIFY2(command.contains(part), qPrintable(command));
    for (const QString& part : lacks) QVERIFY2(!command.contains(part), qPrintable(command));
    QVERIFY2(command.contains("-c:a aac -b:a 576000"), qPrintable(command));
  }

  void commandArguments() {
    QCOMPARE(EncoderCommand("C:\\Temp\\ffmpeg.exe", "C:\\Temp\\tempMP4.mp4", "C:\\Temp\\newMP4.mp4",
                            BuildSpeedFilters(4)),
             QStringList({"C:\\Temp\\ffmpeg.exe", "-i", "C:\\Temp\\tempMP4.mp4", "-filter_complex",
                          kGraphAt4, "-map", "[v]", "-map", "[a]"}) +
                 QString(kAfterGraph).split(' ') + QStringList{"C:\\Temp\\newMP4.mp4"});
  }

  void resultsBesideTheSourceReplaceIt() {
    BatchFixture f;
    f.form->Option2->click();
    const QString a = f.source("a.mp4", "A");
    const QString b = f.source("sub/b.mp4", "B");
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(Contents(a), QByteArray("converted:A"));
    QCOMPARE(Contents(b), QByteArray("converted:B"));
    QCOMPARE(QDir(f.dir.path() + "/src").entryList(QDir::Files | QDir::Hidden),
             QStringList{"a.mp4"});
  }

  // A result put in place of its source is known again at the next Start, by its content: in
  // its folder or copied to another. One question names such rows with their factor; keeping
  // them is the default, and the closing message names them as skipped. An edit (new bytes)
  // makes it a file of its own again. The record is read anew at each Start, as after a restart.
  void resultIsNotRetimedAgainUnasked_data() {
    QTest::addColumn<QString>("listed");    // what the second batch lists, below src/
    QTest::addColumn<QByteArray>("bytes");  // its bytes, when it is not the result itself
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("again");  // the answer
    QTest::newRow("the result, kept") << "a.mp4" << QByteArray() << true << false;
    QTest::newRow("the result, converted again") << "a.mp4" << QByteArray() << true << true;
    QTest::newRow("a copy in another folder")
        << "copy/a.mp4" << QByteArray("converted:A") << true << false;
    QTest::newRow("an edited copy")
        << "copy/a.mp4" << QByteArray("converted:A, trimmed") << false << false;
  }
  void resultIsNotRetimedAgainUnasked() {
    QFETCH(QString, listed);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, asked);
    QFETCH(bool, again);
    BatchFixture f;
    f.form->Option2->click();
    const QString a = f.source("a.mp4", "A");
    f.convert();
    QCOMPARE(Contents(a), QByteArray("converted:A"));

    ClearList(*f.form->ListView1, f.form->pointer());
    const QString second =
        bytes.isEmpty() ? f.source(listed, Contents(a)) : f.source(listed, bytes);
    const QByteArray before = Contents(second);
    f.prompts.answerQuestion(again);
    f.convert();
    const QList<ScriptedPrompts::Shown> questions = f.prompts.shownOf(QStringLiteral("question"));
    if (!asked) {
      QCOMPARE(questions.size(), 0);
      QCOMPARE(Contents(second), "converted:" + before);
      return;
    }
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].text,
             "1 file in the list was already converted at x2 by Clipvario. Convert it "
             "again?\r\n\r\n" +
                 second);
    QCOMPARE(questions[0].extra, QStringLiteral("No"));  // Enter and Escape keep it
    QCOMPARE(Contents(second), again ? "converted:" + before : before);
    QCOMPARE(f.prompts.messages().last(),
             again ? QStringLiteral("Done.")
                   : "Done.\r\n\r\n1 file was converted before and was skipped:\r\n" + second +
                         ": it is a result converted at x2");
  }

  // A held Enter repeats its key presses: the focused button takes the first alone. (The
  // Enter that closed the "Done." box, held on, would otherwise start the batch again.)
  void heldEnterPressesOnce() {
    BatchFixture f;
    f.source("a.mp4", "A");
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    f.form->activateWindow();
    f.form->PushButton2->setFocus();
    for (const bool repeated : {true, true, false, true}) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                      repeated);
      QApplication::sendEvent(f.form->PushButton2, &press);
    }
    QVERIFY(BatchEnds(*f.form));
    QCOMPARE(f.runs().size(), 1);
  }

  void faults_data() {
    QTest::addColumn<QByteArray>("encoder");  // its steps
    QTest::addColumn<QString>("reason");
    QTest::newRow("exit 1, no output")
        << QByteArray("say Invalid data found when processing input\nexit 1")
        << "Invalid data found when processing input";
    // The closing line only says that it failed: the line before it says why.
    QTest::newRow("exit 1, partial output")
        << QByteArray(
               "write $last partial\nsay Error while filtering: Out of memory\n"
               "say Conversion failed!\nexit 1")
        << "Error while filtering: Out of memory" + MemoryLimitNote(Platform::ChildMemoryLimit());
    QTest::newRow("exit 1, nothing but the closing line")
        << QByteArray("say Conversion failed!\nexit 1") << "the encoder failed with exit code 1";
    // Windows tells a crash by the exception's code (an access violation here) where POSIX
    // names the signal.
    QTest::newRow("crash") << QByteArray("write $last partial\ncrash")
                           << (Platform::kWindowsPaths
                                   ? "the encoder stopped unexpectedly (exception 0xC0000005)"
                                   : "the encoder stopped unexpectedly (signal 9)");
    QTest::newRow("waits for standard input") << QByteArray(
                                                     "if-stdin-has\nwrite $last ok\nexit 0\nend\n"
                                                     "say no answer on standard input\nexit 1")
                                              << "no answer on standard input";
    QTest::newRow("exit 0, no output") << QByteArray("exit 0") << "the encoder produced no output";
    QTest::newRow("exit 0, empty output")
        << QByteArray("write $last") << "the encoder produced no output";
  }
  void faults() {
    QFETCH(QByteArray, encoder);
    QFETCH(QString, reason);
    for (const bool beside : {false, true}) {
      BatchFixture f(FakeProgram(encoder));
      if (beside) f.form->Option2->click();
      const QString a = f.source("a b.mp4", "first source");
      const QString c = f.source("50%c.mp4", "second source");
      if (!beside) WriteFile(f.out() + "a b.mp4", "earlier result");
      f.convert();
      QCOMPARE(Contents(a), QByteArray("first source"));
      QCOMPARE(Contents(c), QByteArray("second source"));
      if (!beside) {
        QCOMPARE(Contents(f.out() + "a b.mp4"), QByteArray("earlier result"));
        QCOMPARE(QDir(f.out()).entryList(QDir::Files | QDir::Hidden), QStringList{"a b.mp4"});
      } else {
        QCOMPARE(QDir(f.dir.path() + "/src").entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"50%c.mp4", "a b.mp4"}));
      }
      QCOMPARE(f.prompts.messages(),
               QStringList{"Done.\r\n\r\n2 files could not be converted:\r\n" + a + ": " + reason +
                           "\r\n" + c + ": " + reason});
      QVERIFY(f.leftInWork().isEmpty());
    }
  }

  void outputFolderThatCannotBeWritten() {
#ifdef Q_OS_WIN
    QSKIP(
        "no Windows folder refuses new files to every user, administrators too, without a "
        "change to its access list");
#endif
    BatchFixture f;
    // procfs takes no new files, whoever asks: this holds for root as well.
    f.form->Text1->setText("/proc/self/");
    const QString a = f.source("a.mp4", "A");
    f.convert();
    QCOMPARE(Contents(a), QByteArray("A"));
    QCOMPARE(f.prompts.messages().size(), 1);
    const QString message = f.prompts.messages().first();
    QVERIFY2(message.startsWith("Done.\r\n\r\n1 file could not be converted:\r\n" + a +
                                ": the result could not be written to /proc/self/a.mp4: no file "
                                "can be made in its folder: "),
             qPrintable(message));
  }

  void temporaryFolder_data() {
    QTest::addColumn<QString>("temp");  // relative to the fixture's folder; "<unset>"
    QTest::newRow("unset") << "<unset>";
    QTest::newRow("empty") << "";
    // Windows names hold no double quote.
    QTest::newRow("spaces and quotes")
        << (Platform::kWindowsPaths ? "with space/and 'quote' 100%"
                                    : "with space/and \"quote\" 100%");
  }
  void temporaryFolder() {
    QFETCH(QString, temp);
    QTemporaryDir marks;
    const QString seen = marks.filePath("seen");
#ifdef Q_OS_WIN
    // The encoder names its input, which lies in the work folder under its own name.
    BatchFixture f(FakeProgram("write " + seen.toUtf8() + " $2\n" + kConverts),
                   BatchFixture::Temp::FromProcess);
    // Without TEMP the system's temporary folder comes from TMP.
    ScopedVariable fallbackVariable("TMP");
#else
    // The encoder names its input as the file system knows it, past the link through which the
    // batch reaches its work folder.
    BatchFixture f(FakeProgram("real-path $2 " + seen.toUtf8() + "\n" + kConverts),
                   BatchFixture::Temp::FromProcess);
    ScopedVariable fallbackVariable("TMPDIR");
#endif
    ScopedVariable tempVariable("TEMP");
    QTemporaryDir fallback;
    fallbackVariable.set(fallback.path().toUtf8());
    QString expectedT = fallback.path();
    if (temp == "<unset>") {
      tempVariable.unset();
    } else if (temp.isEmpty()) {
      tempVariable.set("");
    } else {
      expectedT = f.temp.path() + "/" + temp;
      QDir().mkpath(expectedT);
      tempVariable.set(expectedT.toUtf8());
    }
    const QString a = f.source("a.mp4", "A");
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(Contents(f.out() + "a.mp4"), QByteArray("converted:A"));
#ifdef Q_OS_WIN
    QCOMPARE(QString::fromUtf8(Contents(seen)),
             QDir::toNativeSeparators(expectedT + "/" + WorkFolderName() + "/tempMP4.mp4"));
#else
    QCOMPARE(QFileInfo(QString::fromUtf8(Contents(seen))).path(),
             QDir(expectedT).canonicalPath() + "/" + WorkFolderName());
#endif
  }

  void refusals_data() {
    QTest::addColumn<bool>("rows");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty list first") << false << false << 0 << false << "No files added.";
    QTest::newRow("folder before speed")
        << true << false << 0 << false << "Folder does not exist. Please select another folder.";
    QTest::newRow("folder checked beside sources too")
        << true << false << 2 << true << "Folder does not exist. Please select another folder.";
    QTest::newRow("speed 0") << true << true << 0 << false << "Please increase or decrease speed.";
  }
  void refusals() {
    QFETCH(bool, rows);
    QFETCH(bool, folderExists);
    QFETCH(int, speed);
    QFETCH(bool, beside);
    QFETCH(QString, message);
    BatchFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    if (rows) f.source("a.mp4");
    if (!folderExists) f.form->Text1->setText(f.dir.path() + "/deleted/");
    if (beside) f.form->Option2->click();
    f.form->Slider1->setValue(speed);
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{message});
    QCOMPARE(f.prompts.shown.first().title, QStringLiteral("Clipvario"));
    QVERIFY(!QFileInfo::exists(f.work()));  // the encoder was never written
    QVERIFY(f.runs().isEmpty());
    QCOMPARE(f.form->ProgressBar1->text(), QStringLiteral("Progress Bar"));
    QCOMPARE(f.form->pointer().value(), MousePointer::Default);
    QVERIFY(!f.form->IsConverting());
    if (speed == 0 && rows && folderExists) QVERIFY(f.form->Slider1->hasFocus());
  }

  // A listed file that cannot be looked at is told in a box when its turn comes, and the rest
  // are converted. Renaming is offered as the cure only where it is one.
  void missingSourceIsReportedAndSkipped_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("box");     // after "Cannot convert file NAME.", CR LF twice
    QTest::addColumn<QString>("reason");  // in the closing message
    QTest::newRow("gone") << "gone.mp4"
                          << "The file does not exist."
                          << "the file does not exist";
#ifndef Q_OS_WIN  // Windows tells such a path as one that is not there
    QTest::newRow("name too long")
        << QString(300, QLatin1Char('n')) + ".mp4" << kCannotConvertTail << "the path is too long";
#endif
  }
  void missingSourceIsReportedAndSkipped() {
    QFETCH(QString, name);
    QFETCH(QString, box);
    QFETCH(QString, reason);
    BatchFixture f;
    const QString gone = QDir::toNativeSeparators(f.dir.path() + "/" + name);
    AddListRow(*f.form->ListView1, gone);
    f.source("b.mp4", "B");
    f.convert();
    QCOMPARE(f.prompts.messages(), (QStringList{"Cannot convert file " + gone + ".\r\n\r\n" + box,
                                                "Done.\r\n\r\n1 file could not be converted:\r\n" +
                                                    gone + ": " + reason}));
    QCOMPARE(Contents(f.out() + "b.mp4"), QByteArray("converted:B"));
  }

  void neitherOptionSelectedWritesNothing() {
    BatchFixture f;
    f.form->Option1->setChecked(false);  // as a stored False/False start leaves them
    f.form->Option2->setChecked(false);
    const QString a = f.source("a.mp4", "A");
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done.\r\n\r\n1 file could not be converted:\r\n" +
                                               a + ": no save option is selected"});
    QVERIFY(f.runs().isEmpty());
    QCOMPARE(Contents(a), QByteArray("A"));
  }

  void busyBarAndSecondPressDuringTheBatch() {
    HandShake hand;
    BatchFixture f(FakeProgram(hand.encoderWaits() + kConverts));
    f.source("one.mp4");
    QStringList seen;
    hand.whenStarted([&] {
      seen << QString::number(f.form->pointer().value()) << f.form->ProgressBar1->text();
      f.form->PushButton2->click();  // a second press while converting does nothing
      AddListRow(*f.form->ListView1, "/added/while/converting.mp4");
      QTest::keyClick(f.form->ListView1, Qt::Key_Delete);
    });
    f.convert();
    QCOMPARE(seen, (QStringList{"11", "Processing: one.mp4"}));
    QCOMPARE(f.runs().size(), 1);  // the row added meanwhile is not converted
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(ListRows(*f.form->ListView1).size(), 2);
  }

  // A batch keeps where its results go as it began: the other save option clicked and another
  // folder typed while it runs apply to the next batch, and no source is replaced.
  void saveOptionAndFolderAreTakenAtStart() {
    HandShake hand;
    BatchFixture f(FakeProgram(hand.encoderWaits() + kConverts));
    const QString a = f.source("a.mp4", "A");
    const QString b = f.source("b.mp4", "B");
    const QString c = f.source("c.mp4", "C");
    const QString elsewhere = f.dir.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    hand.whenStarted([&] {
      f.form->Option2->click();
      f.form->Text1->setText(elsewhere);
    });
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(Contents(a), QByteArray("A"));
    QCOMPARE(Contents(b), QByteArray("B"));
    QCOMPARE(Contents(c), QByteArray("C"));
    QCOMPARE(Contents(f.out() + "a.mp4"), QByteArray("converted:A"));
    QCOMPARE(Contents(f.out() + "b.mp4"), QByteArray("converted:B"));
    QCOMPARE(Contents(f.out() + "c.mp4"), QByteArray("converted:C"));
    QVERIFY(QDir(elsewhere).isEmpty());
    QVERIFY(f.form->Option2->isChecked());  // kept for the next batch
  }

  // Escape while the second of three files converts: the encoder ends, its source stays, the
  // work folder is emptied, the window stays, and the message names what was converted and
  // what was not.
  void escapeStopsTheBatch() {
    HandShake hand;
    BatchFixture f(
        FakeProgram("if-file-has $2 B\n" + hand.encoderWaits() + "hang\nend\n" + kConverts));
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    const QString a = f.source("a.mp4", "A");
    const QString b = f.source("b.mp4", "B");
    const QString c = f.source("c.mp4", "C");
    hand.whenStarted([&] { QTest::keyClick(f.form->ListView1, Qt::Key_Escape); });
    f.convert();
    QCOMPARE(f.prompts.messages(),
             QStringList{"Stopped.\r\n\r\n1 file was converted:\r\n" + a +
                         "\r\n\r\n2 files were not converted:\r\n" + b + "\r\n" + c});
    QCOMPARE(Contents(f.out() + "a.mp4"), QByteArray("converted:A"));
    QCOMPARE(Contents(f.out() + "b.mp4"), QByteArray("<missing>"));
    QCOMPARE(Contents(b), QByteArray("B"));
    QCOMPARE(f.leftInWork(), QStringList{});
    QVERIFY(f.form->isVisible());
    QVERIFY(!f.form->IsConverting());
    // The row stopped in the middle keeps no mark; the one before it is converted.
    QCOMPARE(f.form->ListView1->rowsModel()->state(0), FileListModel::RowState::Converted);
    QCOMPARE(f.form->ListView1->rowsModel()->state(1), FileListModel::RowState::None);
    // Escape with no batch running does nothing.
    QTest::keyClick(f.form->ListView1, Qt::Key_Escape);
    QVERIFY(f.form->isVisible());
    QCOMPARE(f.prompts.messages().size(), 1);
  }

  // The bar moves with the encoder's own progress through the row's share, a line under the
  // rows tells the file and the time, the rows are marked, and the end offers the results'
  // folder. The fake encoder tells 1 s written of a 4 s clip's 2 s result at x2.
  void progressFollowsTheEncoder() {
    HandShake hand;
    BatchFixture f(FakeProgram("tell out_time_us=1000000\n" + hand.encoderWaits() + kConverts));
    QDir().mkpath(f.dir.filePath("src"));
    const QString clip = QDir::toNativeSeparators(f.dir.filePath("src/clip.mp4"));
    QVERIFY(
        RunTestEncoder({"-f", "lavfi", "-i", "testsrc=duration=4:size=64x48:rate=10", "-y", clip}));
    AddListRow(*f.form->ListView1, clip);
    f.source("b.mp4", "B");
    int value = -1;
    QString line;
    FileListModel::RowState marked{};
    hand.whenStarted([&] {
      WaitUntil([&] { return f.form->ProgressBar1->value() > 0; });
      value = f.form->ProgressBar1->value();
      line = f.form->ListView1->statusLine()->text();
      marked = f.form->ListView1->rowsModel()->state(0);
    });
    f.convert();
    QCOMPARE(value, 25);  // half of the first of two rows
    QVERIFY2(line.startsWith(QString::fromUtf8("File 1 of 2 \u00B7 0:0")), qPrintable(line));
    QCOMPARE(marked, FileListModel::RowState::Converting);
    QCOMPARE(f.form->ListView1->rowsModel()->state(0), FileListModel::RowState::Converted);
    QCOMPARE(f.form->ListView1->rowsModel()->state(1), FileListModel::RowState::Converted);
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QLabel* end = f.form->ListView1->statusLine();
    QVERIFY2(end->text().startsWith("2 of 2 files converted. <a href="), qPrintable(end->text()));
    emit end->linkActivated(QStringLiteral("open"));
    QCOMPARE(f.prompts.openedFolders, QStringList{f.out()});
  }

  // A source with chapters and a SubRip track (Matroska): before the result is made, the batch
  // writes the chapters retimed into the work folder and has the encoder write the subtitles as
  // mov_text, in a run of its own; the result's command takes both, and neither outlives the
  // row. What cannot be written is left out of the result, which is still made.
  void sideFilesWrittenBeforeAndRemovedAfter_data() {
    QTest::addColumn<bool>("chaptersWritable");
    QTest::addColumn<bool>("subtitlesWritten");
    QTest::newRow("both") << true << true;
    QTest::newRow("the chapters cannot be written") << false << true;
    QTest::newRow("the subtitles cannot be written") << true << false;
  }
  void sideFilesWrittenBeforeAndRemovedAfter() {
    QFETCH(bool, chaptersWritable);
    QFETCH(bool, subtitlesWritten);
    if (const QString lacks = EncoderLacks({"demuxer:srt", "demuxer:ffmetadata", "encoder:srt",
                                            "muxer:matroska", "filter:testsrc"});
        !lacks.isEmpty())
      QSKIP(qPrintable(lacks));
    QTemporaryDir made;
    const QString cues = WriteFile(made.filePath("cues.srt"),
                                   "1\n00:00:00,500 --> 00:00:01,000\nOne\n\n"
                                   "2\n00:00:02,000 --> 00:00:02,500\nTwo\n");
    const QString chapters =
        WriteFile(made.filePath("chapters.txt"),
                  ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=One\n"
                  "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\ntitle=Two\n");
    const QString captured = made.filePath("captured.txt");
    const QByteArray steps = "log\nif-has $last subtitles.mp4\n" +
                             QByteArray(subtitlesWritten ? "write $last tx3g\nexit 0" : "exit 1") +
                             "\nend\nif-has $4 ffmetadata\ncopy $6 " + captured.toUtf8() +
                             "\nend\nconvert";
    BatchFixture f(FakeProgram(steps));
    QDir().mkpath(f.dir.filePath("src"));
    const QString clip = QDir::toNativeSeparators(f.dir.filePath("src/clip.mkv"));
    QVERIFY(RunTestEncoder({"-f",
                            "lavfi",
                            "-i",
                            "testsrc=duration=4:size=64x48:rate=10",
                            "-i",
                            cues,
                            "-f",
                            "ffmetadata",
                            "-i",
                            chapters,
                            "-map",
                            "0",
                            "-map",
                            "1",
                            "-map_chapters",
                            "2",
                            "-c:s",
                            "srt",
                            "-metadata:s:s:0",
                            "title=Deutsch",
                            clip}));
    if (!chaptersWritable) {
      // A folder where the file would go, in a work folder that is the user's alone.
      QVERIFY(QDir().mkpath(f.work() + "/chapters.txt"));
      QFile::setPermissions(f.work(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    AddListRow(*f.form->ListView1, clip);
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(Contents(f.out() + "clip.mkv").left(10), QByteArray("converted:"));
    const QStringList runs = f.runs();
    QCOMPARE(runs.size(), 2);
    // First the subtitles alone, named by their title, next to the copy of the source.
    const QString input = runs[0].section('|', 1, 1);
    const QString folder = input.chopped(QStringLiteral("tempMP4.mp4").size());
    QCOMPARE(runs[0], "-i|" + input +
                          "|-map|0:1|-metadata:s:s:0|handler_name=Deutsch|-c:s|mov_text|"
                          "-map_chapters|-1|-loglevel|warning|-f|mp4|" +
                          folder + "subtitles.mp4|");
    const QString& result = runs[1];
    QCOMPARE(result.contains("|-f|ffmetadata|-i|"), chaptersWritable);
    QCOMPARE(result.contains("|-map_chapters|1|"), chaptersWritable);
    QCOMPARE(result.contains("|-map_chapters|-1|"), !chaptersWritable);
    QCOMPARE(result.contains("subtitles.mp4|"), subtitlesWritten);
    QCOMPARE(result.contains("|-c:s|copy|-bsf:s|setts=duration=0.5*DURATION|"), subtitlesWritten);
    if (chaptersWritable)  // at x2, written before the encoder ran
      QCOMPARE(Contents(captured),
               QByteArray(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=750\n"
                          "title=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=750\nEND=1500\n"
                          "title=Two\n"));
    QCOMPARE(f.leftInWork(), chaptersWritable ? QStringList() : QStringList{"chapters.txt"});
  }

  // A dialog opened in the middle of a batch turns an event loop of its own, as every modal
  // dialog does; the batch goes on beside it and ends while it is still open. The times of
  // both batches are printed: with the dialog open the batch takes no longer.
  void dialogOpenMidBatchHoldsNothing() {
    QList<qint64> times;
    for (const bool dialog : {false, true}) {
      HandShake hand;
      BatchFixture f(FakeProgram(hand.encoderWaits() + kConverts));
      const QString a = f.source("a.mp4", "A");
      f.source("b.mp4", "B");
      bool endedWhileOpen = false;
      hand.whenStarted(
          [&] {
            if (!dialog) return;
            QEventLoop open;  // until the batch ends, or a limit for a batch that never does
            connect(&f.form->batch(), &ConversionBatch::stateChanged, &open,
                    [&open](ConversionBatch::State s) {
                      if (s == ConversionBatch::State::Idle) open.quit();
                    });
            QTimer::singleShot(120000, &open, &QEventLoop::quit);
            open.exec();
            endedWhileOpen = !f.form->IsConverting();
          },
          HandShake::Order::ReleaseThenAct);
      QElapsedTimer clock;
      clock.start();
      f.convert();
      times << clock.elapsed();
      QCOMPARE(f.prompts.messages(), QStringList{"Done."});
      QCOMPARE(Contents(f.out() + "b.mp4"), QByteArray("converted:B"));
      QCOMPARE(endedWhileOpen, dialog);
      QCOMPARE(Contents(a), QByteArray("A"));
    }
    qInfo("batch of two rows: %lld ms; with a dialog open from the first row on: %lld ms", times[0],
          times[1]);
  }

  // A batch that ends while the user works in another window is told by the desktop too, in
  // one line; one that ends before the user's eyes is not.
  // A batch that ends behind other windows is told by the desktop, which offers to open the
  // results' folder when there are results.
  void endTold_data() {
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("anyConverted");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("window in the background")
        << false << true
        << QStringList{"Clipvario|Done. 1 file could not be converted.|Open the folder"};
    QTest::newRow("nothing converted")
        << false << false << QStringList{"Clipvario|Done. 1 file could not be converted.|"};
    QTest::newRow("window active") << true << true << QStringList{};
  }
  void endTold() {
    QFETCH(bool, active);
    QFETCH(bool, anyConverted);
    QFETCH(QStringList, told);
    FakeEncoderFixture f;
    QStringList notified;
    std::function<void()> offered;
    f.make([&](Form1Environment& environment) {
      environment.notify = [&](const QString& title, const QString& text,
                               const Platform::NotifyOffer& offer) {
        notified << title + "|" + text + "|" + offer.label;
        offered = offer.taken;
      };
    });
    f.equip(f.form->batch());
    f.form->Form_Load();
    f.form->Text1->setText(f.out());
    f.form->Slider1->setValue(2);
    if (active) {
      f.form->show();
      f.form->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    }
    if (anyConverted) AddListRow(*f.form->ListView1, f.writeSource("a.mp4", "A"));
    AddListRow(*f.form->ListView1, QDir::toNativeSeparators(f.dir.filePath("gone.mp4")));
    f.form->PushButton2->click();
    QVERIFY(BatchEnds(*f.form));
    QCOMPARE(notified, told);
    QCOMPARE(bool(offered), !active && anyConverted);
    if (offered) {
      offered();
      QCOMPARE(f.prompts.openedFolders, QStringList{f.out()});
    }
    QCOMPARE(EndSummary("Stopped.\r\n\r\n1 file was converted:\r\n/a.mp4\r\n\r\n2 files "
                        "were not converted:\r\n/b.mp4\r\n/c.mp4"),
             QStringLiteral("Stopped. 1 file was converted. 2 files were not converted."));
  }

  void stoppedMessage() {
    QCOMPARE(StoppedMessage({}, {"/a.mp4"}),
             QStringLiteral("Stopped.\r\n\r\n1 file was not converted:\r\n/a.mp4"));
    // A file listed twice is named once.
    QCOMPARE(StoppedMessage({"/a.mp4"}, {"/a.mp4", "/b.mp4", "/a.mp4"}),
             QStringLiteral("Stopped.\r\n\r\n1 file was converted:\r\n/a.mp4\r\n\r\n1 file "
                            "was not converted:\r\n/b.mp4"));
  }

  // The bar before and after each row, a skipped one too: its value is set before the row's
  // text, and each row's share is added when the row is done.
  void barBeforeAndAfterEachRow() {
    BatchFixture f;
    f.form->runner().setTickMs(60 * 60 * 1000);  // no wait text, no creep: only the rows move it
    f.source("a.mp4");
    const QString gone = QDir::toNativeSeparators(f.dir.path() + "/gone.mp4");
    AddListRow(*f.form->ListView1, gone);
    f.source("c.mp4");
    f.source("d.mp4");
    ProgressBar* bar = f.form->ProgressBar1;
    QStringList timeline;
    QString lastText;
    connect(bar, &ProgressBar::textSet, bar, [&](const QString& text) {
      if (text == lastText) return;  // the caption put back after a run
      lastText = text;
      timeline << text + " @" + QString::number(bar->value());
    });
    connect(bar, &QProgressBar::valueChanged, bar,
            [&](int value) { timeline << "value " + QString::number(value); });
    f.prompts.onMessage = [&](const QString& text) {
      timeline << "box " + text.section("\r\n", 0, 0) + " @" + QString::number(bar->value());
    };
    f.convert();
    QCOMPARE(timeline, (QStringList{"Processing: a.mp4 @0", "value 25", "Processing: gone.mp4 @25",
                                    "box Cannot convert file " + gone + ". @25", "value 50",
                                    "Processing: c.mp4 @50", "value 75", "Processing: d.mp4 @75",
                                    "value 100", "value 0", "Progress Bar @0", "box Done. @0"}));
  }

  // A new value is painted with the next turn of the event loop, not at once: in a window
  // each paint waits for the display.
  void barPaintsItsValueWithTheNextTurn() {
    ProgressBar bar;
    bar.setText(QStringLiteral("Processing: a.mp4"));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    int paints = 0;
    PaintCounter counter(bar, paints);
    bar.setValueSoon(40);
    QCOMPARE(bar.value(), 40);
    QCOMPARE(paints, 0);
    QVERIFY(QTest::qWaitFor([&] { return paints > 0; }));
  }

  // A box shown in the middle of a batch is no part of the busy window: it has its arrow.
  void aBoxDuringTheBatchHasTheArrow() {
    BatchFixture f;
    AddListRow(*f.form->ListView1, QDir::toNativeSeparators(f.dir.path() + "/gone.mp4"));
    QStringList seen;
    f.prompts.onMessage = [&](const QString& text) {
      if (!text.startsWith("Cannot convert")) return;
      QMessageBox box(QMessageBox::NoIcon, "Clipvario", text, QMessageBox::Ok, f.form.get());
      seen << QString::number(f.form->pointer().value())
           << (QApplication::overrideCursor() ? "override" : "no override")
           << QString::number(f.form->cursor().shape()) << QString::number(box.cursor().shape());
    };
    f.convert();
    QCOMPARE(seen, (QStringList{"11", "no override", QString::number(Qt::WaitCursor),
                                QString::number(Qt::ArrowCursor)}));
  }

  void clipWithoutSoundRunsThePictureOnlyCommand() {
    BatchFixture f(FakeProgram(
        "log\nif-has $4 0:a\n"
        "say Stream specifier ':a' in filtergraph description $4 matches no streams.\nexit 1\n"
        "end\nconvert picture:"));
    f.source("silent.mp4", "S");
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(f.runs().size(), 2);
    QVERIFY(f.runs()[1].contains(
        "|[0:v]bwdif=mode=send_frame:deint=interlaced,setpts=0.5*PTS,fps=source_fps:round=up,"
        "crop=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p[v]|-map|[v]|"));
    QCOMPARE(Contents(f.out() + "silent.mp4"), QByteArray("picture:S"));
  }

  void doneMessage() {
    QCOMPARE(DoneMessage({}), QStringLiteral("Done."));
    QCOMPARE(DoneMessage({{"/a.mp4", "why"}}),
             QStringLiteral("Done.\r\n\r\n1 file could not be converted:\r\n/a.mp4: why"));
  }

  void freeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("free");
    QTest::newRow("first free") << "C0001.MP4" << QStringList{} << "C0001 (2).MP4";
    QTest::newRow("past taken ones")
        << "C0001.MP4" << QStringList{"C0001 (2).MP4", "C0001 (3).MP4"} << "C0001 (4).MP4";
    QTest::newRow("last period only") << "a.b.mp4" << QStringList{} << "a.b (2).mp4";
    QTest::newRow("no extension") << "clip" << QStringList{} << "clip (2)";
    QTest::newRow("leading period") << ".mp4" << QStringList{} << ".mp4 (2)";
  }
  void freeNames() {
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, free);
    QCOMPARE(FreeName(name, [&](const QString& n) { return taken.contains(n); }), free);
  }

  void outputPaths_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("option1");
    QTest::addColumn<bool>("option2");
    QTest::addColumn<QString>("folderText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("to the folder") << "/v/a.mp4" << true << false << "/out/"
                                   << "/out/a.mp4";
    QTest::newRow("folder without separator") << "/v/a.mp4" << true << false << "/out"
                                              << "/out/a.mp4";
    QTest::newRow("beside the source") << "/v/a.mp4" << false << true << "/out/"
                                       << "/v/a.mp4";
    QTest::newRow("neither") << "/v/a.mp4" << false << false << "/out/"
                             << "";
  }
  void outputPaths() {
    QFETCH(QString, source);
    QFETCH(bool, option1);
    QFETCH(bool, option2);
    QFETCH(QString, folderText);
    QFETCH(QString, expected);
    // Written with "/", compared in the system's own style.
    QCOMPARE(OutputPathFor(SystemPath(source), option1, option2, SystemPath(folderText)),
             SystemPath(expected));
  }
};

QTEST_MAIN(BatchTest)
#include "tst_batch.moc"
