#include <QDir>
#include <QPushButton>
#include <QtTest>

#include "Fixtures.h"
#include "filelist/AddFiles.h"
#include "filelist/FileList.h"
#include "steps/Prompts.h"

class AddFilesTest : public QObject {
  Q_OBJECT

 private slots:
  // The dialog answers in the system's own style.
  void dialogAnswers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("rows");
    const QChar nul(0);
    const auto paths = [](const QStringList& list) {
      QStringList native;
      for (const QString& path : list) native << SystemPath(path);
      return native;
    };
    QTest::newRow("cancel") << QString() << QStringList{};
    QTest::newRow("one file") << SystemPath("/videos/a b.mp4") << paths({"/videos/a b.mp4"});
    QTest::newRow("three files")
        << QStringList{SystemPath("/videos"), "b.mp4", "a.mp4", "c.txt"}.join(nul)
        << paths({"/videos/b.mp4", "/videos/a.mp4", "/videos/c.txt"});
    QTest::newRow("files at the root")
        << QStringList{SystemPath("/"), "a.mp4", "b.mp4"}.join(nul) << paths({"/a.mp4", "/b.mp4"});
    QTest::newRow("folder with a trailing separator")
        << QStringList{SystemPath("/videos/"), "a.mp4", "b.mp4"}.join(nul)
        << paths({"/videos/a.mp4", "/videos/b.mp4"});
    QTest::newRow("full paths from two folders")
        << paths({"/videos/a.mp4", "/clips/b.mp4"}).join(nul)
        << paths({"/videos/a.mp4", "/clips/b.mp4"});
  }
  // Each row names exactly the file that was picked, wherever the picked files lie.
  void pickedFilesBecomeTheirRows_data() {
    QTest::addColumn<QStringList>("picked");  // below the fixture's folder
    QTest::newRow("one file") << QStringList{"first/a.mp4"};
    QTest::newRow("one folder") << QStringList{"first/b.mp4", "first/a.mp4", "first/c d.mp4"};
    QTest::newRow("two folders") << QStringList{"first/a.mp4", "other/b.mp4"};
    QTest::newRow("a folder and its subfolder") << QStringList{"first/a.mp4", "first/sub/b.mp4"};
    QTest::newRow("one name in two folders") << QStringList{"first/a.mp4", "other/a.mp4"};
    QTest::newRow("folders taking turns")
        << QStringList{"first/a.mp4", "other/b.mp4", "first/c.mp4"};
  }
  void pickedFilesBecomeTheirRows() {
    QFETCH(QStringList, picked);
    WindowFixture f;
    QStringList paths;
    for (const QString& name : picked) paths << WriteFile(f.dir.filePath(name));
    f.load();
    f.prompts.answerFiles(FileDialogAnswer(paths));
    f.form->PushButton1->click();
    QStringList rows;  // as the dialog names them
    for (const QString& path : paths) rows << QDir::toNativeSeparators(path);
    QCOMPARE(ListRows(*f.form->ListView1), rows);
    QVERIFY(f.prompts.scriptDone());
    QVERIFY(f.prompts.errors().isEmpty());
  }

  // The dialog opens in the folder the user last picked from, after a restart too; where
  // that folder is gone, or nothing was picked yet, it opens where the system's dialog does.
  void dialogOpensWhereTheUserLastPicked() {
    WindowFixture f;
    const QString a = WriteFile(f.dir.filePath("clips/a.mp4"));
    f.load();
    f.prompts.answerFiles(a);
    f.prompts.answerFiles(QString());  // cancelled: the folder stays
    f.form->PushButton1->click();
    f.form->PushButton1->click();
    const QString clips = QDir::toNativeSeparators(f.dir.filePath("clips"));
    QCOMPARE(f.prompts.shown[0].extra, QString());
    QCOMPARE(f.prompts.shown[1].extra, clips);
    f.form.reset();
    f.load();
    f.prompts.answerFiles(QString());
    f.form->PushButton1->click();
    QCOMPARE(f.prompts.shown.last().extra, clips);
    QCOMPARE(f.store().ReadSetting("AddFilesFolder", QString()), clips);
  }

  void pickingAListedFileAddsItAgain() {
    WindowFixture f;
    f.load();
    f.prompts.answerFiles("/a.mp4");
    f.prompts.answerFiles("/a.mp4");
    f.form->pointer().set(MousePointer::Hourglass);  // works while busy too
    f.form->PushButton1->click();
    f.form->PushButton1->click();
    QCOMPARE(ListRows(*f.form->ListView1), (QStringList{"/a.mp4", "/a.mp4"}));
  }

  // The real dialog's list of picked paths becomes the answer's shape.
  void answerShape() {
    const QString a = SystemPath("/v/a.mp4"), b = SystemPath("/v/b c.mp4");
    QCOMPARE(FileDialogAnswer({}), QString());
    QCOMPARE(FileDialogAnswer({a}), a);
    const QString many = FileDialogAnswer({a, b});
    QCOMPARE(many.split(QChar(0)), (QStringList{SystemPath("/v"), "a.mp4", "b c.mp4"}));
    QCOMPARE(PathsFromFileDialog(many), (QStringList{a, b}));
    const QString elsewhere = SystemPath("/w/b.mp4");
    const QString apart = FileDialogAnswer({a, elsewhere});
    QCOMPARE(apart.split(QChar(0)), (QStringList{a, elsewhere}));
    // No answer buffer to outgrow: a long selection simply works.
    QStringList picked;
    for (int i = 0; i < 2000; ++i)
      picked << SystemPath(QStringLiteral("/videos/holiday clip %1.mp4").arg(i));
    QCOMPARE(PathsFromFileDialog(FileDialogAnswer(picked)), picked);
  }
};

QTEST_MAIN(AddFilesTest)
#include "tst_addfiles.moc"
