// The platform unit's promises, which each system's implementation must keep: the copy that
// replaces a file, file identity, folder listing, attributes, the private work folder and
// the way a child process receives its command line.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "base/Platform.h"
#include "convert/EncoderCommand.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

QString Native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

QString WriteFile(const QString& path, const QByteArray& bytes = "x") {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
  return path;
}

QStringList PartialCopies(const QString& folder) {
  return QDir(folder).entryList({Platform::kPartialPattern}, QDir::Files | QDir::Hidden);
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives a file the platform's hidden or read-only mark.
void Mark(const QString& path, int attribute) {
#ifdef Q_OS_WIN
  const QString native = Native(path);  // alive while its text is used
  const auto wide = reinterpret_cast<const wchar_t*>(native.utf16());
  ::SetFileAttributesW(wide, ::GetFileAttributesW(wide) | DWORD(attribute));
#else
  if (attribute == Platform::Attribute::ReadOnly)
    QFile::setPermissions(path, QFile::permissions(path) & ~(QFile::WriteOwner | QFile::WriteUser));
#endif
}

// The argument echo tool built beside the tests.
QString EchoTool() {
  return Native(QCoreApplication::applicationDirPath() + QStringLiteral("/clipvario_echo_args") +
                QLatin1String(Platform::kExecutableSuffix));
}

}  // namespace

class PlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void replaceWithCopy_data() {
    QTest::addColumn<bool>("sourceThere");
    QTest::addColumn<bool>("destinationThere");
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("reasonStart");
    QTest::addColumn<QByteArray>("destinationAfter");
    QTest::newRow("a new file") << true << false << true << false << "" << QByteArray("new");
    QTest::newRow("replaces a file") << true << true << true << false << "" << QByteArray("new");
    QTest::newRow("stopped, nothing replaced")
        << true << true << true << true << "stopped" << QByteArray("old");
    QTest::newRow("stopped, nothing made")
        << true << false << true << true << "stopped" << QByteArray("<missing>");
    QTest::newRow("source missing")
        << false << true << true << false << "it cannot be read: " << QByteArray("old");
    QTest::newRow("no such folder")
        << true << false << false << false << "no file can be made in its folder"
        << QByteArray("<missing>");
  }
  void replaceWithCopy() {
    QFETCH(bool, sourceThere);
    QFETCH(bool, destinationThere);
    QFETCH(bool, folderThere);
    QFETCH(bool, stop);
    QFETCH(QString, reasonStart);
    QFETCH(QByteArray, destinationAfter);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    if (folderThere) QVERIFY(QDir().mkpath(folder));
    const QString source = Native(dir.filePath(QStringLiteral("source.mp4")));
    const QString destination = Native(folder + QStringLiteral("/result.mp4"));
    if (sourceThere) WriteFile(source, "new");
    if (destinationThere) WriteFile(destination, "old");

    Platform::FileIdentity copied;
    const Outcome<> copy = Platform::ReplaceWithCopy(
        source, destination, [stop] { return !stop; }, &copied);
    const QString reason = copy.reason();
    QCOMPARE(copy.ok(), reasonStart.isEmpty());

    QVERIFY2(reasonStart.isEmpty() ? reason.isEmpty() : reason.startsWith(reasonStart),
             qPrintable(reason));
    QCOMPARE(Read(destination), destinationAfter);
    if (folderThere) QCOMPARE(PartialCopies(folder), QStringList());
    if (reason.isEmpty()) {
      QVERIFY(copied.sameFile(*Platform::IdentityOf(source)));
      QCOMPARE(copied.size, 3);
    }
  }

  // A copy of several pieces (8 MiB each, the last one short) puts every byte in its place,
  // asking to go on between the pieces.
  void copyOfManyPiecesKeepsEveryByte() {
    QTemporaryDir dir;
    QByteArray bytes((qsizetype(20) << 20) + 12345, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((quint64(i) * 2654435761u) >> 13);
    const QString source = Native(WriteFile(dir.filePath(QStringLiteral("a.mp4")), bytes));
    const QString destination = Native(dir.filePath(QStringLiteral("b.mp4")));
    int asked = 0;
    QVERIFY(Platform::ReplaceWithCopy(source, destination, [&] { return ++asked > 0; }).ok());
    QVERIFY(Read(destination) == bytes);  // not QCOMPARE: 20 MiB would be printed on failure
    QVERIFY2(asked >= 3, qPrintable(QString::number(asked)));
  }

  // A destination another program writes to while the copy is made stays as it left it, and
  // the copy goes; one left alone is replaced.
  void replaceOnlyWhatIsUnchanged_data() {
    QTest::addColumn<bool>("writtenMeanwhile");
    QTest::newRow("left alone") << false;
    QTest::newRow("written to during the copy") << true;
  }
  void replaceOnlyWhatIsUnchanged() {
    QFETCH(bool, writtenMeanwhile);
    QTemporaryDir dir;
    const QString result = Native(WriteFile(dir.filePath(QStringLiteral("result.mp4")), "new"));
    const QString source = Native(WriteFile(dir.filePath(QStringLiteral("a.mp4")), "old"));
    const Platform::FileIdentity before = *Platform::IdentityOf(source);
    const auto edit = [&] {
      if (writtenMeanwhile && Read(source) == "old") {
        QFile file(source);
        if (file.open(QIODevice::Append)) file.write(" and an edit");
      }
      return true;
    };
    const Outcome<> copy = Platform::ReplaceWithCopy(result, source, edit, nullptr, {}, &before);
    QCOMPARE(copy.ok(), !writtenMeanwhile);
    QCOMPARE(copy.code(), writtenMeanwhile ? Platform::kDestinationChanged : 0);
    QCOMPARE(Read(source), writtenMeanwhile ? QByteArray("old and an edit") : QByteArray("new"));
    QCOMPARE(PartialCopies(dir.path()), QStringList());
  }

  // What the user made of the replaced file stays: its mode bits, or its attributes.
  void replacedFileKeepsWhatItWas() {
    QTemporaryDir dir;
    const QString source = Native(WriteFile(dir.filePath(QStringLiteral("a.mp4")), "new"));
    const QString destination = Native(WriteFile(dir.filePath(QStringLiteral("b.mp4")), "old"));
#ifdef Q_OS_WIN
    Mark(destination, Platform::Attribute::Hidden);
#else
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
#endif
    const int before = Platform::AttributesOf(destination);
    const auto permissions = QFile::permissions(destination);
    QVERIFY(Platform::ReplaceWithCopy(source, destination).ok());
    QCOMPARE(Read(destination), QByteArray("new"));
    QCOMPARE(Platform::AttributesOf(destination), before);
    QCOMPARE(QFile::permissions(destination), permissions);
  }

  void identity() {
    QTemporaryDir dir;
    const QString a = Native(WriteFile(dir.filePath(QStringLiteral("a")), "one"));
    const QString b = Native(WriteFile(dir.filePath(QStringLiteral("b")), "one"));
    const auto first = Platform::IdentityOf(a);
    QVERIFY(first);
    QCOMPARE(Platform::IdentityOf(a), first);
    QVERIFY(!first->sameFile(*Platform::IdentityOf(b)));
    WriteFile(a, "longer");
    const auto changed = Platform::IdentityOf(a);
    QVERIFY(changed->sameFile(*first));
    QCOMPARE(changed->size, 6);
    QVERIFY(*changed != *first);
    QVERIFY(!Platform::IdentityOf(Native(dir.filePath(QStringLiteral("none")))));
  }

  void listFolder() {
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("b.mp4")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const auto listing = Platform::ListFolder(Native(dir.path()));
    QVERIFY(listing.ok());
    const QList<Platform::FolderEntry>& entries = listing->entries;
    const Platform::FolderEntry& self = listing->self;
    QCOMPARE(entries.size(), 2);
    for (const Platform::FolderEntry& entry : entries) {
      QCOMPARE(entry.file, entry.name == QLatin1String("b.mp4"));
      QCOMPARE(entry.folder, entry.name == QLatin1String("sub"));
    }
    const auto own = Platform::IdentityOf(Native(dir.path()));
    QCOMPARE(self.device, own->device);
    QCOMPARE(self.inode, own->inode);
    const auto sub =
        std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.folder; });
    QCOMPARE(sub->inode, Platform::IdentityOf(Native(dir.filePath(QStringLiteral("sub"))))->inode);

    const auto gone = Platform::ListFolder(Native(dir.filePath(QStringLiteral("gone"))));
    QCOMPARE(gone.code(), ErrorCode::PathNotFound);
    QVERIFY(gone.reason().contains(QLatin1String("gone")));
  }

  void attributes() {
    QTemporaryDir dir;
    using namespace Platform::Attribute;
#ifdef Q_OS_WIN
    const QString hidden = Native(WriteFile(dir.filePath(QStringLiteral("h.mp4"))));
    Mark(hidden, Hidden);
#else
    const QString hidden = WriteFile(dir.filePath(QStringLiteral(".h.mp4")));
#endif
    QCOMPARE(Platform::AttributesOf(hidden) & (Hidden | Directory | ReadOnly), Hidden);
    const QString locked = Native(WriteFile(dir.filePath(QStringLiteral("r.mp4"))));
    QVERIFY(!Platform::IsReadOnlyFile(locked));
    Mark(locked, ReadOnly);
    QVERIFY(Platform::IsReadOnlyFile(locked));
    QCOMPARE(Platform::AttributesOf(locked) & (ReadOnly | Directory), ReadOnly);
    QCOMPARE(Platform::AttributesOf(Native(dir.path())) & Directory, Directory);
    QCOMPARE(Platform::AttributesOf(Native(dir.filePath(QStringLiteral("none")))), -1);
    QVERIFY(Platform::IsExistingFile(locked));
    QVERIFY(!Platform::IsExistingFile(Native(dir.path())));
    QVERIFY(Platform::FolderExists(Native(dir.path() + QLatin1Char('/'))));
  }

  // Once open, the folder's name cannot be turned to another folder under the holder.
  void privateFolderStaysTheOneOpened() {
    QTemporaryDir temp;
    Platform::PrivateFolder folder;
    QVERIFY(folder.open(Native(temp.path()), QStringLiteral("clipvario-test")).ok());
    QCOMPARE(folder.displayName(), Native(temp.path() + QStringLiteral("/clipvario-test")));
    const QString inside = folder.path() + QDir::separator() + QStringLiteral("file");
    WriteFile(inside, "ours");
    // Somebody moves it away and puts another folder under its name, if the system lets them.
    const bool moved = QDir().rename(folder.displayName(), temp.filePath(QStringLiteral("moved")));
    if (moved) QVERIFY(QDir().mkdir(folder.displayName()));
    QCOMPARE(Read(inside), QByteArray("ours"));
#ifdef Q_OS_WIN
    QVERIFY2(!moved, "an open private folder cannot be renamed on Windows");
#endif
    folder.removeIfEmpty();  // not empty: stays
    QVERIFY(QFile::exists(moved ? temp.filePath(QStringLiteral("moved/file")) : inside));
  }

  // The batch writes its files inside under other names and renames them into place.
  void filesInsideThePrivateFolderCanBeRenamed() {
    QTemporaryDir temp;
    Platform::PrivateFolder folder;
    QVERIFY(folder.open(Native(temp.path()), QStringLiteral("clipvario-test")).ok());
    const QString partial = WriteFile(folder.path() + QDir::separator() + QStringLiteral(".new"));
    const QString placed = folder.path() + QDir::separator() + QStringLiteral("placed");
    QVERIFY(Platform::PlaceExecutable(partial, placed).ok());
    WriteFile(partial, "again");
    QVERIFY(Platform::PlaceExecutable(partial, placed).ok());  // over an existing one
    QCOMPARE(Read(placed), QByteArray("again"));
  }

  void privateFolderRemovedWhenEmpty() {
    QTemporaryDir temp;
    {
      Platform::PrivateFolder folder;
      QVERIFY(folder.open(Native(temp.path()), QStringLiteral("clipvario-test")).ok());
      folder.removeIfEmpty();
    }
    QVERIFY(!QFileInfo::exists(temp.filePath(QStringLiteral("clipvario-test"))));
  }

  // Each argument of a command reaches the program whole.
  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList{"-i", "a.mp4"};
    QTest::newRow("blanks in a path") << QStringList{"-i", Native("C:/My Videos/clip one.mp4")};
    QTest::newRow("a filter graph")
        << QStringList{"-filter_complex",
                       "[0:v]setpts=0.5*PTS,fps=source_fps:round=up[v];[0:a]atempo=2.0[a]",
                       "-map",
                       "[v]",
                       "-map_chapters",
                       "-1"};
    QTest::newRow("a quote in a name") << QStringList{"-i", "say \"cheese\".mp4"};
    QTest::newRow("a folder ending in its separator, with a blank")
        << QStringList{"-i", Native("C:/My Videos/"), "next"};
    QTest::newRow("an empty argument") << QStringList{"-i", "", "next"};
  }
  void commandLine() {
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    // The program itself in a folder with a blank in its name, as the work folder may be.
    const QString folder = dir.filePath(QStringLiteral("with blank"));
    QVERIFY(QDir().mkpath(folder));
    const QString program =
        Native(folder + QStringLiteral("/echo") + QLatin1String(Platform::kExecutableSuffix));
    QVERIFY(QFile::copy(EchoTool(), program));
    const QString out = Native(dir.filePath(QStringLiteral("args.txt")));
    QFile::remove(out);
    QProcess process;
    Platform::SetCommand(process, QStringList{program, out} + arguments);
    Platform::TieToParent(process);
    process.start();
    QVERIFY2(process.waitForFinished(-1), qPrintable(process.errorString()));
    QCOMPARE(process.exitCode(), 7);
    QByteArray expected;
    for (const QString& argument : arguments) expected += argument.toUtf8() + '\n';
    QCOMPARE(Read(out), expected);
  }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
