#include <QPushButton>
#include <QtTest>

#include "Fixtures.h"
#include "filelist/AddFiles.h"
#include "filelist/FileList.h"
#include "ui/Prompts.h"

class AddFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogAnswers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("rows");
    const QChar nul(0);
    QTest::newRow("cancel") << QString() << QStringList{};
    QTest::newRow("one file") << "/videos/a b.mp4" << QStringList{"/videos/a b.mp4"};
    QTest::newRow("three files") << QStringList{"/videos", "b.mp4", "a.mp4", "c.txt"}.join(nul)
                                 << QStringList{"/videos/b.mp4", "/videos/a.mp4", "/videos/c.txt"};
    QTest::newRow("files at the root")
        << QStringList{"/", "a.mp4", "b.mp4"}.join(nul) << QStringList{"/a.mp4", "/b.mp4"};
    QTest::newRow("folder with a trailing separator")
        << QStringList{"/videos/", "a.mp4", "b.mp4"}.join(nul)
        << QStringList{"/videos/a.mp4", "/videos/b.mp4"};
  }
  void dialogAnswers() {
    QFETCH(QString, answer);
    QFETCH(QStringList, rows);
    WindowFixture f;
    f.load();
    AddListRow(*f.form->ListView1, "/already.mp4");
    f.prompts.answerFiles(answer);
    f.form->PushButton1->click();
    QCOMPARE(ListRows(*f.form->ListView1), QStringList{"/already.mp4"} + rows);
    QCOMPARE(f.prompts.shown.size(), 1);  // the dialog, nothing else
    QCOMPARE(f.prompts.shown[0].text,
             QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
    QCOMPARE(f.prompts.shown[0].extra, QStringLiteral("MP4 Files (*.mp4)"));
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
    QCOMPARE(FileDialogAnswer({}), QString());
    QCOMPARE(FileDialogAnswer({"/v/a.mp4"}), QStringLiteral("/v/a.mp4"));
    const QString many = FileDialogAnswer({"/v/a.mp4", "/v/b c.mp4"});
    QCOMPARE(many.split(QChar(0)), (QStringList{"/v", "a.mp4", "b c.mp4"}));
    QCOMPARE(PathsFromFileDialog(many), (QStringList{"/v/a.mp4", "/v/b c.mp4"}));
    // No answer buffer to outgrow: a long selection simply works.
    QStringList picked;
    for (int i = 0; i < 2000; ++i) picked << QStringLiteral("/videos/holiday clip %1.mp4").arg(i);
    QCOMPARE(PathsFromFileDialog(FileDialogAnswer(picked)), picked);
  }
};

QTEST_MAIN(AddFilesTest)
#include "tst_addfiles.moc"
