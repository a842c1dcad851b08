#include <QtTest>

#include "ScriptedPrompts.h"
#include "ui/ErrorBox.h"

class ErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void text_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("expected");
    QTest::newRow("batch step")
        << "File not found" << Location::Convert << 154
        << "File not found\r\nin Spedrix2021/08/31.Form1.PushButton2_Click at line 154\r\r"
           "Please email screenshot of this message to support@quenwick.com";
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

  void everyLocationEndsInOneBlank() {
    for (const QString& location : {Location::FormLoad, Location::AddFiles, Location::Convert,
                                    Location::AddFolder, Location::ClearList, Location::LoadSamples,
                                    Location::OutputFolder, Location::FolderWalk}) {
      QVERIFY(location.startsWith(QLatin1String("in ")));
      QVERIFY(location.endsWith(QLatin1Char(' ')));
      QVERIFY(!location.endsWith(QLatin1String("  ")));
    }
  }

  void boxIsAWarningTitledApplicationError() {
    ScriptedPrompts prompts;
    ShowApplicationError(prompts, Location::ClearList, 100, QStringLiteral("x"));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].title, QStringLiteral("Application Error"));
    QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Warning);
  }

  // A failing step shows one box with its own number and the procedure goes on.
  void guardReportsAndResumes() {
    ScriptedPrompts prompts;
    FailureGuard guard(prompts, Location::AddFiles);
    QStringList ran;
    QVERIFY(guard.step(100, [&] { ran << "100"; }));
    QVERIFY(!guard.step(102, [&] {
      ran << "102a";
      throw AppError(QStringLiteral("Disk full"), 61);
      ran << "102b";  // the rest of the failed step is skipped
    }));
    guard.step(104, [&] { throw std::runtime_error("plain failure"); });
    guard.step(106, [&] { ran << "106"; });
    QCOMPARE(ran, (QStringList{"100", "102a", "106"}));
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
      guard.step(176, [&] { throw AppError(QStringLiteral("copy failed")); });
      guard.step(178, [&] { ++passes; });
    }
    QCOMPARE(passes, 3);
    QCOMPARE(prompts.errors().size(), 3);
  }
};

QTEST_GUILESS_MAIN(ErrorBoxTest)
#include "tst_errorbox.moc"
