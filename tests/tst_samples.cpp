/*
 * Tests the Samples feature: a keyed, reversible byte scramble and the list of sample files it
 * hides in the Snapshot setting. On load, the window records the names in the program folder's
 * Samples folder, sorted and joined by "|", as scrambled text. A recorded non-empty list is kept
 * on later loads. Each PushButton5 click asks a question; the recorded files are added to the list
 * once, and a yes opens the Samples folder under the current program folder.
 */
#include <QDir>
#include <QPushButton>
#include <QtTest>

#include "Fixtures.h"
#include "app/Locations.h"
#include "app/Samples.h"
#include "filelist/FileList.h"
#include "steps/FailureGuard.h"

class SamplesTest : public QObject {
  Q_OBJECT

  // In the system's own style, as the program names its own folder.
  static QString SampleDir(const WindowFixture& f) {
    return QDir::toNativeSeparators(f.programFolder() + "/Samples/");
  }

 private slots:
  // Each row pairs plain bytes with their scrambled form under one key; the row names state the
  // wrap rule the byte sums follow.
  void scrambleBytes_data() {
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("scrambled");
    QTest::newRow("sum of exactly 255 stays") << QByteArray("\x9d") << "b" << QByteArray("\xff");
    QTest::newRow("sum of 256 wraps to 1") << QByteArray("\x9e") << "b" << QByteArray("\x01");
    QTest::newRow("255 plus b") << QByteArray("\xff") << "b" << QByteArray("\x62");
    QTest::newRow("key repeats") << QByteArray("\x01\x01\x01\x01\x01\x01\x01\x01\x01") << kSampleKey
                                 << QByteArray("csjoemfxc");
    QTest::newRow("empty") << QByteArray() << kSampleKey << QByteArray();
  }
  void scrambleBytes() {
    QFETCH(QByteArray, plain);
    QFETCH(QString, key);
    QFETCH(QByteArray, scrambled);
    // Checking both directions makes every row also prove that UnscrambleBytes undoes
    // ScrambleBytes for that key.
    QCOMPARE(ScrambleBytes(plain, key), scrambled);
    QCOMPARE(UnscrambleBytes(scrambled, key), plain);
  }

  // Every nonzero byte code goes through, showing the scramble keeps the length and never yields a
  // zero byte.
  void everyCodeRoundTrips() {
    QByteArray all;
    for (int code = 1; code <= 255; ++code) all += char(code);
    const QByteArray scrambled = ScrambleBytes(all, kSampleKey);
    QCOMPARE(scrambled.size(), all.size());
    QVERIFY(!scrambled.contains('\0'));
    QCOMPARE(UnscrambleBytes(scrambled, kSampleKey), all);
  }

  void textsRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii list") << "/opt/clipvario/Samples/a.mp4|/opt/clipvario/Samples/b.mp4";
    QTest::newRow("non-ASCII") << "/home/zoë/Видео/クリップ – 1.mp4";
    QTest::newRow("emoji") << "/tmp/🎬 clip.mp4";
  }
  void textsRoundTrip() {
    QFETCH(QString, text);
    const QString scrambled = ScrambleText(text, kSampleKey);
    // Scrambled text stays within codes 1 to 255 even for non-Latin letters and emoji, yet
    // unscrambles to the exact text.
    for (const QChar c : scrambled) QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
    QCOMPARE(UnscrambleText(scrambled, kSampleKey), text);
  }

  void firstStartRecordsTheSamples() {
    WindowFixture f;
    // Written out of order, so the recorded list shows it is sorted by name: a.mp4 comes before
    // b.mp4.
    WriteFile(SampleDir(f) + "b.mp4");
    WriteFile(SampleDir(f) + "a.mp4");
    f.load();
    const QString list = SampleDir(f) + "a.mp4|" + SampleDir(f) + "b.mp4";
    QCOMPARE(f.store().ReadSetting(Settings::Snapshot.key, ""), ScrambleText(list, kSampleKey));
  }

  void emptyFolderIsPreparedAgainNextStart() {
    WindowFixture f;
    QDir().mkpath(SampleDir(f));
    f.load();
    // An empty folder records an empty value rather than leaving the key absent, and the next load
    // still records the file that appears.
    QCOMPARE(f.store().ReadSetting(Settings::Snapshot.key, "absent"), QString());
    WriteFile(SampleDir(f) + "new.mp4");
    f.load();
    QCOMPARE(UnscrambleText(f.store().ReadSetting(Settings::Snapshot.key, ""), kSampleKey),
             SampleDir(f) + "new.mp4");
  }

  void recordedListIsKept() {
    WindowFixture f;
    WriteFile(SampleDir(f) + "a.mp4");
    f.load();
    // A file added after a non-empty list was recorded does not change that list.
    WriteFile(SampleDir(f) + "later.mp4");
    f.load();
    QCOMPARE(UnscrambleText(f.store().ReadSetting(Settings::Snapshot.key, ""), kSampleKey),
             SampleDir(f) + "a.mp4");
  }

  void loadingTwiceAddsOnceAndAsksTwice() {
    WindowFixture f;
    WriteFile(SampleDir(f) + "a.mp4");
    WriteFile(SampleDir(f) + "notes.txt");
    Form1& w = f.load();
    // This row differs from a recorded file only in case, and a.mp4 is still added beside it, so
    // rows already listed are matched case-sensitively; notes.txt shows other kinds of file are
    // added too.
    AddListRow(*w.ListView1, SampleDir(f).toUpper() + "A.MP4");  // differs in case only
    f.prompts.answerQuestion(false);
    f.prompts.answerQuestion(true);
    w.PushButton5->click();
    w.PushButton5->click();
    QCOMPARE(ListRows(*w.ListView1),
             (QStringList{SampleDir(f).toUpper() + "A.MP4", SampleDir(f) + "a.mp4",
                          SampleDir(f) + "notes.txt"}));
    QVERIFY(f.prompts.scriptDone());
    QCOMPARE(f.prompts.shown.size(), 2);
    QCOMPARE(f.prompts.shown[0].text, kOpenSamplesQuestion);
    QCOMPARE(f.prompts.shown[0].title, QStringLiteral("Clipvario"));
    QCOMPARE(f.prompts.openedFolders, QStringList{SampleDir(f)});
  }

  void movedProgramFolderAddsNothing() {
    WindowFixture f;
    WriteFile(SampleDir(f) + "a.mp4");
    f.load();
    QTemporaryDir moved;
    const QString movedTo = QDir::toNativeSeparators(moved.path());
    // Reloading with another program folder while the recorded paths are deleted: nothing is
    // added, and the folder opened is the moved one's Samples.
    Form1& w = f.load([&](Form1Environment& e) { e.programFolder = movedTo; });
    QDir(SampleDir(f)).removeRecursively();
    f.prompts.answerQuestion(true);
    w.PushButton5->click();
    QVERIFY(ListRows(*w.ListView1).isEmpty());
    QCOMPARE(f.prompts.openedFolders,
             QStringList{QDir::toNativeSeparators(moved.path() + "/Samples/")});
  }

  void noRecordedListStillAsks() {
    WindowFixture f;
    // Made without loading, so nothing is recorded: the question is still asked, and a no adds and
    // opens nothing.
    Form1& w = f.make();  // never started: nothing recorded
    f.prompts.answerQuestion(false);
    w.PushButton5->click();
    QVERIFY(ListRows(*w.ListView1).isEmpty());
    QVERIFY(f.prompts.scriptDone());
    QVERIFY(f.prompts.openedFolders.isEmpty());
  }

  void overlongListIsAReportedFailure() {
    WindowFixture f;
    const QString name = QString(200, QLatin1Char('n'));
    for (int i = 0; i < 170; ++i) WriteFile(SampleDir(f) + QString::number(i) + name);
    f.load();
    QCOMPARE(f.prompts.errors(),
             QStringList{ApplicationErrorText(Location::FormLoad, 110, "Overflow")});
    QCOMPARE(f.store().ReadSetting(Settings::Snapshot.key, "absent"), QStringLiteral("absent"));
  }

  void loadFailureIsReportedAndAsksNothing() {
    WindowFixture f;
    WriteFile(SampleDir(f) + "a.mp4");
    Form1& w = f.load();
    QFile::remove(f.settingsFile());
    // A folder where the settings file was makes the store unreadable, so the click reports one
    // error naming its handler, asks nothing and adds no rows.
    QDir().mkpath(f.settingsFile());  // the store can no longer be read
    w.PushButton5->click();
    QCOMPARE(f.prompts.errors().size(), 1);
    QVERIFY(f.prompts.errors()[0].contains("Form1.PushButton5_Click at line 100"));
    QVERIFY(f.prompts.scriptDone());
    QVERIFY(ListRows(*w.ListView1).isEmpty());
  }
};

QTEST_MAIN(SamplesTest)
#include "tst_samples.moc"
