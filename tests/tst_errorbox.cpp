/*
 * Checks the text of the application error box, the location strings it quotes, that the desktop
 * dialogs show every string as plain text, and how FailureGuard reports failing steps and keeps
 * going. ReadNextDialog registers a callback through OnNextDialog before a prompt is opened; the
 * callback copies what the real dialog shows into a Seen and answers it so the blocking call
 * returns. The other tests use ScriptedPrompts, which records each prompt instead of opening a
 * window, so their results can be read from prompts.shown or prompts.errors().
 */
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "Fixtures.h"
#include "ScriptedPrompts.h"
#include "app/Locations.h"
#include "steps/FailureGuard.h"
#include "ui/DesktopPrompts.h"

namespace {

// What a real dialog showed.
struct Seen {
  QString title;
  QString text;
  // Starts as AutoText, so if the callback never reads a dialog the later comparison with
  // Qt::PlainText fails instead of passing by default.
  Qt::TextFormat format = Qt::AutoText;
  QString detail;
};

// Reads the message box or input dialog that opens next and answers it: Yes, or the text.
void ReadNextDialog(Seen& seen, const QString& typed = QString()) {
  // seen is captured by reference because the callback runs later, when the dialog opens, and must
  // fill the caller's Seen; typed is copied because the default argument would be gone by then.
  OnNextDialog([&seen, typed](QWidget* dialog) {
    seen.title = dialog->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
      seen.text = box->text();
      seen.format = box->textFormat();
      seen.detail = box->detailedText();
      // Only a box with a Yes button is clicked; this is what makes a question return true.
      if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
    } else if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
      // The prompt of an input dialog is read from its label; with any other number of labels,
      // text and format are left as they were and the checks on them fail.
      const QList<QLabel*> labels = input->findChildren<QLabel*>();
      if (labels.size() == 1) {
        seen.text = labels[0]->text();
        seen.format = labels[0]->textFormat();
      }
      // The proposed value is read before the typed answer replaces it, so detail keeps the
      // proposal and the caller gets the typed text.
      seen.detail = input->textValue();
      input->setTextValue(typed);
      input->accept();
    }
  });
}

// Holds <, &, ' and a tag, so any reading of it as rich text would change what the box shows.
const QString kMarkupName = QStringLiteral("/v/gone <b>bold & 'x'.mp4");

}  // namespace

class ErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void text_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("expected");
    // The expected text is the description, CR LF, the location string followed by "at line" and
    // the step, then CR CR and the support sentence.
    QTest::newRow("batch step")
        << "File not found" << Location::Convert << 154
        << "File not found\r\nin Spedrix2021/08/31.Form1.PushButton2_Click at line 154\r\r"
           "Please email screenshot of this message to support@quenwick.com";
    // With an empty description the text begins directly with the CR LF.
    QTest::newRow("empty description")
        << "" << Location::FormLoad << 100
        << "\r\nin Spedrix2021/08/31.Form1.Form_Load at line 100\r\r"
           "Please email screenshot of this message to support@quenwick.com";
    QTest::newRow("folder walk")
        << "Path not found" << Location::FolderWalk << 1042
        << "Path not found\r\nin Tarnquist2021/08/31.AddFolder.GetSubDirectories2016 at line "
           "1042\r\rPlease email screenshot of this message to support@quenwick.com";
  }
  void text() {
    QFETCH(QString, description);
    QFETCH(QString, location);
    QFETCH(int, step);
    QFETCH(QString, expected);
    QCOMPARE(ApplicationErrorText(location, step, description), expected);
  }

  // The location line of the guarded procedures that the cases above leave out, to the letter.
  void locationLines_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("line");
    QTest::newRow("Add MP4 File(s)")
        << Location::AddFiles << "in Spedrix2021/08/31.Form1.PushButton1_Click at line 104";
    QTest::newRow("Add All MP4 File(s) In Folder")
        << Location::AddFolder << "in Spedrix2021/08/31.Form1.PushButton3_Click at line 104";
    QTest::newRow("Clear List") << Location::ClearList
                                << "in Spedrix2021/08/31.Form1.PushButton4_Click at line 104";
    QTest::newRow("Load Sample/Example Files")
        << Location::LoadSamples << "in Spedrix2021/08/31.Form1.PushButton5_Click at line 104";
    QTest::newRow("output folder")
        << Location::OutputFolder << "in Spedrix2021/08/31.Form1.PushButton7_Click at line 104";
    QTest::newRow("dropped files")
        << Location::Drop << "in Spedrix2021/08/31.Form1.ListView1_OLEDragDrop at line 104";
  }
  void locationLines() {
    QFETCH(QString, location);
    QFETCH(QString, line);
    QCOMPARE(
        ApplicationErrorText(location, 104, QStringLiteral("Disk full")).split("\r\n").value(1),
        line + "\r\rPlease email screenshot of this message to support@quenwick.com");
  }

  // The texts users quote, word for word.
  void locations_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("text");
    const QString form = QStringLiteral("in Spedrix2021/08/31.Form1.");
    // Each location ends in a space, which the error text follows with "at line N".
    QTest::newRow("start-up") << Location::FormLoad << form + "Form_Load ";
    QTest::newRow("add files") << Location::AddFiles << form + "PushButton1_Click ";
    QTest::newRow("convert") << Location::Convert << form + "PushButton2_Click ";
    QTest::newRow("add folder") << Location::AddFolder << form + "PushButton3_Click ";
    QTest::newRow("clear list") << Location::ClearList << form + "PushButton4_Click ";
    QTest::newRow("samples") << Location::LoadSamples << form + "PushButton5_Click ";
    QTest::newRow("output folder") << Location::OutputFolder << form + "PushButton7_Click ";
    QTest::newRow("drop") << Location::Drop << form + "ListView1_OLEDragDrop ";
    QTest::newRow("folder walk") << Location::FolderWalk
                                 << "in Tarnquist2021/08/31.AddFolder.GetSubDirectories2016 ";
  }
  void locations() {
    QFETCH(QString, location);
    QFETCH(QString, text);
    QCOMPARE(location, text);
  }

  void boxIsAWarningTitledApplicationError() {
    ScriptedPrompts prompts;
    // One call must record exactly one prompt, titled and marked as a warning.
    ShowApplicationError(prompts, Location::ClearList, 100, QStringLiteral("x"));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].title, QStringLiteral("Application Error"));
    QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Warning);
  }

  // The real boxes show a file name as it is: nothing in it is read as markup.
  void realBoxesShowPlainText_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    // The expected text is the prompt text with each CR LF shown as a single newline.
    const QString asked = "Cannot convert file " + kMarkupName + ".\n\nPlease rename it.";
    QTest::newRow("message") << "message"
                             << "Clipvario" << asked;
    // In the error box the CR LF becomes one newline and the CR CR becomes two.
    QTest::newRow("error box") << "error"
                               << "Application Error"
                               << kMarkupName +
                                      "\nin Spedrix2021/08/31.Form1.PushButton2_Click at line 154"
                                      "\n\nPlease email screenshot of this message to " +
                                      kSupportAddress;
    QTest::newRow("question") << "question"
                              << "Clipvario" << asked;
    QTest::newRow("input") << "input"
                           << "Clipvario" << asked;
  }
  void realBoxesShowPlainText() {
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QWidget owner;
    DesktopPrompts prompts(&owner);
    const QString text = "Cannot convert file " + kMarkupName + ".\r\n\r\nPlease rename it.";
    Seen seen;
    // The typed answer holds markup too, so the input case checks that it comes back unchanged.
    ReadNextDialog(seen, QStringLiteral("<i>avi</i>"));
    if (kind == "message") {
      prompts.message(text, title, Prompts::Icon::None);
    } else if (kind == "error") {
      ShowApplicationError(prompts, Location::Convert, 154, kMarkupName);
    } else if (kind == "question") {
      QVERIFY(prompts.question(text, title));
    } else {
      // The dialog's initial value must be the proposal, and inputBox must return what was typed.
      QCOMPARE(prompts.inputBox(text, title, QStringLiteral("mp4")), QStringLiteral("<i>avi</i>"));
      QCOMPARE(seen.detail, QStringLiteral("mp4"));  // the proposal
    }
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, shown);
    QCOMPARE(seen.format, Qt::PlainText);
  }

  // A report of many lines shows its first lines and an ellipsis; the rest is in the details.
  void longReportEndsInAnEllipsis() {
    QWidget owner;
    DesktopPrompts prompts(&owner);
    QStringList lines;
    // Thirty lines, each with a tag, so both the cut and the plain-text format are exercised.
    for (int i = 1; i <= 30; ++i) lines << QStringLiteral("/v/clip %1 <b>.mp4: no output").arg(i);
    Seen seen;
    ReadNextDialog(seen);
    prompts.message(lines.join(QLatin1String("\r\n")), QStringLiteral("Clipvario"),
                    Prompts::Icon::None);
    QCOMPARE(seen.text.right(2), QStringLiteral("\n\u2026"));
    // Only the first 24 lines are shown, joined by newlines, then a line holding just the
    // ellipsis; all 30 lines go to the details.
    QCOMPARE(seen.text, lines.mid(0, 24).join(QLatin1Char('\n')) + QStringLiteral("\n\u2026"));
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.detail, lines.join(QLatin1Char('\n')));
  }

  // A failing step shows one box with its own number and the procedure goes on.
  void guardReportsAndResumes() {
    ScriptedPrompts prompts;
    FailureGuard guard(prompts, Location::AddFiles);
    QStringList ran;
    // step returns true when the callable finished and false when it threw.
    QVERIFY(guard.step(100, [&] { ran << "100"; }));
    QVERIFY(!guard.step(102, [&] {
      ran << "102a";
      throw AppError(QStringLiteral("Disk full"), 61);
      ran << "102b";  // the rest of the failed step is skipped
    }));
    // A plain std::exception is reported as well, with its message as the description.
    guard.step(104, [&] { throw std::runtime_error("plain failure"); });
    guard.step(106, [&] { ran << "106"; });
    QCOMPARE(ran, (QStringList{"100", "102a", "106"}));
    // Only failed steps add a text, in the order they ran, each with its own step number.
    QCOMPARE(prompts.errors(),
             (QStringList{ApplicationErrorText(Location::AddFiles, 102, "Disk full"),
                          ApplicationErrorText(Location::AddFiles, 104, "plain failure")}));
  }

  // A failure in every pass of a loop shows one box per pass and the loop runs to its end.
  void loopFailuresEachShowABox() {
    ScriptedPrompts prompts;
    FailureGuard guard(prompts, Location::Convert);
    int passes = 0;
    for (int i = 0; i < 3; ++i) {
      // Each pass throws at 176 yet still runs 178, so three passes give three counted runs and
      // three boxes.
      guard.step(176, [&] { throw AppError(QStringLiteral("copy failed")); });
      guard.step(178, [&] { ++passes; });
    }
    QCOMPARE(passes, 3);
    QCOMPARE(prompts.errors().size(), 3);
  }
};

QTEST_MAIN(ErrorBoxTest)
#include "tst_errorbox.moc"
