/*
 * Checks the output-location controls: two options that enable or disable Frame1 with Text1 and
 * the folder button PushButton7, the text box, and the folder dialog. Each test loads Form1 from a
 * WindowFixture, presets settings with f.preset before or after loading, acts, and reads back
 * through f.store().ReadSetting under the Settings keys. Options are stored as the texts "True"
 * and "False", and the folder dialog is answered by f.prompts.answerFolder.
 */
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "Fixtures.h"
#include "app/OutputLocation.h"

class OutputTest : public QObject {
  Q_OBJECT

 private slots:
  void optionsStoreTogetherAndDriveTheFrame() {
    WindowFixture f;
    Form1& w = f.load();
    w.Option2->click();
    QVERIFY(w.Option2->isChecked() && !w.Option1->isChecked());
    // Choosing Option2 disables the frame and, with it, the text box and the folder button.
    QVERIFY(!w.Frame1->isEnabled());
    QVERIFY(!w.Text1->isEnabled() && !w.PushButton7->isEnabled());
    // One click writes both option settings, so they never disagree.
    QCOMPARE(f.store().ReadSetting(Settings::Option1.key, ""), QStringLiteral("False"));
    QCOMPARE(f.store().ReadSetting(Settings::Option2.key, ""), QStringLiteral("True"));
    w.Option1->click();
    QVERIFY(w.Option1->isChecked() && !w.Option2->isChecked());
    QVERIFY(w.Frame1->isEnabled());
    QCOMPARE(f.store().ReadSetting(Settings::Option1.key, ""), QStringLiteral("True"));
    QCOMPARE(f.store().ReadSetting(Settings::Option2.key, ""), QStringLiteral("False"));
  }

  void clickingTheSelectedOptionStoresAgain() {
    WindowFixture f;
    Form1& w = f.load();
    w.Option1->click();
    // The setting is spoiled after the first click so the second click has to write it again. This
    // shows the store is not skipped when the choice is unchanged.
    f.preset(Settings::Option1.key, "stale");
    w.Option1->click();
    QVERIFY(w.Option1->isChecked());  // a second click never clears it
    QVERIFY(w.Frame1->isEnabled());
    QCOMPARE(f.store().ReadSetting(Settings::Option1.key, ""), QStringLiteral("True"));
  }

  void eachKeystrokeIsStored() {
    WindowFixture f;
    Form1& w = f.load();
    w.Text1->clear();
    QStringList stored;
    // Connected after clear(), so only the typed keys are recorded. Qt runs slots in connection
    // order, so the form's own handler, connected during load, has already stored the text when
    // this lambda reads it. Three keys give three entries.
    connect(w.Text1, &QLineEdit::textChanged, this,
            [&] { stored << f.store().ReadSetting(Settings::Text1.key, "<absent>"); });
    QTest::keyClicks(w.Text1, "/v/");
    QCOMPARE(stored, (QStringList{"/", "/v", "/v/"}));
  }

  void folderButton_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("text");
    // The folder dialog answers in the system's own style.
#ifdef Q_OS_WIN
    QTest::newRow("a folder gets one separator") << R"(C:\data\videos)"
                                                 << R"(C:\data\videos\)";
    // A root already ends with a separator, so none is added.
    QTest::newRow("the root keeps its own") << R"(C:\)"
                                            << R"(C:\)";
    QTest::newRow("a network share") << R"(\\server\share)"
                                     << R"(\\server\share\)";
#else
    QTest::newRow("a folder gets one separator") << "/data/videos"
                                                 << "/data/videos/";
    QTest::newRow("the root keeps its own") << "/"
                                            << "/";
#endif
  }
  void folderButton() {
    QFETCH(QString, chosen);
    QFETCH(QString, text);
    WindowFixture f;
    // Preset before load so the dialog opens at this folder.
    f.preset(Settings::LastFolderDot.key, "/before");
    Form1& w = f.load();
    f.prompts.answerFolder(chosen);
    w.PushButton7->click();
    QCOMPARE(f.prompts.shown.last().text, QStringLiteral("Please select folder:"));
    QCOMPARE(f.prompts.shown.last().extra, QStringLiteral("/before"));  // opens there
    QCOMPARE(w.Text1->text(), text);
    QCOMPARE(f.store().ReadSetting(Settings::Text1.key, ""), text);
    // The last-folder setting keeps the dialog's answer as it came, without the separator the text
    // box gets.
    QCOMPARE(f.store().ReadSetting(Settings::LastFolderDot.key, ""), chosen);  // as returned
  }

  void cancellingTheFolderDialogChangesNothing() {
    WindowFixture f;
    f.preset(Settings::LastFolderDot.key, "/before");
    f.preset(Settings::Text1.key, "/typed/");
    Form1& w = f.load();
    // An empty answer is a cancelled dialog. The text, both settings and the last folder stay as
    // preset.
    f.prompts.answerFolder("");
    w.PushButton7->click();
    QCOMPARE(w.Text1->text(), QStringLiteral("/typed/"));
    QCOMPARE(f.store().ReadSetting(Settings::LastFolderDot.key, ""), QStringLiteral("/before"));
    QCOMPARE(f.store().ReadSetting(Settings::Text1.key, ""), QStringLiteral("/typed/"));
  }
};

QTEST_MAIN(OutputTest)
#include "tst_output.moc"
