/*
 * Tests the main window's start-up: how Form_Load restores the output folder, save options and
 * speed from the settings store, how unreadable or missing values and an unwritable store are
 * reported, and how the window is laid out before any of that runs. Most tests use WindowFixture,
 * which can preset store keys and swap parts of Form1Environment (store, prompts, desktop lookup,
 * home-page draw) before loading. Tests that must act between building and loading call make() and
 * then Form_Load themselves. The fixture records prompts, so errors and messages can be counted.
 * Helpers for the title, desktop path and home-page draw are also checked on their own.
 */
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#ifndef Q_OS_WIN
#include <csignal>
#else
#include <windows.h>
#endif

#include "BatchFixture.h"
#include "Fixtures.h"
#include "Waits.h"
#include "app/Application.h"
#include "app/Locations.h"
#include "app/OutputLocation.h"
#include "app/Startup.h"
#include "filelist/FileList.h"
#include "steps/FailureGuard.h"
#include "ui/ProgressBar.h"

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartWithAnEmptyStore() {
    WindowFixture f;
    Form1& w = f.load();
    QVERIFY(f.prompts.shown.isEmpty());
    QVERIFY(w.Option1->isChecked());
    QVERIFY(!w.Option2->isChecked());
    QVERIFY(w.Frame1->isEnabled());
    // With nothing stored, the output folder defaults to the desktop, and that default is written
    // back to the store.
    QCOMPARE(w.Text1->text(), f.desktop());
    QCOMPARE(w.Slider1->value(), 0);
    QCOMPARE(w.Frame2->title(), QStringLiteral("Speed"));  // no change, no caption
    QCOMPARE(w.windowTitle(), QStringLiteral("Clipvario"));
    QCOMPARE(w.applicationTitle(), QStringLiteral("Clipvario"));
    QCOMPARE(w.ListView1->rowsModel()->columnCount(), 1);
    QCOMPARE(w.ListView1->rowsModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("MP4 File(s)"));
    // Sizes are given in twips and converted by the window's own Twips, so the check does not
    // depend on pixel sizes.
    QCOMPARE(w.ListView1->columnWidth(0), w.Twips(7000));
    QCOMPARE(w.ListView1->rowsModel()->rowCount(), 0);
    const SettingsStore store = f.store();
    QCOMPARE(store.ReadSetting(Settings::Text1.key, "absent"), f.desktop());
    // Option1 was selected already, so no click handling ran and nothing was stored.
    QCOMPARE(store.ReadSetting(Settings::Option1.key, "absent"), QStringLiteral("absent"));
    QCOMPARE(store.ReadSetting(Settings::Option2.key, "absent"), QStringLiteral("absent"));
    // Snapshot is written as an empty value at start, unlike the option keys.
    QCOMPARE(store.ReadSetting(Settings::Snapshot.key, "absent"), QString());  // prepared: none
    QCOMPARE(store.ReadSetting(Settings::Speed.key, "absent"), QStringLiteral("absent"));
    QVERIFY(!w.pointer().hasMouseIcon());  // no cursor file beside the program
  }

  void storedOptions_data() {
    QTest::addColumn<QString>("option1");  // "<absent>" leaves the key out
    QTest::addColumn<QString>("option2");
    QTest::addColumn<bool>("selected1");
    QTest::addColumn<bool>("selected2");
    QTest::addColumn<QString>("stored1");
    QTest::addColumn<QString>("stored2");
    // When both options are stored True, Option2 wins: Option1 is cleared and False is written
    // back for it. With False/False or False/absent neither button is checked, and an absent
    // Option2 stays absent.
    QTest::newRow("True/True") << "True"
                               << "True" << false << true << "False"
                               << "True";
    QTest::newRow("False/False") << "False"
                                 << "False" << false << false << "False"
                                 << "False";
    QTest::newRow("False/absent") << "False"
                                  << "<absent>" << false << false << "False"
                                  << "<absent>";
    QTest::newRow("False/True") << "False"
                                << "True" << false << true << "False"
                                << "True";
    // Numeric values read as booleans, 0 as false and -1 as true, and are written back as the
    // words False and True.
    QTest::newRow("numbers 0/-1") << "0"
                                  << "-1" << false << true << "False"
                                  << "True";
    QTest::newRow("True/False") << "True"
                                << "False" << true << false << "True"
                                << "False";
  }
  void storedOptions() {
    QFETCH(QString, option1);
    QFETCH(QString, option2);
    QFETCH(bool, selected1);
    QFETCH(bool, selected2);
    QFETCH(QString, stored1);
    QFETCH(QString, stored2);
    WindowFixture f;
    if (option1 != "<absent>") f.preset(Settings::Option1.key, option1);
    if (option2 != "<absent>") f.preset(Settings::Option2.key, option2);
    Form1& w = f.load();
    QCOMPARE(w.Option1->isChecked(), selected1);
    QCOMPARE(w.Option2->isChecked(), selected2);
    // Frame1, which holds the folder box, is enabled exactly when Option1 is checked.
    QCOMPARE(w.Frame1->isEnabled(), selected1);
    QCOMPARE(f.store().ReadSetting(Settings::Option1.key, "<absent>"), stored1);
    QCOMPARE(f.store().ReadSetting(Settings::Option2.key, "<absent>"), stored2);
    QVERIFY(f.prompts.errors().isEmpty());
  }

  void storedSpeedIsRestored() {
    WindowFixture f;
    f.preset(Settings::Speed.key, "-6");
    Form1& w = f.load();
    QCOMPARE(w.Slider1->value(), -6);
    QCOMPARE(w.Frame2->title(), QStringLiteral("Speed (x -6)"));
    QCOMPARE(f.store().ReadSetting(Settings::Speed.key, ""), QStringLiteral("-6"));
  }

  void oddStoredSpeedIsSnapped() {
    WindowFixture f;
    f.preset(Settings::Speed.key, "3");
    Form1& w = f.load();
    // A stored 3 snaps like a slider position, to 4, and the snapped value replaces it in the
    // store.
    QCOMPARE(w.Slider1->value(), 4);
    QCOMPARE(f.store().ReadSetting(Settings::Speed.key, ""), QStringLiteral("4"));
  }

  void emptyOutputFolderStaysEmpty() {
    WindowFixture f;
    // An empty stored folder is kept, not replaced by the desktop default.
    f.preset(Settings::Text1.key, "");
    Form1& w = f.load();
    QCOMPARE(w.Text1->text(), QString());
    QCOMPARE(f.store().ReadSetting(Settings::Text1.key, "absent"), QString());
  }

  void unreadableSpeedIsReportedAndStartGoesOn() {
    WindowFixture f;
    f.preset(Settings::Speed.key, "abc");
    f.preset(Settings::Text1.key, "/videos/out/");
    Form1& w = f.load();
    // The unreadable speed yields one error naming Form_Load and a line number. The rest of
    // start-up goes on, so the folder is still restored and the slider stays at 0.
    QCOMPARE(f.prompts.errors(),
             QStringList{ApplicationErrorText(Location::FormLoad, 128, "Type mismatch")});
    QCOMPARE(w.Slider1->value(), 0);
    QCOMPARE(w.Text1->text(), QStringLiteral("/videos/out/"));
    QVERIFY(w.Option1->isChecked());
  }

  void unreadableOptionKeepsTheDesignState() {
    WindowFixture f;
    f.preset(Settings::Option1.key, "maybe");
    f.preset(Settings::Option2.key, "perhaps");
    Form1& w = f.load();
    // Each unreadable option is reported separately and in order, and the buttons keep their
    // designed state.
    QCOMPARE(f.prompts.errors(),
             (QStringList{ApplicationErrorText(Location::FormLoad, 118, "Type mismatch"),
                          ApplicationErrorText(Location::FormLoad, 120, "Type mismatch")}));
    QVERIFY(w.Option1->isChecked());
    QVERIFY(!w.Option2->isChecked());
    QVERIFY(w.Frame1->isEnabled());
  }

  void missingDesktopLeavesTheBoxEmpty() {
    WindowFixture f;
    f.preset(Settings::Text1.key, "/stored/");
    // A failing desktop lookup is reported, and the box is left empty even though a folder is
    // stored.
    Form1& w = f.load([](Form1Environment& e) {
      e.desktopFolder = [] { return Outcome<QString>::Failed(QStringLiteral("No desktop")); };
    });
    QCOMPARE(f.prompts.errors(),
             QStringList{ApplicationErrorText(Location::FormLoad, 112, "No desktop")});
    QCOMPARE(w.Text1->text(), QString());
  }

  // A store that cannot be written: the guarded start-up reports its own failure, the
  // unguarded handlers tell the user once, and everything keeps working.
  void unwritableStoreNeverCrashes() {
    WindowFixture f;
    // A plain file named blocker stands where the store's folder would be, so the settings file
    // cannot be created beneath it.
    WriteFile(f.dir.filePath("blocker"));
    Form1& w = f.load([&](Form1Environment& e) {
      e.settings = SettingsStore(f.dir.filePath("blocker/settings.ini"));
    });
    const QStringList errors = f.prompts.errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].contains("Form1.Form_Load at line 110"));
    // The error box from the guarded Form_Load counts as one message; the notice about unsaved
    // changes is the second.
    QCOMPARE(f.prompts.messages().size(), 2);  // the error box and one notice
    QVERIFY(f.prompts.messages()[1].contains("cannot be saved"));
    QCOMPARE(w.Text1->text(), f.desktop());

    // Each step below tries to write to the store. None adds a message, and each still updates the
    // window.
    w.Slider1->setValue(3);
    w.Text1->setText("/elsewhere/");
    w.Option2->click();
    QCOMPARE(f.prompts.messages().size(), 2);  // told once per run
    QCOMPARE(w.Slider1->value(), 4);
    QCOMPARE(w.Frame2->title(), QStringLiteral("Speed (x 4)"));
    QVERIFY(w.Option2->isChecked());
    QVERIFY(!w.Option1->isChecked());
    QVERIFY(!w.Frame1->isEnabled());
  }

  // Asked to end (SIGTERM) while a start-up error box is open: the box closes, no other opens,
  // and the program ends instead of opening its window.
  void endedWhileAStartUpBoxIsOpen() {
#ifdef Q_OS_WIN
    QSKIP("sends the POSIX signal terminate, which Windows has not");
#else
    WindowFixture f;
    WriteFile(f.dir.filePath("blocker"));
    // dialogs counts distinct modal boxes. turnsAfterSignal counts checks made while the box that
    // got the signal is still open.
    int dialogs = 0;
    int turnsAfterSignal = 0;
    QWidget* signalled = nullptr;
    QObject watching;
    // Every box that opens is counted and gets the signal, for as long as start-up runs.
    std::function<void()> watch = [&] {
      const auto newOrStuck = [&] {
        QWidget* open = QApplication::activeModalWidget();
        // The counter only grows while the signalled box is still active. Past 10000 checks the
        // condition fires again so the test can close the box.
        return open && (open != signalled || ++turnsAfterSignal > 10000);
      };
      WhenTrue(&watching, newOrStuck, [&] {
        QWidget* open = QApplication::activeModalWidget();
        if (open == signalled) {
          qobject_cast<QDialog*>(open)->reject();  // not honoured: end the test, not the run
        } else {
          ++dialogs;
          signalled = open;
          ::raise(SIGTERM);
        }
        // The watcher registers itself again after each action, so boxes that open later in
        // start-up are seen too.
        watch();
      });
    };
    watch();
    Form1& w = f.make([&](Form1Environment& e) {
      e.settings = SettingsStore(f.dir.filePath("blocker/settings.ini"));
      // With no recording prompts, the real modal dialogs open, which the watcher needs in order
      // to find them.
      e.prompts = nullptr;  // the real dialogs
    });
    // Termination handling is set up before Form_Load, so the signal raised inside its error box
    // reaches the window.
    CloseOnTerminationRequest(w);
    w.Form_Load();
    QCOMPARE(dialogs, 1);  // the error box; the notice that follows it never opened
    // A count above 10000 means the box stayed open after the signal and the test had to reject
    // it.
    QVERIFY(turnsAfterSignal <= 10000);
    QVERIFY(EndRequested());
#endif
  }

  // A store that holds values but cannot be written: start-up restores every value and tells
  // of the unsaved changes once; a failed write never makes a later read fail.
  // A read-only store is told of at start-up, when restoring stores each value again. On a full
  // disk the restored values are already stored, so only a change tells of it.
  void storeThatCannotBeWrittenIsStillRead_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("toldAtStart");
    QTest::newRow("read-only file") << int(WritesFail::Kind::ReadOnlyFile) << true;
    QTest::newRow("read-only folder") << int(WritesFail::Kind::ReadOnlyFolder) << true;
    QTest::newRow("full disk") << int(WritesFail::Kind::FullDisk) << false;
  }
  void storeThatCannotBeWrittenIsStillRead() {
    QFETCH(int, kind);
    QFETCH(bool, toldAtStart);
    WindowFixture f;
    f.preset(Settings::Snapshot.key, "recorded");
    f.preset(Settings::Text1.key, "/videos/out/");
    f.preset(Settings::Option1.key, "False");
    f.preset(Settings::Option2.key, "True");
    f.preset(Settings::Speed.key, "-6");
    // The file's bytes are kept to show afterwards that nothing in it was rewritten.
    const QByteArray stored = Contents(f.settingsFile());
    Form1& w = f.make();
    {
      WritesFail blocked(WritesFail::Kind(kind), f.settingsFile());
      // Where the platform cannot make writes fail this way, the row is skipped with the reason
      // given.
      if (!blocked.active()) QSKIP(qPrintable(blocked.why()));
      w.Form_Load();  // each restored value is stored again
      QCOMPARE(f.prompts.messages().size(), toldAtStart ? 1 : 0);
      QCOMPARE(w.Text1->text(), QStringLiteral("/videos/out/"));
      QVERIFY(!w.Option1->isChecked());
      QVERIFY(w.Option2->isChecked());
      QVERIFY(!w.Frame1->isEnabled());
      QCOMPARE(w.Slider1->value(), -6);
      w.Text1->setText(QStringLiteral("/videos/other/"));  // a change, which cannot be saved
    }
    // For a full disk, the single notice comes from the change to Text1. For read-only stores it
    // is the start-up notice, and the change adds none. Either way no error is shown.
    QCOMPARE(f.prompts.errors(), QStringList{});
    QCOMPARE(f.prompts.messages().size(), 1);
    QVERIFY(f.prompts.messages()[0].contains("cannot be saved"));
    QCOMPARE(Contents(f.settingsFile()), stored);
  }

  void homePageOpensOnlyOnSeven_data() {
    QTest::addColumn<int>("draw");
    QTest::addColumn<bool>("opens");
    QTest::newRow("7") << 7 << true;
    QTest::newRow("1") << 1 << false;
    QTest::newRow("100") << 100 << false;
  }
  void homePageOpensOnlyOnSeven() {
    QFETCH(int, draw);
    QFETCH(bool, opens);
    WindowFixture f;
    // The draw is injected so each row decides the outcome. Only 7 opens the home page, which the
    // recorded prompts capture.
    f.load([draw](Form1Environment& e) { e.homePageChance = [draw] { return draw; }; });
    QCOMPARE(f.prompts.openedAddresses,
             opens ? QStringList{QStringLiteral("https://www.quenwick.com/")} : QStringList{});
  }

  void homePageDrawIsFrom1To100() {
    // 200 draws from the real source must all lie in 1..100.
    for (int i = 0; i < 200; ++i) {
      const int draw = HomePageChance();
      QVERIFY(draw >= 1 && draw <= 100);
    }
  }

  void applicationTitle_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("title");
    // A name without a blank comes back whole; the other rows lose words from the end.
    QTest::newRow("no blank") << "Clipvario"
                              << "Clipvario";
    QTest::newRow("short name loses its last word") << "Clip Vario Pro"
                                                    << "Clip Vario";
    QTest::newRow("long name") << "The Quite Remarkably Long Named Video Speed Changer Suite"
                               << "The Quite Remarkably Long Named Video";
  }
  void applicationTitle() {
    QFETCH(QString, product);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(product), title);
  }

  void desktopFolderEndsInASeparator() {
    // orThrow turns a failed lookup into an exception, which fails the test.
    const QString desktop = DesktopFolderPath().orThrow();
    QVERIFY2(desktop.endsWith(QDir::separator()), qPrintable(desktop));  // the system's own
  }

  void designState() {
    WindowFixture f;
    Form1& w = f.make();
    // The client area is 8040 by 7680 twips and cannot be resized, since the minimum and maximum
    // sizes match.
    QCOMPARE(w.size(), QSize(w.Twips(8040), w.Twips(7680)));
    QCOMPARE(w.minimumSize(), w.maximumSize());  // a fixed size
    QCOMPARE(w.PushButton2->geometry(),
             QRect(w.Twips(120), w.Twips(6640), w.Twips(7800), w.Twips(405)));
    QCOMPARE(w.Text1->geometry(), QRect(w.Twips(240), w.Twips(300), w.Twips(5670), w.Twips(345)));
    QCOMPARE(w.Text1->parentWidget(), w.Frame1);
    QCOMPARE(w.Frame1->parentWidget(), w.Frame5);
    // Command1 sits left of the client area, so it can hold the focus without being seen.
    QVERIFY(w.Command1->geometry().right() < 0);  // outside the client area
    QCOMPARE(w.PushButton1->text(), QStringLiteral("Add MP4 File(s)"));
    QCOMPARE(w.PushButton3->text(), QStringLiteral("Add All MP4 File(s) In Folder"));
    QCOMPARE(w.PushButton2->text(), QStringLiteral("Start Converting"));
    QCOMPARE(w.PushButton4->text(), QStringLiteral("Clear List"));
    QCOMPARE(w.PushButton5->text(), QStringLiteral("Load Sample/Example Files"));
    QCOMPARE(w.PushButton7->text(), QStringLiteral("..."));
    QCOMPARE(w.Frame5->title(), QStringLiteral("Save Option"));
    QCOMPARE(w.Frame1->title(), QString());
    QCOMPARE(w.Option1->text(), QStringLiteral("Save results to this folder:"));
    QCOMPARE(w.Option2->text(), QStringLiteral("Save results in folder of original file"));
    QCOMPARE(w.ProgressBar1->text(), QStringLiteral("Progress Bar"));
    QCOMPARE(w.ListView1->toolTip(), kListToolTip);
    QCOMPARE(w.font().family(), QStringLiteral("Arial"));
    QVERIFY(w.font().bold());
    QCOMPARE(w.PushButton1->font().pointSizeF(), 11.25);
    QCOMPARE(w.Slider1->minimum(), -8);
    QCOMPARE(w.Slider1->maximum(), 8);
    QCOMPARE(w.Slider1->singleStep(), 2);
    QCOMPARE(w.Slider1->pageStep(), 2);

    // The tab order from Command1 on.
    const QList<QWidget*> order{w.Command1,    w.ListView1,   w.ProgressBar1, w.PushButton1,
                                w.PushButton3, w.PushButton2, w.PushButton4,  w.PushButton5,
                                w.Frame5,      w.Option1,     w.Option2,      w.Frame1,
                                w.Text1,       w.PushButton7, w.Frame2,       w.Slider1};
    QList<QWidget*> chain{w.Command1};
    // The focus chain is walked from Command1, keeping only the listed widgets, until it wraps
    // around or enough are found. Other widgets between them in the chain do not matter.
    for (QWidget* next = w.Command1->nextInFocusChain();
         next != w.Command1 && chain.size() < order.size(); next = next->nextInFocusChain())
      if (order.contains(next)) chain << next;
    QCOMPARE(chain, order);
  }

  void command1HoldsTheFocusWhenShown() {
    WindowFixture f;
    Form1& w = f.load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.focusWidget(), static_cast<QWidget*>(w.Command1));
  }

  // Windows reads the program's manifest (the versions it was made for, how it scales on a
  // high-density display) and shows its copyright among the file's properties.
  void theExecutableDeclaresItself() {
#ifndef Q_OS_WIN
    QSKIP("the resources of the Windows executable");
#else
    const std::wstring path = QDir::toNativeSeparators(PROGRAM_EXE).toStdWString();
    // The executable is mapped only as data and image resources, so none of its code runs.
    const HMODULE module = ::LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY(module);
    // Resource type 24 is the manifest type, and 1 is the id of the process manifest.
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    // The resource bytes belong to the module, so they are copied into the QByteArray before
    // FreeLibrary unmaps it.
    const QByteArray manifest =
        found ? QByteArray(static_cast<const char*>(::LockResource(::LoadResource(module, found))),
                           qsizetype(::SizeofResource(module, found)))
              : QByteArray();
    ::FreeLibrary(module);
    QVERIFY2(manifest.contains("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
             manifest.constData());
    QVERIFY(manifest.contains(">PerMonitorV2<"));
    DWORD unused = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &unused);
    QVERIFY(size > 0);
    QByteArray info(qsizetype(size), 0);
    QVERIFY(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    void* value = nullptr;
    UINT length = 0;
    QVERIFY(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\LegalCopyright", &value,
                             &length));
    QCOMPARE(QString::fromWCharArray(static_cast<const wchar_t*>(value)),
             QStringLiteral("Copyright (C) 2026 Quenwick"));
#endif
  }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
