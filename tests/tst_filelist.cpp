/*
 * Checks the window's file list through a WindowFixture: each test loads a fresh Form1, fills
 * ListView1 with AddListRow, acts by key, mouse or button, and reads the rows back with ListRows.
 * The window counts as busy while its pointer is set to Hourglass, so tests set that before acting
 * to check that removing is refused while adding still works. The fixture's prompts record every
 * dialog shown and hand out scripted answers, so an empty prompts.shown means the action asked
 * nothing. DoneMessage builds the closing text from (name, reason) pairs.
 */
#include <QDir>
#include <QPushButton>
#include <QtTest>

#include "Fixtures.h"
#include "convert/Batch.h"
#include "convert/ClosingReport.h"
#include "filelist/FileList.h"

class FileListTest : public QObject {
  Q_OBJECT

  static void Fill(Form1& w, const QStringList& rows) {
    for (const QString& row : rows) AddListRow(*w.ListView1, row);
  }
  // Makes the given row current through the view's rows model, the same model the tests index for
  // positions.
  static void Select(Form1& w, int row) {
    w.ListView1->setCurrentIndex(w.ListView1->rowsModel()->index(row, 0));
  }

 private slots:
  // Names that hold line breaks, tabs or direction controls show them as visible marks, so
  // they neither break the row nor show reversed, in the list and in the closing message; the
  // row itself keeps the real name.
  void controlCharactersShowAsMarks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    // Each row pairs the stored name with its expected display, where a control character becomes
    // "<U+" plus four upper-case hex digits plus ">". For example "\n" shows as "<U+000A>".
    QTest::newRow("right-to-left override")
        << QString("/v/clip\u202Egnp.mp4") << QString("/v/clip<U+202E>gnp.mp4");
    QTest::newRow("line break") << QString("/v/a\nb.mp4") << QString("/v/a<U+000A>b.mp4");
    QTest::newRow("tab and carriage return")
        << QString("/v/a\tb\r.mp4") << QString("/v/a<U+0009>b<U+000D>.mp4");
    QTest::newRow("isolate and mark")
        << QString("/v/\u2067x\u200F.mp4") << QString("/v/<U+2067>x<U+200F>.mp4");
    QTest::newRow("letters of any script stay")
        << QString("/v/Ελληνικά 中文 עברית.mp4") << QString("/v/Ελληνικά 中文 עברית.mp4");
  }
  void controlCharactersShowAsMarks() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    WindowFixture f;
    Form1& w = f.load();
    Fill(w, {name});
    // The display text is read from the view's model while ListRows gives the stored names, so the
    // two checks below can differ for the same row.
    const QModelIndex row = w.ListView1->model()->index(0, 0);
    QCOMPARE(row.data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(ListRows(*w.ListView1), QStringList{name});
    // The closing message uses "\r\n" line ends and puts the reason after the shown name and ": ",
    // so the marks protect this text too.
    QCOMPARE(DoneMessage({{name, QStringLiteral("why")}}),
             "Done.\r\n\r\n1 file could not be converted:\r\n" + shown + ": why");
  }

  void rowsKeepOrderAndDuplicates() {
    WindowFixture f;
    Form1& w = f.load();
    Fill(w, {"/b.mp4", "/a.mp4", "/b.mp4"});
    QCOMPARE(ListRows(*w.ListView1), (QStringList{"/b.mp4", "/a.mp4", "/b.mp4"}));
  }

  void deleteKey_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");  // -1: none
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("after");
    const QStringList three{"/1.mp4", "/2.mp4", "/3.mp4"};
    // Only Delete with a selected row and an idle window removes anything. Backspace, a letter, no
    // selection or a busy window all leave the rows as they were.
    QTest::newRow("empty list") << QStringList{} << -1 << false << int(Qt::Key_Delete)
                                << QStringList{};
    QTest::newRow("none selected") << three << -1 << false << int(Qt::Key_Delete) << three;
    QTest::newRow("middle selected")
        << three << 1 << false << int(Qt::Key_Delete) << QStringList{"/1.mp4", "/3.mp4"};
    QTest::newRow("busy") << three << 1 << true << int(Qt::Key_Delete) << three;
    QTest::newRow("backspace") << three << 1 << false << int(Qt::Key_Backspace) << three;
    QTest::newRow("letter d") << three << 1 << false << int(Qt::Key_D) << three;
  }
  void deleteKey() {
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    QFETCH(bool, busy);
    QFETCH(int, key);
    QFETCH(QStringList, after);
    WindowFixture f;
    Form1& w = f.load();
    Fill(w, rows);
    if (selected >= 0) Select(w, selected);
    // Busy is the Hourglass pointer, set after filling so the rows are already there.
    if (busy) w.pointer().set(MousePointer::Hourglass);
    // The key goes straight to the view, so the window need not be shown or focused.
    QTest::keyClick(w.ListView1, Qt::Key(key));
    QCOMPARE(ListRows(*w.ListView1), after);
    // Removal never asks for confirmation, and a refused removal shows no message either.
    QVERIFY(f.prompts.shown.isEmpty());
  }

  // The list by keyboard alone: Tab into it selects the row it shows as current, the arrows
  // start from the first row, and Delete removes one selected row after another.
  void keyboardWalksTheList_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<Qt::FocusReason>("into");  // how the list gets the focus
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("after");
    const QList<int> down{Qt::Key_Down}, del{Qt::Key_Delete};
    // Tab into a list of three makes the first row current and selected, so one Delete removes
    // "/1.mp4".
    QTest::newRow("tab, delete") << 3 << Qt::TabFocusReason << del
                                 << QStringList{"/2.mp4", "/3.mp4"};
    QTest::newRow("tab, down, delete")
        << 3 << Qt::TabFocusReason << QList<int>{Qt::Key_Down, Qt::Key_Delete}
        << QStringList{"/1.mp4", "/3.mp4"};
    // After a removal the next row becomes the selected one, so two Deletes leave only "/3.mp4".
    QTest::newRow("back-tab, delete twice")
        << 3 << Qt::BacktabFocusReason << QList<int>{Qt::Key_Delete, Qt::Key_Delete}
        << QStringList{"/3.mp4"};
    // A mouse focus selects nothing. The first Down lands on the first row rather than the second,
    // so Delete removes "/1.mp4".
    QTest::newRow("clicked, down starts at the first")
        << 3 << Qt::MouseFocusReason << QList<int>{Qt::Key_Down, Qt::Key_Delete}
        << QStringList{"/2.mp4", "/3.mp4"};
    // With a single row, Down, Up and Home all land on it. The row name carries the key code in
    // hex so each row gets its own name.
    for (const int key : {int(Qt::Key_Down), int(Qt::Key_Up), int(Qt::Key_Home)})
      QTest::addRow("one row, key %x", key)
          << 1 << Qt::MouseFocusReason << QList<int>{key, Qt::Key_Delete} << QStringList{};
    QTest::newRow("end") << 3 << Qt::MouseFocusReason << QList<int>{Qt::Key_End, Qt::Key_Delete}
                         << QStringList{"/1.mp4", "/2.mp4"};
    // Keys on an empty list must do nothing and must not fail.
    QTest::newRow("empty list") << 0 << Qt::TabFocusReason
                                << QList<int>{Qt::Key_Down, Qt::Key_Delete} << QStringList{};
  }
  void keyboardWalksTheList() {
    QFETCH(int, rows);
    QFETCH(Qt::FocusReason, into);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, after);
    WindowFixture f;
    Form1& w = f.load();
    for (int i = 1; i <= rows; ++i) AddListRow(*w.ListView1, QStringLiteral("/%1.mp4").arg(i));
    // The window is shown and made active so that setFocus with a reason really hands the view the
    // focus. Without this the focus reason would have no effect.
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.ListView1->setFocus(into);
    for (const int key : keys) QTest::keyClick(w.ListView1, Qt::Key(key));
    QCOMPARE(ListRows(*w.ListView1), after);
  }

  void doubleClickRemovesTheRowUnlessBusy() {
    WindowFixture f;
    Form1& w = f.load();
    w.show();
    // The window must be exposed before visualRect gives a usable position for the second row.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Fill(w, {"/1.mp4", "/2.mp4"});
    const QPoint second = w.ListView1->visualRect(w.ListView1->rowsModel()->index(1, 0)).center();
    w.pointer().set(MousePointer::Hourglass);
    // A plain click comes before each double click, as a real double click arrives.
    QTest::mouseClick(w.ListView1->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(w.ListView1->viewport(), Qt::LeftButton, {}, second);
    // While busy the double click leaves both rows in place.
    QCOMPARE(ListRows(*w.ListView1).size(), 2);
    w.pointer().set(MousePointer::Default);
    QTest::mouseClick(w.ListView1->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(w.ListView1->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(ListRows(*w.ListView1), QStringList{"/1.mp4"});
  }

  void clearListRefusedWhileBusy() {
    WindowFixture f;
    Form1& w = f.load();
    Fill(w, {"/1.mp4", "/2.mp4"});
    w.pointer().set(MousePointer::Hourglass);
    // The clear button is refused while busy and empties the list once idle. Neither case shows a
    // prompt.
    w.PushButton4->click();
    QCOMPARE(ListRows(*w.ListView1).size(), 2);
    w.pointer().set(MousePointer::Default);
    w.PushButton4->click();
    QVERIFY(ListRows(*w.ListView1).isEmpty());
    QVERIFY(f.prompts.shown.isEmpty());
  }

  // Adding is never refused, not while the window is busy either: neither by the file dialog
  // nor by dropping files and folders.
  void addingWorksWhileBusy() {
    WindowFixture f;
    Form1& w = f.load();
    const QString file = WriteFile(f.dir.filePath("in/a.mp4"));
    const QString inFolder = WriteFile(f.dir.filePath("in/sub/b.mp4"));
    w.pointer().set(MousePointer::Hourglass);
    // Rows name files in the system's own style, as the dialog and the drop give them.
    const QString row = QDir::toNativeSeparators(file);
    // The file dialog is scripted to answer with the native form of the file.
    f.prompts.answerFiles(row);
    w.PushButton1->click();
    // The drop names one file and one folder, and the folder adds the file found inside it.
    QVERIFY(DropFiles(w, {file, f.dir.filePath("in/sub")}));
    // Expected rows: the dialog's row, the dropped copy of the same file kept as a duplicate, then
    // the file from the folder.
    QCOMPARE(ListRows(*w.ListView1), (QStringList{row, row, QDir::toNativeSeparators(inFolder)}));
    QCOMPARE(w.pointer().value(), MousePointer::Hourglass);  // and the window stays busy
    // Every scripted answer was used, and no error was reported.
    QVERIFY(f.prompts.scriptDone());
    QVERIFY(f.prompts.errors().isEmpty());
  }
};

QTEST_MAIN(FileListTest)
#include "tst_filelist.moc"
