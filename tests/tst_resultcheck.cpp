// A result counts only once it is checked: clips made by the encoder at test time, whole, cut
// short, without a stream or of the wrong length, read back by the program's own MP4 reader,
// then through the batch with a fake encoder that leaves exactly such a file.

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "BatchFixture.h"
#include "MediaProbe.h"
#include "app/OutputLocation.h"
#include "convert/Mp4Reader.h"
#include "convert/ResultCheck.h"
#include "filelist/FileList.h"

namespace {

const QStringList kMaking{"filter:testsrc",    "filter:sine",     "decoder:rawvideo",
                          "decoder:pcm_s16le", "encoder:libx264", "encoder:aac"};

// A clip of test pictures at 25 fps and a tone, `seconds` long.
bool MakeClip(const QString& path, double seconds, bool sound = true, bool indexFirst = false) {
  const QString length = QString::number(seconds);
  QStringList arguments{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + length};
  if (sound) arguments << QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=" + length};
  arguments << QStringList{"-pix_fmt", "yuv420p"};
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
  }

  void reader() {
    const Mp4Facts facts = ReadMp4(clip("source"));
    QCOMPARE(facts.problem, QString());
    QVERIFY(!facts.cutShort);
    QVERIFY(facts.track("vide") && facts.track("soun"));
    QCOMPARE(facts.track("vide")->samples, quint64(100));
    QVERIFY(qAbs(facts.track("vide")->seconds - 4.0) < 0.05);
    QVERIFY(qAbs(facts.track("soun")->seconds - 4.0) < 0.05);
    QVERIFY(ReadMp4(clip("source-data-cut")).cutShort);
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
        << "the encoder left an unfinished result (it has no index (moov))" << 0.0;
    QTest::newRow("data cut short")
        << "source"
        << "half-data-cut" << 0.5 << true
        << "the encoder left an unfinished result (its data is cut short)" << 0.0;
    QTest::newRow("not a video") << "source"
                                 << "text" << 0.5 << true
                                 << "the encoder left an unfinished result (it is not an MP4 file)"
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
    QTest::newRow("source of another kind: length unknown") << "text"
                                                            << "half" << 0.5 << true << "" << 0.0;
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
    const ResultVerdict verdict =
        CheckResult({clip(source), clip(result), multiplier, true, soundAsked});
    QCOMPARE(verdict.usable.reason(), failure);
    QCOMPARE(bool(verdict.incomplete), converted > 0);
    if (verdict.incomplete) {
      QVERIFY(qAbs(verdict.incomplete->first - converted) < 0.1);
      QVERIFY(qAbs(verdict.incomplete->second - 4.0) < 0.1);
    }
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
        << "the encoder left an unfinished result (it has no index (moov))";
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
    BatchFixture f(FakeProgram(steps), BatchFixture::Temp::Given, BatchFixture::Check::Mp4);
    f.form->Option2->click();
    const QString a = f.source("a.mp4", Contents(clip("source")));
    f.convert();
    if (reason.isEmpty()) {
      QCOMPARE(f.prompts.messages(), QStringList{"Done."});
      QCOMPARE(Contents(a), Contents(clip("half")));
    } else {
      QCOMPARE(f.prompts.messages(), QStringList{"Done.\r\n\r\n1 file could not be converted:\r\n" +
                                                 a + ": " + reason.arg(a)});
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
                   BatchFixture::Temp::Given, BatchFixture::Check::Mp4);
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
    for (const int size : {320, 360, 400, 440, 480, 560, 640, 800, 1200})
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
    const QStringList messages = f.prompts.messages();
    QCOMPARE(messages.size(), qsizetype(1));
    const Mp4Facts after = ReadMp4(a);
    QVERIFY2(after.problem.isEmpty() && !after.cutShort, qPrintable(messages.first()));
    if (messages.first() == "Done.") {
      QVERIFY(qAbs(after.track("vide")->seconds - 2.0) < 0.1);
    } else {
      QCOMPARE(Contents(a), Contents(clip("source")));
      QVERIFY2(messages.first().contains("no space left in the temporary folder") ||
                   messages.first().contains("No space left on device"),
               qPrintable(messages.first()));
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
