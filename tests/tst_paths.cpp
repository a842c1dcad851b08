/*
 * Tests the path helpers for both PathStyle values, plus the Platform file checks,
 * WriteBytesToFile and ReplaceWithCopy. The data-driven tests write each case once in Windows form
 * and derive the POSIX form by turning "\" into "/", so every case yields a Windows row and a
 * POSIX row. The file tests work inside a QTemporaryDir, which is removed when the test ends.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "Fixtures.h"
#include "base/Paths.h"
#include "steps/FailureGuard.h"

// Registers PathStyle as a metatype so it can be a QTest data column.
Q_DECLARE_METATYPE(PathStyle)

namespace {

// The same case in both styles: written with "\" and turned into "/" for the POSIX style.
void AddBothStyles(const char* name, const QString& windowsPath, const QString& windowsResult,
                   const QString& posixResult) {
  // Only the input path is converted here. Callers pass posixResult already in POSIX form.
  const auto posix = [](QString text) { return text.replace(QLatin1Char('\\'), QLatin1Char('/')); };
  QTest::addRow("%s (Windows)", name) << PathStyle::Windows << windowsPath << windowsResult;
  QTest::addRow("%s (POSIX)", name) << PathStyle::Posix << posix(windowsPath) << posixResult;
}

QString Posix(QString text) {
  return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

}  // namespace

class PathsTest : public QObject {
  Q_OBJECT

 private slots:
  void collapse_data() {
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const auto both = [](const char* name, const char* path, const char* win, const char* posix) {
      AddBothStyles(name, QString::fromUtf8(path), QString::fromUtf8(win),
                    Posix(QString::fromUtf8(posix)));
    };
    // The cases show the rules. A leading run of separators ends as exactly two in Windows style
    // and one in POSIX style. Inside the path, each pair folds to one in a single left-to-right
    // pass, so 2 becomes 1, 3 becomes 2 (a pair plus a leftover) and 4 becomes 2.
    both("drive path, doubled before the name", R"(C:\Videos\\a.mp4)", R"(C:\Videos\a.mp4)",
         R"(C:\Videos\a.mp4)");
    both("network path with an inner pair", R"(\\server\share\\a.mp4)", R"(\\server\share\a.mp4)",
         R"(\server\share\a.mp4)");
    both("three leading", R"(\\\server\a)", R"(\\server\a)", R"(\server\a)");
    // A single leading separator is doubled in Windows style, so it reads as a network prefix.
    both("one leading", R"(\a\b)", R"(\\a\b)", R"(\a\b)");
    both("four inside become two", R"(C:\a\\\\b)", R"(C:\a\\b)", R"(C:\a\\b)");
    both("three inside become two", R"(C:\a\\\b)", R"(C:\a\\b)", R"(C:\a\\b)");
    both("only separators", R"(\\\\)", R"(\\)", R"(\)");
    both("empty", "", "", "");
    both("nothing to fold", R"(C:\a\b.mp4)", R"(C:\a\b.mp4)", R"(C:\a\b.mp4)");
    both("trailing pair", R"(C:\a\\)", R"(C:\a\)", R"(C:\a\)");
    both("root and name", R"(C:\\a.mp4)", R"(C:\a.mp4)", R"(C:\a.mp4)");
  }
  void collapse() {
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(CollapseBackslashes(path, style), expected);
  }

  void folderAndName_data() {
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    const auto both = [](const char* n, const char* path, const char* folder, const char* name) {
      const QString p = QString::fromUtf8(path), f = QString::fromUtf8(folder),
                    m = QString::fromUtf8(name);
      QTest::addRow("%s (Windows)", n) << PathStyle::Windows << p << f << m;
      QTest::addRow("%s (POSIX)", n) << PathStyle::Posix << Posix(p) << Posix(f) << m;
    };
    // The folder keeps its trailing separator. A bare name has an empty folder, and a path ending
    // in a separator has an empty name.
    both("full path", R"(C:\Videos\a.mp4)", R"(C:\Videos\)", "a.mp4");
    both("at the root", R"(C:\a.mp4)", R"(C:\)", "a.mp4");
    both("bare name", "a.mp4", "", "a.mp4");
    both("folder only", R"(C:\Videos\)", R"(C:\Videos\)", "");
    both("network path", R"(\\server\share\a b.mp4)", R"(\\server\share\)", "a b.mp4");
    both("empty", "", "", "");
  }
  void folderAndName() {
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(FolderOfPath(path, style), folder);
    QCOMPARE(FileNameOfPath(path, style), name);
  }

  void trailingSeparator_data() {
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    const auto both = [](const char* name, const char* folder, const char* expected) {
      AddBothStyles(name, QString::fromUtf8(folder), QString::fromUtf8(expected),
                    Posix(QString::fromUtf8(expected)));
    };
    both("a folder gets one", R"(C:\Videos)", R"(C:\Videos\)");
    both("one already there", R"(C:\Videos\)", R"(C:\Videos\)");
    both("a root keeps its own", R"(\)", R"(\)");
    both("a network share", R"(\\server\share)", R"(\\server\share\)");
    both("a name with blanks", R"(C:\my videos )", R"(C:\my videos \)");
    // An empty folder becomes a lone separator.
    both("empty", "", R"(\)");
    // Only the style's own separator counts, so a path already ending in the other one still gets
    // one added.
    QTest::newRow("the other style's separator (Windows)") << PathStyle::Windows << "C:/Videos/"
                                                           << R"(C:/Videos/\)";
    QTest::newRow("the other style's separator (POSIX)") << PathStyle::Posix << R"(/v/a\)"
                                                         << R"(/v/a\/)";
  }
  void trailingSeparator() {
    QFETCH(PathStyle, style);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(WithTrailingSeparator(folder, style), expected);
  }

  void existenceTests() {
    QTemporaryDir dir;
    // A name with an en dash and "ü" checks that non-ASCII names pass through.
    const QString file = WriteFile(dir.filePath(QStringLiteral("clip – ü.mp4")));
    const QString folder = dir.filePath(QStringLiteral("sub"));
    QDir().mkpath(folder);
    QVERIFY(Platform::FileExistsByDate(file));
    QVERIFY(Platform::IsExistingFile(file));
    QVERIFY(!Platform::FolderExists(file));
    QVERIFY(Platform::FolderExists(folder));
    // A trailing separator still counts as the folder.
    QVERIFY(Platform::FolderExists(folder + QLatin1Char('/')));
    QVERIFY(!Platform::IsExistingFile(folder));
    // Empty and missing paths give false rather than failing.
    QVERIFY(!Platform::FolderExists(QString()));
    QVERIFY(!Platform::FileExistsByDate(QString()));
    QVERIFY(!Platform::FileExistsByDate(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(!Platform::IsExistingFile(dir.filePath(QStringLiteral("missing"))));
  }

  void deleteFileQuietly() {
    QTemporaryDir dir;
    const QString file = WriteFile(dir.filePath(QStringLiteral("a.mp4")));
    const QString folder = dir.filePath(QStringLiteral("keep"));
    QDir().mkpath(folder);
    // Removes the file but leaves a folder. Missing and empty paths must not fail the test.
    Platform::DeleteFileQuietly(file);
    Platform::DeleteFileQuietly(folder);
    Platform::DeleteFileQuietly(dir.filePath(QStringLiteral("missing")));
    Platform::DeleteFileQuietly(QString());
    QVERIFY(!QFile::exists(file));
    QVERIFY(QFileInfo(folder).isDir());
  }

  void writeBytesReportsFailure() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    // The length 9 is given so the leading zero byte is kept: three control bytes plus "binary".
    const QByteArray bytes("\0\1\2binary", 9);
    QVERIFY(WriteBytesToFile(bytes, path).ok());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
    const Outcome<> missingFolder =
        WriteBytesToFile(bytes, dir.filePath(QStringLiteral("no/such/f")));
    QVERIFY(!missingFolder.ok());
    // A folder that does not exist is reported with the code PermissionDenied and a non-empty
    // reason.
    QCOMPARE(missingFolder.code(), ErrorCode::PermissionDenied);
    QVERIFY(!missingFolder.reason().isEmpty());
  }

  void copyOntoItselfKeepsTheBytes() {
    QTemporaryDir dir;
    // Native separators make both arguments the very same text, so the copy goes onto its own
    // source.
    const QString file =
        QDir::toNativeSeparators(WriteFile(dir.filePath(QStringLiteral("same.mp4")), "precious"));
    QVERIFY(Platform::ReplaceWithCopy(file, file).ok());
    QFile same(file);
    QVERIFY(same.open(QIODevice::ReadOnly));
    QCOMPARE(same.readAll(), QByteArray("precious"));
  }
};

// No window is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(PathsTest)
#include "tst_paths.moc"
