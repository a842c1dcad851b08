#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Fixtures.h"
#include "filelist/AddFolder.h"
#include "filelist/FileList.h"
#include "steps/FailureGuard.h"

namespace {

// Makes each file named (folders from the slashes) below the root.
void Tree(const QString& root, const QStringList& files) {
  for (const QString& file : files) WriteFile(root + "/" + file);
}

// Hides a file whose name begins with ".": that alone hides it on POSIX, the attribute on
// Windows.
void Hide(const QString& path) {
#ifdef Q_OS_WIN
  AddAttributes(path, FILE_ATTRIBUTE_HIDDEN);
#else
  Q_UNUSED(path);
#endif
}

}  // namespace

class AddFolderTest : public QObject {
  Q_OBJECT

  // Presses the button with an extension and a folder as the answers; the rows added,
  // relative to the fixture's folder.
  static QStringList Scan(WindowFixture& f, const QString& extension, const QString& folder) {
    f.prompts.answerInput(extension);
    f.prompts.answerFolder(folder);
    f.form->PushButton3->click();
    return Relative(f.dir.path(), ListRows(*f.form->ListView1));
  }

 private slots:
  void wildcard_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("mp4") << "clip.mp4"
                         << "*.mp4" << true;
    QTest::newRow("letter case") << "b.MP4"
                                 << "*.mp4" << true;
    QTest::newRow("answer MP4") << "clip.mp4"
                                << "*.MP4" << true;
    QTest::newRow("star dot star") << "clip.mp4"
                                   << "*.*" << true;
    QTest::newRow("star dot star, no dot") << "README"
                                           << "*.*" << true;
    QTest::newRow("txt") << "notes.txt"
                         << "*.txt" << true;
    QTest::newRow("longer extension") << "clip.mp4x"
                                      << "*.mp4" << false;
    QTest::newRow("extension inside") << "a.txt.bak"
                                      << "*.txt" << false;
    QTest::newRow("answer .mp4, plain name") << "clip.mp4"
                                             << "*..mp4" << false;
    QTest::newRow("answer .mp4, two dots") << "clip..mp4"
                                           << "*..mp4" << true;
    QTest::newRow("question mark") << "a1.mp4"
                                   << "a?.mp4" << true;
    QTest::newRow("question mark needs one") << "a.mp4"
                                             << "a?.mp4" << false;
    QTest::newRow("non-ASCII case") << "ÉTÉ.MP4"
                                    << "été.*" << true;
  }
  void wildcard() {
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(MatchesWildcard(name, pattern), matches);
  }

  void unsafeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unsafe");
    QTest::newRow("hyphen") << "Live - 2020" << false;
    QTest::newRow("en dash") << "Live – 2020" << true;
    QTest::newRow("Latin-1 letter") << "Café" << false;
    QTest::newRow("control") << QString("a") + QChar(1) << true;
    QTest::newRow("C1 range") << QString("a") + QChar(0x85) << true;
    QTest::newRow("DEL") << QString("a") + QChar(127) << true;
    QTest::newRow("question mark") << "why?" << true;
    QTest::newRow("CJK") << "日本" << true;
    QTest::newRow("code 255") << QString(QChar(255)) << false;
  }
  void unsafeNames() {
    QFETCH(QString, name);
    QFETCH(bool, unsafe);
    QCOMPARE(HasUnsafeChars(name), unsafe);
  }

  void fileRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<bool>("added");
    QTest::newRow("~ first") << "~clip.mp4" << 32 << false;
    QTest::newRow("~ later") << "clip~.mp4" << 32 << true;
    QTest::newRow("hidden 2") << "h.mp4" << 2 << true;
    QTest::newRow("hidden + archive 34") << "h.mp4" << 34 << false;
    QTest::newRow("hidden + system + archive 38") << "h.mp4" << 38 << true;
    QTest::newRow("hidden, read-only 35") << "h.mp4" << 35 << true;
  }
  void fileRules() {
    QFETCH(QString, name);
    QFETCH(int, attributes);
    QFETCH(bool, added);
    QCOMPARE(IsAddableFile(name, attributes), added);
  }

  void folderRules_data() {
    QTest::addColumn<int>("attributes");
    QTest::addColumn<bool>("root");
    QTest::addColumn<bool>("walked");
    QTest::newRow("22") << 22 << false << false;
    QTest::newRow("1046") << 1046 << false << false;
    QTest::newRow("23") << 23 << false << true;
    QTest::newRow("hidden only 18") << 18 << false << true;
    QTest::newRow("system only 20") << 20 << false << true;
    QTest::newRow("root with 22") << 22 << true << true;
  }
  void folderRules() {
    QFETCH(int, attributes);
    QFETCH(bool, root);
    QFETCH(bool, walked);
    QCOMPARE(IsWalkableFolder(attributes, root), walked);
  }

  // A drive's root reports hidden + system (22) on Windows and is walked all the same.
  void rootFolders_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("root");
    if (Platform::kWindowsPaths) {
      QTest::newRow("drive C") << "C:\\" << true;
      QTest::newRow("drive E") << "E:\\" << true;
      QTest::newRow("a share") << "\\\\srv\\share\\" << true;
      QTest::newRow("a folder on C") << "C:\\x" << false;
      QTest::newRow("a folder on a share") << "\\\\srv\\share\\x\\" << false;
    } else {
      QTest::newRow("the root") << "/" << true;
      QTest::newRow("a folder") << "/x/" << false;
      QTest::newRow("a drive's name") << "C:\\" << false;
    }
    QTest::newRow("nothing") << "" << false;
  }
  void rootFolders() {
    QFETCH(QString, folder);
    QFETCH(bool, root);
    QCOMPARE(IsRootFolder(folder), root);
  }

  // Windows marks files and folders by attribute, whatever their names: a hidden file (34) is
  // left out, and a chosen folder marked hidden + system (22) gives its own files only.
  void windowsAttributesRuleTheWalk() {
    WindowFixture f;
    f.load();
    const QString root = f.dir.path() + "/t";
    Tree(root, {"a.mp4", "h.mp4", "marked/b.mp4", "marked/deeper/c.mp4", "plain/d.mp4"});
    if (!AddAttributes(root + "/h.mp4", Attribute::Hidden))
      QSKIP("only Windows marks files by attributes; POSIX names hide them (see fileRules)");
    QCOMPARE(Platform::AttributesOf(root + "/h.mp4"), 34);
    QCOMPARE(Scan(f, "mp4", root),
             (QStringList{"t/a.mp4", "t/marked/b.mp4", "t/plain/d.mp4", "t/marked/deeper/c.mp4"}));
    QVERIFY(AddAttributes(root + "/marked", Attribute::Hidden | Attribute::System));
    QCOMPARE(Platform::AttributesOf(root + "/marked/"), 22);
    f.form->PushButton4->click();
    QCOMPARE(Scan(f, "mp4", root + "/marked"), QStringList{"t/marked/b.mp4"});
    f.form->PushButton4->click();  // and below a walked folder it is passed over
    QCOMPARE(Scan(f, "mp4", root), (QStringList{"t/a.mp4", "t/plain/d.mp4"}));
  }

  // A camera card in a drive whose root reports 22, as NTFS roots do: windows/test.sh maps
  // a folder as the drive, the test marks its root and one clip.
  void aDriveRootIsWalked() {
    const QString drive = qEnvironmentVariable("CLIPVARIO_CARD_DRIVE");
    if (drive.isEmpty())
      QSKIP("needs a drive whose root reports 22 (CLIPVARIO_CARD_DRIVE, set by windows/test.sh)");
    QVERIFY(AddAttributes(drive, Attribute::Hidden | Attribute::System));
    QVERIFY(AddAttributes(drive + "DCIM\\100MEDIA\\HIDDEN.MP4", Attribute::Hidden));
    QCOMPARE(Platform::AttributesOf(drive), 22);
    WindowFixture f;
    f.load();
    f.prompts.answerInput("mp4");
    f.prompts.answerFolder(drive);
    f.form->PushButton3->click();
    const QStringList rows = ListRows(*f.form->ListView1);
    QVERIFY2(rows.contains(drive + "DCIM\\100MEDIA\\CLIP0001.MP4"), qPrintable(rows.join(' ')));
    QVERIFY2(!rows.contains(drive + "DCIM\\100MEDIA\\HIDDEN.MP4"), qPrintable(rows.join(' ')));
  }

  void attributesOnThisPlatform() {
    QTemporaryDir dir;
    const QString file = WriteFile(dir.filePath("a.mp4"));
    const QString hidden = WriteFile(dir.filePath(".h.mp4"));
    Hide(hidden);
    QDir().mkpath(dir.filePath(".folder"));
    Hide(dir.filePath(".folder"));
    QCOMPARE(Platform::AttributesOf(file), 32);
    QCOMPARE(Platform::AttributesOf(hidden), 34);
    QCOMPARE(Platform::AttributesOf(dir.filePath(".folder/")), 18);
    QCOMPARE(Platform::AttributesOf(dir.filePath("missing")), -1);
    // Read-only is the owner's missing write bit, for root as for anybody; on Windows the
    // attribute, which Qt sets when no write permission is left.
    const QString locked = WriteFile(dir.filePath("locked.mp4"));
#ifdef Q_OS_WIN
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadUser));
#else
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::WriteGroup));
#endif
    QCOMPARE(Platform::AttributesOf(locked), 33);
    if (const QString why = Link(file, dir.filePath("link.mp4")); !why.isEmpty())
      QSKIP(qPrintable(why));
    QCOMPARE(Platform::AttributesOf(dir.filePath("link.mp4")), 1056);
  }

  void levelOrderOfAThreeLevelTree() {
    WindowFixture f;
    f.load();
    Tree(f.dir.path() + "/t",
         {"B/BB/bb.mp4", "A/AA/aa.mp4", "A/a.mp4", "B/b.mp4", "r.mp4", "A/AA/AAA/deep.txt"});
    QCOMPARE(Scan(f, "mp4", f.dir.path() + "/t"),
             (QStringList{"t/r.mp4", "t/A/a.mp4", "t/B/b.mp4", "t/A/AA/aa.mp4", "t/B/BB/bb.mp4"}));
    QCOMPARE(f.store().ReadSetting(Settings::Extension.key, ""), QStringLiteral("mp4"));
    QCOMPARE(f.store().ReadSetting(Settings::LastFolder.key, ""), f.dir.path() + "/t");
    QVERIFY(f.prompts.scriptDone());
    QCOMPARE(f.form->pointer().value(), MousePointer::Default);
  }

  void answers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("*") << "*"
                       << QStringList{"t/a.mp4", "t/b.MP4", "t/c.txt", "t/clip~.mp4", "t/README"};
    QTest::newRow("txt") << "txt" << QStringList{"t/c.txt"};
    QTest::newRow("MP4") << "MP4" << QStringList{"t/a.mp4", "t/b.MP4", "t/clip~.mp4"};
    QTest::newRow(".mp4") << ".mp4" << QStringList{};
  }
  void answers() {
    QFETCH(QString, answer);
    QFETCH(QStringList, rows);
    WindowFixture f;
    f.load();
    Tree(f.dir.path() + "/t",
         {"a.mp4", "b.MP4", "c.txt", "README", "~clip.mp4", "clip~.mp4", ".hidden.mp4"});
    Hide(f.dir.path() + "/t/.hidden.mp4");
    QCOMPARE(Scan(f, answer, f.dir.path() + "/t"), rows);
    QCOMPARE(f.store().ReadSetting(Settings::Extension.key, ""), answer);
  }

  void emptyAnswerSavesNothing() {
    WindowFixture f;
    f.load();
    f.preset(Settings::Extension.key, "avi");
    f.prompts.answerInput("");
    f.form->PushButton3->click();
    QCOMPARE(f.prompts.shown.size(), 1);  // no folder dialog
    QCOMPARE(f.prompts.shown[0].text,
             QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all "
                            "txt files, doc for all doc files, etc.)"));
    QCOMPARE(f.prompts.shown[0].extra, QStringLiteral("avi"));  // proposed
    QCOMPARE(f.store().ReadSetting(Settings::Extension.key, ""), QStringLiteral("avi"));
  }

  void cancelledFolderKeepsTheExtension() {
    WindowFixture f;
    f.load();
    f.preset(Settings::LastFolder.key, "/previous");
    f.prompts.answerInput("avi");
    f.prompts.answerFolder("");
    f.form->PushButton3->click();
    QCOMPARE(f.prompts.shown[0].extra, QStringLiteral("mp4"));  // the default proposal
    QCOMPARE(f.prompts.shown[1].text, QStringLiteral("Please select folder:"));
    QCOMPARE(f.prompts.shown[1].extra, QStringLiteral("/previous"));
    QCOMPARE(f.store().ReadSetting(Settings::Extension.key, ""), QStringLiteral("avi"));
    QCOMPARE(f.store().ReadSetting(Settings::LastFolder.key, ""), QStringLiteral("/previous"));
    QVERIFY(ListRows(*f.form->ListView1).isEmpty());
  }

  void unsafeFolderNamesAreNotWalked() {
    WindowFixture f;
    f.load();
    Tree(f.dir.path() + "/t", {"Live – 2020/dash.mp4", "Live - 2020/hyphen.mp4",
                               QString("odd") + QChar(0x85) + "/c1.mp4", "日本/cjk.mp4"});
    QCOMPARE(Scan(f, "mp4", f.dir.path() + "/t"), QStringList{"t/Live - 2020/hyphen.mp4"});
  }

  // A name that is not valid text decodes to its sibling's name: only the sibling is added,
  // once, and a folder of such a name is not walked.
  void namesThatAreNotText() {
#ifdef Q_OS_WIN
    QSKIP("makes names of bytes that are no UTF-8; Windows names are UTF-16 units");
#else
    WindowFixture f;
    f.load();
    const QString root = f.dir.path() + "/t";
    Tree(root, {"inv" + QString(QChar(0xFFFD)) + ".mp4"});
    const QByteArray raw = QFile::encodeName(root);
    // Qt cannot name these to remove them, so the fixture's removal would leave them behind.
    const auto removeRaw = qScopeGuard([&] {
      ::unlink((raw + "/inv\xfe.mp4").constData());
      ::unlink((raw + "/dir\xff/inside.mp4").constData());
      ::rmdir((raw + "/dir\xff").constData());
    });
    for (const QByteArray& made : {raw + "/inv\xfe.mp4", raw + "/dir\xff"}) {
      if (made.endsWith(".mp4")) {
        const int fd = ::open(made.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
      } else {
        QVERIFY(::mkdir(made.constData(), 0755) == 0);
        const int fd = ::open((made + "/inside.mp4").constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
      }
    }
    QCOMPARE(Scan(f, "mp4", root), QStringList{"t/inv" + QString(QChar(0xFFFD)) + ".mp4"});
#endif
  }

  // A file whose whole path is longer than the file interface takes cannot be opened by it.
  void pathsTooLongToOpen() {
    WindowFixture f;
    f.load();
    QString folder = f.dir.path() + "/t";
    while (folder.size() < Platform::PathLengthLimit() - 300) folder += "/" + QString(200, 'd');
    QVERIFY(QDir().mkpath(folder));
    WriteFile(folder + "/short.mp4");
    const QString cwd = QDir::currentPath();
    const QString tooLong = QString(250, 'n') + ".mp4";
    // Removed by its relative name as it was made: the fixture's removal cannot reach it.
    const auto removeTooLong = qScopeGuard([&] {
      if (QDir::setCurrent(folder)) QFile::remove(tooLong);
      QDir::setCurrent(cwd);
    });
    QVERIFY(QDir::setCurrent(folder));
    WriteFile(tooLong);  // by a relative name: the full path is too long
    QDir::setCurrent(cwd);
    const QStringList rows = Scan(f, "mp4", f.dir.path() + "/t");
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows[0].endsWith("/short.mp4"));
  }

  void linkLoopsEndAndEachFolderIsWalkedOnce() {
    WindowFixture f;
    f.load();
    const QString root = f.dir.path() + "/t";
    Tree(root, {"a.mp4", "sub/b.mp4"});
    if (const QString why = Link(root, root + "/sub/back to top"); !why.isEmpty())
      QSKIP(qPrintable(why));
    QVERIFY(Link(root + "/sub", root + "/sub again").isEmpty());
    QCOMPARE(Scan(f, "mp4", root), (QStringList{"t/a.mp4", "t/sub/b.mp4"}));
  }

  // A subfolder that cannot be listed leaves the scan with everything below it, silently,
  // and the rest of the tree is added. Permissions do not stop root, so when the tests run
  // as root the scan runs as the unprivileged user "nobody".
  void unlistableSubfolderIsLeftOut() {
#ifdef Q_OS_WIN
    QSKIP("takes Unix permission bits away from folders and runs the scan as another user");
#else
    const bool root = ::getuid() == 0;
    // As root the tree and the tool must be reachable by "nobody": /tmp always is.
    QTemporaryDir dir(root ? QStringLiteral("/tmp/clipvario-scan-XXXXXX") : QString());
    const QString tree = dir.path() + "/t";
    Tree(tree, {"r.mp4", "open/o.mp4", "locked/l.mp4", "locked/deeper/d.mp4", "nolist/n.mp4",
                "nosearch/s.mp4", "z/z.mp4"});
    QVERIFY(QFile::setPermissions(tree + "/locked", {}));
    QVERIFY(QFile::setPermissions(tree + "/nolist",
                                  QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    // Listed, but its files cannot be opened: none of them is added.
    QVERIFY(QFile::setPermissions(tree + "/nosearch",
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QProcess scan;
    if (root) {
      const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
      for (const QString& folder : {dir.path(), tree, tree + "/open", tree + "/z"})
        QVERIFY(QFile::setPermissions(folder, everyone));
      const QString tool = dir.path() + "/scan_tool";
      QVERIFY(QFile::copy(SCAN_TOOL, tool));
      QVERIFY(QFile::setPermissions(tool, everyone));
      scan.start("setpriv",
                 {"--reuid=65534", "--regid=65534", "--clear-groups", tool, tree, "*.mp4"});
    } else {
      scan.start(SCAN_TOOL, {tree, "*.mp4"});
    }
    QVERIFY(scan.waitForFinished(60000));
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QFile::setPermissions(tree + "/locked", owner);
    QFile::setPermissions(tree + "/nolist", owner);
    QFile::setPermissions(tree + "/nosearch", owner);
    QCOMPARE(scan.exitCode(), 0);
    const QStringList rows =
        QString::fromUtf8(scan.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(Relative(dir.path(), rows), (QStringList{"t/r.mp4", "t/open/o.mp4", "t/z/z.mp4"}));
    QVERIFY(!scan.readAllStandardError().contains("box: "));  // no error box
#endif
  }

  void busyWhileScanning() {
    WindowFixture f;
    f.load();
    Tree(f.dir.path() + "/t", {"a.mp4", "s/b.mp4"});
    QList<int> pointers;
    connect(f.form->ListView1->rowsModel(), &QAbstractItemModel::rowsInserted, this,
            [&] { pointers << f.form->pointer().value(); });
    Scan(f, "mp4", f.dir.path() + "/t");
    QCOMPARE(pointers, (QList<int>{11, 11}));
    QCOMPARE(f.form->pointer().value(), 0);
  }

  // Closing the window ends a running scan: nothing more is added.
  void closingTheWindowEndsTheScan() {
    WindowFixture f;
    f.load();
    Tree(f.dir.path() + "/t", {"a.mp4", "b.mp4", "s/c.mp4", "s/d.mp4"});
    connect(f.form->ListView1->rowsModel(), &QAbstractItemModel::rowsInserted, f.form.get(),
            [&] { f.form->close(); });
    Scan(f, "mp4", f.dir.path() + "/t");
    QCOMPARE(ListRows(*f.form->ListView1).size(), 1);
  }

  // Many files: every match is added, in level order and name order within a folder.
  void largeTree() {
    WindowFixture f;
    f.load();
    const QString root = f.dir.path() + "/big";
    QStringList expected;
    constexpr int kFolders = 5000;
    constexpr int kFilesPerFolder = 10;
    for (int d = 0; d < kFolders; ++d) {
      const QString folder = QStringLiteral("big/d%1").arg(d, 4, 10, QLatin1Char('0'));
      for (int i = 0; i < kFilesPerFolder; ++i) {
        const QString name = QStringLiteral("%1/f%2.mp4").arg(folder).arg(i);
        WriteFile(f.dir.path() + "/" + name, QByteArray());
        expected << name;
      }
      WriteFile(f.dir.path() + "/" + folder + "/skip.txt", QByteArray());
    }
    QCOMPARE(Scan(f, "mp4", root), expected);
  }
};

QTEST_MAIN(AddFolderTest)
#include "tst_addfolder.moc"
