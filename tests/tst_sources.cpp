// What a result may replace: the real batch with a fake encoder on real files, for every way a
// listed file could be lost, converted twice or given away.

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "BatchFixture.h"
#include "app/OutputLocation.h"
#include "base/Platform.h"
#include "convert/Leftovers.h"
#include "convert/WorkFolder.h"
#include "filelist/FileList.h"

namespace {

const QString kIntro = QStringLiteral("Done.\r\n\r\n1 file could not be converted:\r\n");

#ifndef Q_OS_WIN
mode_t ModeOf(const QString& path) {
  struct stat info;
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

void SetMode(const QString& path, mode_t mode) {
  QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

// The umask in force for one test, put back afterwards.
struct Umask {
  explicit Umask(mode_t mask) : old(::umask(mask)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};
#endif

}  // namespace

class SourcesTest : public QObject {
  Q_OBJECT

 private slots:
  // dir2/a.mp4 then out/a.mp4 into out/: the first result would destroy the second source.
  void resultNeverReplacesAnotherListedSource() {
    BatchFixture f;
    const QString other = f.source("dir2/a.mp4", "two");
    const QString inOut = WriteFile(f.out() + "a.mp4", "one");
    AddListRow(*f.form->ListView1, inOut);
    f.convert();
    QCOMPARE(Contents(other), QByteArray("two"));
    QCOMPARE(Contents(inOut), QByteArray("converted:one"));
    QCOMPARE(f.runs().size(), 1);
    QCOMPARE(f.prompts.messages(), QStringList{kIntro + other + ": its result would replace " +
                                               inOut + ", which is listed to be converted too"});
  }

  void sameFileListedTwice_data() {
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("beside, same name") << true << false;
    QTest::newRow("beside, once through a link") << true << true;
    QTest::newRow("into the folder, same name") << false << false;
  }
  void sameFileListedTwice() {
    QFETCH(bool, beside);
    QFETCH(bool, throughLink);
    BatchFixture f;
    if (beside) f.form->Option2->click();
    const QString a = f.source("a.mp4", "A");
    QString again = a;
    if (throughLink) {
      again = QDir::toNativeSeparators(f.dir.filePath("src/also a.mp4"));
      if (const QString why = Link(a, again); !why.isEmpty()) QSKIP(qPrintable(why));
    }
    AddListRow(*f.form->ListView1, again);
    f.convert();
    const QString result = beside ? a : f.out() + "a.mp4";
    QCOMPARE(Contents(result), QByteArray("converted:A"));  // x2 once, not twice
    QCOMPARE(f.runs().size(), 1);
    // Converted, so not among the files that could not be: named apart.
    QCOMPARE(f.prompts.messages(),
             QStringList{"Done.\r\n\r\n1 file is listed more than once and was converted "
                         "once:\r\n" +
                         again});
  }

  // A file listed more than once is tried once and named once, converted or not, and
  // counted once.
  void eachFileNamedOnce_data() {
    QTest::addColumn<int>("listed");     // how often a.mp4 is listed
    QTest::addColumn<bool>("exists");    // a.mp4 is there at all
    QTest::addColumn<bool>("converts");  // the encoder converts it, else fails
    QTest::addColumn<bool>("beside");    // "Save results in folder of original file"
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("heading");
    const QString repeated = "1 file is listed more than once and was converted once:";
    const QString failed = "1 file could not be converted:";
    QTest::newRow("converted, listed three times") << 3 << true << true << false << 1 << repeated;
    QTest::newRow("replaced, listed three times") << 3 << true << true << true << 1 << repeated;
    QTest::newRow("failed, listed twice") << 2 << true << false << false << 1 << failed;
    QTest::newRow("failed beside, listed three times") << 3 << true << false << true << 1 << failed;
    QTest::newRow("missing, listed twice") << 2 << false << true << false << 0 << failed;
  }
  void eachFileNamedOnce() {
    QFETCH(int, listed);
    QFETCH(bool, exists);
    QFETCH(bool, converts);
    QFETCH(bool, beside);
    QFETCH(int, runs);
    QFETCH(QString, heading);
    BatchFixture f(FakeProgram(converts ? kConverts : QByteArray("log\nsay it broke\nexit 1\n")));
    if (beside) f.form->Option2->click();
    const QString a = f.source("a.mp4", "A");
    if (!exists) QVERIFY(QFile::remove(a));
    for (int k = 1; k < listed; ++k) AddListRow(*f.form->ListView1, a);
    f.convert();
    QCOMPARE(f.runs().size(), runs);
    // Each listing of a missing file has its own box as the batch meets it; the closing
    // message comes last.
    const QStringList messages = f.prompts.messages();
    QCOMPARE(messages.size(), exists ? 1 : 1 + listed);
    QCOMPARE(messages.last().section("\r\n", 2, 2), heading);
    QCOMPARE(messages.last().count(a), 1);
  }

  // A result that cannot take its source's place (the source's file system filled up
  // meanwhile) names the file once, with the reason, and leaves it as it was.
  void failedReplaceNamesTheFileOnce() {
#ifdef Q_OS_WIN
    QSKIP("mounts a small file system, which needs a POSIX system and its administrator");
#else
    const SmallFileSystem mountPoint("size=256k");
    if (mountPoint.path().isEmpty()) QSKIP(qPrintable(mountPoint.why()));
    QTemporaryDir big;
    const QString filler = WriteFile(big.filePath("filler"), QByteArray(1 << 20, 'x'));
    BatchFixture f(FakeProgram("copy " + filler.toUtf8() + " " + mountPoint.path().toUtf8() +
                               "/filler\n" + kConverts));
    f.form->Option2->click();
    const QString a = WriteFile(mountPoint.path() + "/a.mp4", "A");
    AddListRow(*f.form->ListView1, a);
    f.convert();
    QCOMPARE(Contents(a), QByteArray("A"));
    QCOMPARE(
        f.prompts.messages(),
        QStringList{kIntro + a + ": its result could not replace it: No space left on device"});
#endif
  }

  // Sources of one name into one folder, as cameras that restart their numbering give them:
  // each later result takes the next free name, passing over a file that was there before,
  // and the closing message names them. Nothing is replaced.
  void sourcesOfOneNameIntoOneFolder() {
    BatchFixture f;
    const QString x = f.source("100CAM/C0001.MP4", "X");
    const QString y = f.source("101CAM/C0001.MP4", "Y");
    const QString z = f.source("102CAM/C0001.MP4", "Z");
    WriteFile(f.out() + "C0001 (2).MP4", "there before");
    f.convert();
    QCOMPARE(Contents(f.out() + "C0001.MP4"), QByteArray("converted:X"));
    QCOMPARE(Contents(f.out() + "C0001 (2).MP4"), QByteArray("there before"));
    QCOMPARE(Contents(f.out() + "C0001 (3).MP4"), QByteArray("converted:Y"));
    QCOMPARE(Contents(f.out() + "C0001 (4).MP4"), QByteArray("converted:Z"));
    QCOMPARE(Contents(y), QByteArray("Y"));
    QCOMPARE(f.prompts.messages(),
             QStringList{"Done.\r\n\r\n2 results were saved under new names, as other files' "
                         "results have their names:\r\n" +
                         y + ": saved as C0001 (3).MP4\r\n" + z + ": saved as C0001 (4).MP4"});
  }

  // Something else writes the source while it is converted: that wins over a result made of
  // the older bytes.
  void sourceChangedWhileConverted_data() {
    QTest::addColumn<QByteArray>("meanwhile");  // fake encoder steps, with $SOURCE
    QTest::addColumn<QByteArray>("left");       // the source afterwards, or <missing>
    QTest::addColumn<QString>("reason");
    QTest::newRow("appended") << QByteArray("append $SOURCE  more") << QByteArray("A more")
                              << "the file changed while it was converted and was left as it is";
    QTest::newRow("rewritten, same size")
        << QByteArray("write $SOURCE B\nage $SOURCE") << QByteArray("B")
        << "the file changed while it was converted and was left as it is";
    QTest::newRow("replaced by a new file")
        << QByteArray("write $SOURCE.new N\nrename $SOURCE.new $SOURCE") << QByteArray("N")
        << "the file changed while it was converted and was left as it is";
    QTest::newRow("deleted") << QByteArray("remove $SOURCE") << QByteArray("<missing>")
                             << "the file was removed while it was converted";
    // Its owner made it read-only meanwhile: same file, same bytes, no longer to be replaced.
    QTest::newRow("made read-only") << QByteArray("read-only $SOURCE") << QByteArray("A")
                                    << "it is read-only and was left as it is";
  }
  void sourceChangedWhileConverted() {
    QFETCH(QByteArray, meanwhile);
    QFETCH(QByteArray, left);
    QFETCH(QString, reason);
    BatchFixture f(FakeProgram(meanwhile + "\n" + kConverts));
    f.form->Option2->click();
    const QString a = f.source("a.mp4", "A");
    qputenv("SOURCE", QFile::encodeName(a));
    f.convert();
    qunsetenv("SOURCE");
    QCOMPARE(Contents(a), left);
    QCOMPARE(f.prompts.messages(), QStringList{kIntro + a + ": " + reason});
    QCOMPARE(QDir(f.dir.filePath("src")).entryList(QDir::Files | QDir::Hidden).size(),
             left == "<missing>" ? 0 : 1);
  }

  // A replaced file keeps its permissions; a read-only one is never replaced; a new one gets
  // the user's default mode. Root included: the owner's write bit decides.
  void permissions_data() {
    QTest::addColumn<bool>("beside");
    QTest::addColumn<int>("mode");  // of the file that would be replaced; 0: none there
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("private source") << true << 0600 << 0600 << true;
    QTest::newRow("group-readable source") << true << 0640 << 0640 << true;
    QTest::newRow("executable source") << true << 0755 << 0755 << true;
    QTest::newRow("read-only source") << true << 0444 << 0444 << false;
    QTest::newRow("owner read-only, group writable") << true << 0464 << 0464 << false;
    QTest::newRow("earlier private result") << false << 0600 << 0600 << true;
    QTest::newRow("earlier read-only result") << false << 0400 << 0400 << false;
    QTest::newRow("new result") << false << 0 << 0640 << true;
  }
  void permissions() {
#ifdef Q_OS_WIN
    QSKIP(
        "Unix permission bits and the umask; Windows' read-only attribute is checked where "
        "a source is made read-only while it is converted");
#else
    QFETCH(bool, beside);
    QFETCH(int, mode);
    QFETCH(int, expected);
    QFETCH(bool, replaced);
    Umask mask(027);
    BatchFixture f;
    if (beside) f.form->Option2->click();
    const QString a = f.source("a.mp4", "A");
    const QString target = beside ? a : f.out() + "a.mp4";
    if (!beside && mode != 0) WriteFile(target, "earlier");
    if (mode != 0) SetMode(target, mode_t(mode));
    const QByteArray before = Contents(target);
    f.convert();
    QCOMPARE(int(ModeOf(target) & 07777), expected);
    if (replaced) {
      QCOMPARE(Contents(target), QByteArray("converted:A"));
      QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    } else {
      QCOMPARE(Contents(target), before);
      // The line names the file once: beside its source, the read-only file is the source.
      const QString named = beside ? QString("it") : target;
      QCOMPARE(f.prompts.messages(),
               QStringList{kIntro + a + ": " + named + " is read-only and was left as it is"});
    }
#endif
  }

  // A listed link: its target is converted and the link stays a link.
  void linkedSourceBeside() {
    BatchFixture f;
    f.form->Option2->click();
    const QString real = WriteFile(f.dir.filePath("elsewhere/real.mp4"), "R");
    const QString link = QDir::toNativeSeparators(f.dir.filePath("src/link.mp4"));
    QDir().mkpath(f.dir.filePath("src"));
    if (const QString why = Link(real, link); !why.isEmpty()) QSKIP(qPrintable(why));
    AddListRow(*f.form->ListView1, link);
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), real);
    QCOMPARE(Contents(real), QByteArray("converted:R"));
  }

  // The encoder's reason names the user's file, never the private copy it was given.
  void reasonsNameTheUsersFiles_data() {
    QTest::addColumn<QByteArray>("complaint");  // fake encoder steps: its last words
    QTest::addColumn<QString>("named");         // "source" or "output"
    QTest::newRow("about its input") << QByteArray("say $2: Input/output error") << "source";
    // A file the encoder cannot make sense of is named as that, without the encoder's words.
    QTest::newRow("not a video") << QByteArray("say $2: Invalid data found when processing input")
                                 << "not a video";
    QTest::newRow("about its output") << QByteArray("say $last: Invalid argument") << "output";
    // The encoder writes into the work folder: a full disk there is named as that.
    QTest::newRow("the work folder is full")
        << QByteArray("say Error writing trailer of $last: No space left on device") << "full";
    // As the real encoder says it: its encoders' closing statistics come after the reason.
    QTest::newRow("the work folder is full, statistics last")
        << QByteArray(
               "say Error writing trailer of $last: No space left on device\n"
               "say [libx264 @ 0x55d1] kb/s:438.17\nsay [aac @ 0x55d2] Qavg: 601.886\n"
               "say Conversion failed!")
        << "full";
  }
  void reasonsNameTheUsersFiles() {
    QFETCH(QByteArray, complaint);
    QFETCH(QString, named);
    BatchFixture f(FakeProgram(complaint + "\nexit 1"));
    const QString a = f.source("a.mp4", "A");
    f.convert();
    const QString expected =
        named == "source"        ? QString("Input/output error")  // its line names it already
        : named == "not a video" ? QString("the file is not a video or is damaged")
        : named == "output"      ? f.out() + "a.mp4: Invalid argument"
                                 : "there is no space left in the temporary folder " +
                                  QDir::toNativeSeparators(f.work());
    QCOMPARE(f.prompts.messages(), QStringList{kIntro + a + ": " + expected});
  }

  // A source cut short whose conversion then stops on a full work folder: the full folder is
  // what the user can act on, so it is named, not the source.
  void aFullWorkFolderOutranksASourceCutShort() {
    BatchFixture f(
        FakeProgram("say Error writing trailer of $last: No space left on device\nexit 1"));
    // An MP4 type box, then sample data whose box claims 1000 bytes and holds 8.
    const QByteArray cutShort =
        QByteArray::fromHex("00000010667479706973 6f6d00000200000003e86d646174 0102030405060708");
    const QString a = f.source("a.mp4", cutShort);
    f.convert();
    QCOMPARE(f.prompts.messages(),
             QStringList{kIntro + a + ": there is no space left in the temporary folder " +
                         QDir::toNativeSeparators(f.work())});
  }

  // Without a work folder nothing is converted and nothing is touched anywhere, even as root.
  void noWorkFolder() {
    BatchFixture f;
    const QString missing = f.dir.filePath("no such folder");
    f.temporaryFolder = missing;
    f.form->Option2->click();
    const QString a = f.source("a.mp4", "A");
    const QString b = f.source("b.mp4", "B");
    const auto rootBefore = Platform::IdentityOf("/");
    const auto hereBefore = Platform::IdentityOf(".");
    f.convert();
    // Nothing was written, even for a moment, in the root or the working folder.
    QVERIFY(rootBefore && Platform::IdentityOf("/") == rootBefore);
    QVERIFY(hereBefore && Platform::IdentityOf(".") == hereBefore);
    QVERIFY(f.runs().isEmpty());
    QCOMPARE(Contents(a), QByteArray("A"));
    QCOMPARE(Contents(b), QByteArray("B"));
    for (const char* stray : {"/tempMP4.mp4", "/newMP4.mp4", "tempMP4.mp4", "newMP4.mp4"})
      QVERIFY2(!QFileInfo::exists(stray), stray);
    QVERIFY(!QFileInfo::exists(missing));
    const QStringList messages = f.prompts.messages();
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages[0].contains("PushButton2_Click at line 112"));
#ifdef Q_OS_WIN
    // Windows makes the private folder by its name, which fails where its parent is missing.
    const QString reason = "Cannot create the temporary folder " +
                           QDir::toNativeSeparators(missing + "/" + WorkFolderName()) + ": " +
                           qt_error_string(ERROR_PATH_NOT_FOUND);
#else
    const QString reason =
        "Cannot open the temporary folder " + missing + ": No such file or directory";
#endif
    QCOMPARE(messages[1], "Done.\r\n\r\n2 files could not be converted:\r\n" + a + ": " + reason +
                              "\r\n" + b + ": " + reason);
  }

  // The record of partial copies holds the one being made, however many rows came before:
  // it never grows with the batch, and the next batch looks at one file only.
  void partialCopyRecordHoldsOneEntry() {
    HandShake shake;
    BatchFixture f(FakeProgram("if-file-has $2 C\n" + shake.encoderWaits() + "end\n" + kConverts));
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
      f.source(name, QByteArray(name).left(1).toUpper());
    QList<QByteArray> noted;
    shake.whenStarted([&] { noted = Contents(f.work() + "/partial-copy").split('\0'); });
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    // Written before the second row's copy: that row's folder and the exact name it used.
    QCOMPARE(noted.size(), 2);
    QCOMPARE(QFile::decodeName(noted[0]), QDir::toNativeSeparators(f.out()));
    QVERIFY(QString::fromUtf8(noted[1]).startsWith(".clipvario-"));
  }

  // What an interrupted batch left beside the files it was replacing goes with the next
  // batch; files of other names stay, the user's own named like the program's included.
  void leftoversOfAnInterruptedBatch() {
    // The encoder refuses to run while the old partial copy is still there: it goes first.
    BatchFixture f(
        FakeProgram("if-exists $LEFTOVERS.clipvario-Ab12Cd.part\nexit 3\nend\n" + kConverts));
    f.form->Option2->click();
    const QString a = f.source("a.mp4", "A");
    const QString elsewhere = f.dir.filePath("elsewhere/");
    const QString partial = WriteFile(elsewhere + ".clipvario-Ab12Cd.part", "half a result");
    const QString kept = WriteFile(elsewhere + "clipvario-notes.part", "mine");
    const QString keptToo = WriteFile(elsewhere + ".clipvario-mine.part", "mine too");
    QDir().mkpath(f.work());
    QFile::setPermissions(f.work(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    NotePartialCopy(f.work(), elsewhere, ".clipvario-Ab12Cd.part");
    qputenv("LEFTOVERS", QFile::encodeName(elsewhere));
    WriteFile(f.work() + "/.encoder-Xy12Ab", "half an encoder");
    f.convert();
    qunsetenv("LEFTOVERS");
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(Contents(a), QByteArray("converted:A"));
    QVERIFY(!QFileInfo::exists(partial));
    QVERIFY(QFileInfo::exists(kept));
    QCOMPARE(Contents(keptToo), QByteArray("mine too"));
    QVERIFY(!QFileInfo::exists(f.work()));
  }
};

QTEST_MAIN(SourcesTest)
#include "tst_sources.moc"
