#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QScopeGuard>
#include <QUrl>
#include <QtTest>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

#include "Fixtures.h"
#include "filelist/Arguments.h"
#include "filelist/FileList.h"

class DragDropTest : public QObject {
  Q_OBJECT

 private slots:
  void drops_data() {
    QTest::addColumn<QStringList>("dropped");  // relative to the fixture's folder
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("three files, unfiltered, as they are")
        << QStringList{"A/a1.mp4", "~temp.mp4", "notes.txt"}
        << QStringList{"A/a1.mp4", "~temp.mp4", "notes.txt"};
    QTest::newRow("a missing file is added as it is")
        << QStringList{"gone.mp4"} << QStringList{"gone.mp4"};
    QTest::newRow("a folder: every file, level by level")
        << QStringList{"A"} << QStringList{"A/a1.mp4", "A/a2.txt", "A/sub/s.mp4"};
    QTest::newRow("two sibling folders, each tree once")
        << QStringList{"A", "B"} << QStringList{"A/a1.mp4", "A/a2.txt", "A/sub/s.mp4", "B/b.mp4"};
    QTest::newRow("a folder and one inside it: once per dropped folder")
        << QStringList{"A", "A/sub"}
        << QStringList{"A/a1.mp4", "A/a2.txt", "A/sub/s.mp4", "A/sub/s.mp4"};
    QTest::newRow("a file already listed is added again")
        << QStringList{"B/b.mp4", "B/b.mp4"} << QStringList{"B/b.mp4", "B/b.mp4"};
  }
  void drops() {
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, rows);
    WindowFixture f;
    Form1& w = f.load();
    const QString root = f.dir.path();
    for (const QString& file : QStringList{"A/a1.mp4", "A/a2.txt", "A/~lock.mp4", "A/.hidden.mp4",
                                           "A/sub/s.mp4", "B/b.mp4", "~temp.mp4", "notes.txt"})
      WriteFile(root + "/" + file);
    QStringList paths;
    for (const QString& item : dropped) paths << root + "/" + item;
    QVERIFY(DropFiles(w, paths));
    QCOMPARE(Relative(root, ListRows(*w.ListView1)), rows);
    QVERIFY(f.prompts.shown.isEmpty());
  }

  void textIsRefused() {
    WindowFixture f;
    Form1& w = f.load();
    QMimeData text;
    text.setText("/etc/passwd");
    QVERIFY(!DragAndDrop(w, text));
    QVERIFY(ListRows(*w.ListView1).isEmpty());
  }

  // A name that is not valid text: the file cannot be named, and its decoded name belongs to
  // a sibling. Dropped alone it is refused; dropped in a folder the walk passes over it.
  void namesThatAreNotText() {
#ifdef Q_OS_WIN
    QSKIP("makes a name of bytes that are no UTF-8; Windows names are UTF-16 units");
#else
    WindowFixture f;
    Form1& w = f.load();
    const QByteArray folder = QFile::encodeName(f.dir.filePath("odd"));
    QDir().mkpath(QFile::decodeName(folder));
    const QByteArray invalid = folder + "/inv\xfe.mp4";
    // Qt cannot name it to remove it, so the fixture's removal would leave it behind.
    const auto removeInvalid = qScopeGuard([&] { ::unlink(invalid.constData()); });
    const QString sibling = QFile::decodeName(folder) + "/inv" + QChar(0xFFFD) + ".mp4";
    WriteFile(sibling, "sibling");
    {
      const int fd = ::open(invalid.constData(), O_CREAT | O_WRONLY, 0644);
      QVERIFY(fd >= 0);
      ::close(fd);
    }
    QMimeData alone;
    alone.setUrls({QUrl("file://" + QString::fromLatin1(invalid.toPercentEncoding("/")))});
    DragAndDrop(w, alone);
    QVERIFY(ListRows(*w.ListView1).isEmpty());
    QVERIFY(DropFiles(w, {QFile::decodeName(folder)}));
    QCOMPARE(ListRows(*w.ListView1), QStringList{sibling});
    // The sibling's own name is valid text with U+FFFD in it: dropped alone, it is added.
    QVERIFY(DropFiles(w, {sibling}));
    QCOMPARE(ListRows(*w.ListView1), (QStringList{sibling, sibling}));
#endif
  }

  // The files and folders the program is started with, as "Open with" passes them.
  void arguments_data() {
    QTest::addColumn<QStringList>("arguments");  // "ROOT" stands for the working folder
    QTest::addColumn<QStringList>("paths");
    // Taken as written: a link on the way decides where ".." leads.
    QTest::newRow("relative and absolute paths")
        << QStringList{"a.mp4", "ROOT/dir/b.mp4", "dir/../c.mp4"}
        << QStringList{"ROOT/a.mp4", "ROOT/dir/b.mp4", "ROOT/dir/../c.mp4"};
    QTest::newRow("file URLs, escaped")
        << QStringList{"file://ROOT/my%20clip.mp4", "file://ROOT/caf%C3%A9.mp4"}
        << QStringList{"ROOT/my clip.mp4", "ROOT/café.mp4"};
    QTest::newRow("other URLs and empty words are left out")
        << QStringList{"https://example.com/a.mp4", "", "smb://host/share/b.mp4", "d.mp4"}
        << QStringList{"ROOT/d.mp4"};
    QTest::newRow("a name that is not text is left out")
        << QStringList{"file://ROOT/inv%FE.mp4"} << QStringList{};
  }
  void arguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    QTemporaryDir root;
    // A URL's path starts with the root: the working folder in the form a URL holds it.
    const QString urlRoot = QUrl::fromLocalFile(root.path()).path(QUrl::FullyEncoded);
    for (QString& argument : arguments)
      argument.replace("file://ROOT", "file://" + urlRoot).replace("ROOT", root.path());
    for (QString& path : paths) path = QDir::toNativeSeparators(path.replace("ROOT", root.path()));
    QCOMPARE(PathsFromArguments(arguments, root.path()), paths);
  }

  // What the program is started with is listed as a drop lists it: a folder walked.
  void openWithListsAsADrop() {
    WindowFixture f;
    Form1& w = f.load();
    const QString root = f.dir.path();
    WriteFile(root + "/A/a1.mp4");
    WriteFile(root + "/A/sub/s.mp4");
    WriteFile(root + "/b c.mp4");
    w.ListView1_Drop(
        PathsFromArguments({"A", QUrl::fromLocalFile(root + "/b c.mp4").toString()}, root));
    QCOMPARE(Relative(root, ListRows(*w.ListView1)),
             (QStringList{"A/a1.mp4", "A/sub/s.mp4", "b c.mp4"}));
  }

  void dropsWorkWhileBusy() {
    WindowFixture f;
    Form1& w = f.load();
    w.pointer().set(MousePointer::Hourglass);
    QVERIFY(DropFiles(w, {"/while/converting.mp4"}));
    // A dropped file is named in the system's own style.
    QCOMPARE(ListRows(*w.ListView1),
             QStringList{QDir::toNativeSeparators(QStringLiteral("/while/converting.mp4"))});
    QCOMPARE(w.pointer().value(), MousePointer::Hourglass);  // the drop leaves it alone
  }
};

QTEST_MAIN(DragDropTest)
#include "tst_dragdrop.moc"
