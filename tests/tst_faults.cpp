// Faults with real processes and real files: a killed program, an encoder that never ends,
// sources that vanish, corrupt settings, hostile names, planted encoders.

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QLockFile>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "BatchFixture.h"
#include "Waits.h"
#include "app/OutputLocation.h"
#include "app/Samples.h"
#include "base/Platform.h"
#include "convert/CarriedPrograms.h"
#include "convert/Leftovers.h"
#include "convert/WorkFolder.h"
#include "filelist/FileList.h"
#include "steps/FailureGuard.h"
#include "ui/ProgressBar.h"

namespace {

// The encoder has written its process id to the file: it runs.
std::function<bool()> PidWritten(const QString& pidFile) {
  return [pidFile] { return QFileInfo(pidFile).size() > 0; };
}

qint64 PidIn(const QString& path) {
  return QString::fromUtf8(Contents(path)).trimmed().toLongLong();
}

#ifdef Q_OS_WIN
// Running: a process whose handle is not yet signalled.
bool Alive(qint64 pid) {
  if (pid <= 0) return false;
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
  if (!process) return false;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}
#else
// Running, and not a zombie waiting for a parent that is gone.
bool Alive(qint64 pid) {
  if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close < 0 || line.mid(close + 2, 1) != "Z";
}
#endif

#ifndef Q_OS_WIN
// How far this process has read into a file it holds open; -1 when it holds none.
qint64 ReadOffsetOf(const QString& path) {
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System)) {
    if (QFileInfo(fds.filePath(fd)).symLinkTarget() != path) continue;
    QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
    if (!info.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : info.readAll().split('\n'))
      if (line.startsWith("pos:")) return line.mid(4).trimmed().toLongLong();
  }
  return -1;
}
#endif

#ifdef Q_OS_WIN
// Windows names hold no double quote and no line break.
const QStringList kHostileNames{"a b.mp4",          "it's 'quoted'.mp4", "50%p.mp4",
                                "Ünïcødé 日本.mp4", "-rf leading.mp4",   "semi;colon&amp^.mp4"};
#else
const QStringList kHostileNames{"a b.mp4",          "it's \"quoted\".mp4", "50%p.mp4",
                                "Ünïcødé 日本.mp4", "-rf leading.mp4",     "new\nline.mp4"};
#endif

}  // namespace

class FaultsTest : public QObject {
  Q_OBJECT

 private slots:
  // Killed (SIGKILL; TerminateProcess on Windows) in the middle of a batch that replaces each
  // source with its result: every source is either whole or completely converted, nothing partial
  // anywhere, and the next batch works, without retiming again the file already converted.
  void killedInTheMiddleOfABatch() {
    QTemporaryDir dir;
    const QString src = dir.filePath("src/");
    const QString pidFile = dir.filePath("encoder.pid");
    QStringList sources;
    for (const QString& name : QStringList{"one.mp4", "two slow.mp4", "three.mp4"})
      sources << QDir::toNativeSeparators(WriteFile(src + name, "original " + name.toUtf8()));
    // The second row's encoder writes part of a result, then hangs until killed.
    const QString slow = WriteFile(dir.filePath("slow"),
                                   FakeProgram("if-file-has $2 slow\nwrite $last partial\nwrite " +
                                               pidFile.toUtf8() + " $pid\nhang\nend\nconvert"));
    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TEMP", temp.path());
    environment.insert("FAKE_ENCODER", slow);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(BATCH_TOOL, QStringList{dir.filePath("settings.ini"), "beside", "2"} + sources);
    QVERIFY(WaitUntil(PidWritten(pidFile)));
    const qint64 encoder = PidIn(pidFile);
    program.kill();
    QVERIFY(program.waitForFinished(20000));
    // The encoder dies with the program.
    QVERIFY(WaitUntil([encoder] { return !Alive(encoder); }));

    QCOMPARE(Contents(sources[0]), QByteArray("converted:original one.mp4"));
    QCOMPARE(Contents(sources[1]), QByteArray("original two slow.mp4"));
    QCOMPARE(Contents(sources[2]), QByteArray("original three.mp4"));
    QCOMPARE(QDir(src).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"one.mp4", "three.mp4", "two slow.mp4"}));

    // The next batch works, over what the killed one left in the temporary folder.
    const QString quick = WriteFile(dir.filePath("quick"), FakeProgram(kConverts));
    environment.insert("FAKE_ENCODER", quick);
    environment.insert("FAKE_LOG", dir.filePath("log"));
    QProcess next;
    next.setProcessEnvironment(environment);
    next.start(BATCH_TOOL, QStringList{dir.filePath("settings.ini"), "beside", "2"} + sources);
    QVERIFY(next.waitForFinished(60000));
    // Windows ends the tool's lines with "\r\n".
    QCOMPARE(QString::fromUtf8(next.readAllStandardOutput()).replace("\r\n", "\n"),
             "Done.\\r\\n\\r\\n1 file was converted before and was skipped:\\r\\n" + sources[0] +
                 ": it is a result converted at x2\n");
    QCOMPARE(Contents(sources[0]), QByteArray("converted:original one.mp4"));
    QCOMPARE(Contents(sources[1]), QByteArray("converted:original two slow.mp4"));
    QCOMPARE(QDir(temp.path() + "/" + WorkFolderName())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
  }

  // What a killed batch left (a copy of the user's video, the unfinished result, the carried
  // programs, a partial copy beside a file it was replacing) goes at the next launch, before
  // any batch. A batch of another window that holds the work folder keeps it all, and a link
  // in the work folder's place is not followed. No folder is made where there is none.
  void killedBatchIsClearedAtLaunch_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("another window's batch runs") << "held" << false;
    QTest::newRow("a link in the work folder's place") << "link" << false;
  }
  void killedBatchIsClearedAtLaunch() {
    QFETCH(QString, meanwhile);
    QFETCH(bool, cleared);
    QTemporaryDir dir;
    const QString src = dir.filePath("src/");
    const QString pidFile = dir.filePath("encoder.pid");
    const QString source = QDir::toNativeSeparators(WriteFile(src + "clip.mp4", "my video"));
    const QString slow =
        WriteFile(dir.filePath("slow"),
                  FakeProgram("write $last partial\nwrite " + pidFile.toUtf8() + " $pid\nhang"));
    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TEMP", temp.path());
    environment.insert("FAKE_ENCODER", slow);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(BATCH_TOOL, QStringList{dir.filePath("settings.ini"), "beside", "2", source});
    QVERIFY(WaitUntil(PidWritten(pidFile)));
    const qint64 encoder = PidIn(pidFile);
    program.kill();
    QVERIFY(program.waitForFinished(20000));
    QVERIFY(WaitUntil([encoder] { return !Alive(encoder); }));
    // Killed while it copied a result beside its source, it would have left this.
    const QString partial = WriteFile(src + ".clipvario-00112233aabbccdd.part", "half a result");
    QString work = temp.path() + "/" + WorkFolderName();
    NotePartialCopy(work, QDir::toNativeSeparators(src), ".clipvario-00112233aabbccdd.part");
    const auto left = [&work] {
      return QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList killed = left();
    for (const QString& name : {QStringLiteral("tempMP4.mp4"), QStringLiteral("newMP4.mp4"),
                                EncoderFileName(), ProberFileName()})
      QVERIFY2(killed.contains(name), qPrintable(killed.join(", ")));
    QCOMPARE(Contents(work + "/tempMP4.mp4"), QByteArray("my video"));

    QLockFile otherBatch(work + "/batch.lock");
    if (meanwhile == "held") {
      otherBatch.setStaleLockTime(0);
      QVERIFY(otherBatch.tryLock(0));  // the killed batch's lock is stale
    } else if (meanwhile == "link") {
      const QString elsewhere = dir.filePath("elsewhere");
      QVERIFY(QDir().rename(work, elsewhere));
      if (const QString why = Link(elsewhere, work); !why.isEmpty()) QSKIP(qPrintable(why));
      work = elsewhere;
    }
    const QStringList before = left();
    WindowFixture launch;
    const QString fallback = launch.dir.filePath("cache");  // the window's, with no work folder
    QVERIFY(QDir().mkpath(fallback));
    launch.load(WithTemporaryFolder(temp.path()));
    QCOMPARE(launch.prompts.messages(), QStringList{});
    QCOMPARE(left(), cleared ? QStringList{} : before);
    QCOMPARE(QFileInfo::exists(partial), !cleared);
    QCOMPARE(Contents(source), QByteArray("my video"));
    QCOMPARE(QDir(fallback).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});  // none made there
  }

  // Closing the window while the encoder never ends: the encoder is stopped, the temporary
  // files go, nothing more is shown.
  void encoderThatNeverEndsWhileTheWindowCloses() {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("encoder.pid");
    BatchFixture f(FakeProgram("write " + pidFile.toUtf8() + " $pid\nhang"));
    const QString a = f.source("a.mp4", "A");
    WhenTrue(f.form.get(), PidWritten(pidFile), [&] { f.form->close(); });
    f.convert();  // returns at all only because the encoder was stopped
    const qint64 pid = PidIn(pidFile);
    QVERIFY(pid > 0);
    QVERIFY(!Alive(pid));  // gone, not orphaned
    QVERIFY(f.prompts.messages().isEmpty());
    QVERIFY(f.leftInWork().isEmpty());
    QCOMPARE(Contents(a), QByteArray("A"));
    QVERIFY(!QFileInfo::exists(f.out() + "a.mp4"));
  }

  // Sources that vanish while the batch runs are named in the final message. The first
  // encoder run deletes its own source (already copied) and the last one (not reached yet).
  void sourceDeletedWhileTheBatchRuns() {
    BatchFixture f(
        FakeProgram("remove $FAKE_DELETE/a.mp4\nremove $FAKE_DELETE/c.mp4\n" + kConverts));
    const QString a = f.source("a.mp4", "A");
    const QString b = f.source("b.mp4", "B");
    const QString c = f.source("c.mp4", "C");
    qputenv("FAKE_DELETE", QFileInfo(a).path().toUtf8());
    f.convert();
    qunsetenv("FAKE_DELETE");
    QVERIFY(!QFileInfo::exists(a));
    QCOMPARE(Contents(f.out() + "a.mp4"), QByteArray("converted:A"));
    QCOMPARE(Contents(f.out() + "b.mp4"), QByteArray("converted:B"));
    QVERIFY(!QFileInfo::exists(f.out() + "c.mp4"));
    QCOMPARE(f.prompts.messages().last(),
             "Done.\r\n\r\n1 file could not be converted:\r\n" + c + ": the file does not exist");
  }

  // Every key with a value its reader cannot use: start-up reports what fails at its own
  // step and carries on, and every feature that reads the key still works.
  void corruptSettings_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("errorSteps");  // at start-up
    QTest::addColumn<int>("laterErrors");         // while the features are used
    QString binary;
    for (int code = 1; code < 256; code += 7) binary += QChar(code);
    const QString huge(100000, QLatin1Char('9'));
    for (const QString& key :
         {Settings::Text1.key, Settings::LastFolderDot.key, Settings::Extension.key,
          Settings::LastFolder.key, Settings::Snapshot.key}) {
      QTest::addRow("%s binary", qPrintable(key)) << key << binary << QStringList{} << 0;
      // A sample list beyond 32767 characters cannot be unscrambled: a reported failure.
      QTest::addRow("%s huge", qPrintable(key))
          << key << huge << QStringList{} << (key == Settings::Snapshot.key ? 1 : 0);
    }
    QTest::newRow("Option1 binary") << Settings::Option1.key << binary << QStringList{"118"} << 0;
    QTest::newRow("Option2 binary") << Settings::Option2.key << binary << QStringList{"120"} << 0;
    QTest::newRow("Option1 huge number")
        << Settings::Option1.key << huge << QStringList{"118"} << 0;
    QTest::newRow("Speed binary") << Settings::Speed.key << binary << QStringList{"128"} << 0;
    QTest::newRow("Speed huge") << Settings::Speed.key << huge << QStringList{"128"} << 0;
    QTest::newRow("Speed out of range") << Settings::Speed.key << "100" << QStringList{} << 0;
    QTest::newRow("Speed fraction") << Settings::Speed.key << "2.5" << QStringList{} << 0;
  }
  void corruptSettings() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, errorSteps);
    QFETCH(int, laterErrors);
    WindowFixture f;
    f.preset(key, value);
    Form1& w = f.load();
    QStringList steps;
    for (const QString& error : f.prompts.errors())
      steps << error.section(QLatin1String("at line "), 1).section(QLatin1Char('\r'), 0, 0);
    QCOMPARE(steps, errorSteps);
    QVERIFY(w.Slider1->value() >= -8 && w.Slider1->value() <= 8);
    QCOMPARE(w.Slider1->value() % 2, 0);
    // Every reader of a key still works: the two folder dialogs, the extension prompt, the
    // samples.
    f.prompts.answerFolder("");
    w.PushButton7->click();
    f.prompts.answerInput("mp4");
    f.prompts.answerFolder("");
    w.PushButton3->click();
    f.prompts.answerQuestion(false);
    w.PushButton5->click();
    QVERIFY(f.prompts.unexpected.isEmpty());
    QCOMPARE(f.prompts.errors().size(), errorSteps.size() + laterErrors);
  }

  // A stored extension holding separators never makes the scan look elsewhere: it is a
  // pattern for names, never part of a path.
  void extensionWithSeparatorsStaysInTheTree() {
    WindowFixture f;
    const QString escape = "mp4/../../outside/*";
    f.preset(Settings::Extension.key, escape);
    WriteFile(f.dir.path() + "/tree/a.mp4");
    WriteFile(f.dir.path() + "/outside/secret.txt");
    Form1& w = f.load();
    f.prompts.answerInput(escape);  // the user accepts the proposal
    f.prompts.answerFolder(f.dir.path() + "/tree");
    w.PushButton3->click();
    QCOMPARE(f.prompts.shown[0].extra, escape);
    QVERIFY(ListRows(*w.ListView1).isEmpty());
  }

  // A sample list that names a file outside the samples folder adds it like any sample;
  // converting it beside itself never removes it when the encoder cannot convert it.
  void sampleListNamingAnOutsideFile() {
    // The encoder cannot read the notes.
    BatchFixture f(FakeProgram(
        "if-file-has $2 my notes\nsay Invalid data found when processing input\nexit 1\nend\n" +
        kConverts));
    // Named in the system's own style, as the samples are.
    const QString precious =
        QDir::toNativeSeparators(WriteFile(f.dir.path() + "/documents/notes.txt", "my notes"));
    f.preset(Settings::Snapshot.key, ScrambleText(precious, kSampleKey));
    f.form->Option2->click();
    f.prompts.answerQuestion(false);
    f.form->PushButton5->click();
    QCOMPARE(ListRows(*f.form->ListView1), QStringList{precious});
    f.convert();
    QCOMPARE(Contents(precious), QByteArray("my notes"));
    QCOMPARE(f.prompts.messages().last(), "Done.\r\n\r\n1 file could not be converted:\r\n" +
                                              precious +
                                              ": Invalid data found when processing input");
  }

  // A store that cannot be read is reported at every step that reads it; the window opens
  // with its design state.
  void unreadableStore() {
    WindowFixture f;
    QDir().mkpath(f.settingsFile());  // a folder where the file should be
    Form1& w = f.load();
    QStringList steps;
    for (const QString& error : f.prompts.errors())
      steps << error.section(QLatin1String("at line "), 1).section(QLatin1Char('\r'), 0, 0);
    QCOMPARE(steps, (QStringList{"110", "112", "118", "120", "128"}));
    QVERIFY(f.prompts.errors()[0].startsWith("The settings store " + f.settingsFile()));
    QVERIFY(w.Option1->isChecked());
    QCOMPARE(w.Slider1->value(), 0);
  }

  void settingsFileOfGarbage() {
    WindowFixture f;
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i) garbage += char((i * 7919) % 256);
    WriteFile(f.settingsFile(), garbage);
    Form1& w = f.load();
    QVERIFY(w.isEnabled());
    w.Slider1->setValue(4);
    QCOMPARE(f.store().ReadSetting(Settings::Speed.key, ""), QStringLiteral("4"));
  }

  // Hostile names reach the list unchanged by every way of adding rows.
  void hostileNamesByEveryWay() {
    WindowFixture f;
    // In the system's own style, as the dialogs give them.
    const QString folder = QDir::toNativeSeparators(f.dir.path() + "/in");
    QStringList paths;
    for (const QString& name : kHostileNames)
      paths << QDir::toNativeSeparators(WriteFile(folder + "/" + name));
    for (const QString& name : kHostileNames) WriteFile(f.programFolder() + "/Samples/" + name);
    QStringList sorted = kHostileNames;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
      const int c = a.compare(b, Qt::CaseInsensitive);
      return c != 0 ? c < 0 : a < b;
    });
    Form1& w = f.load();

    // The file dialog.
    f.prompts.answerFiles((QStringList{folder} + kHostileNames).join(QChar(0)));
    w.PushButton1->click();
    QCOMPARE(ListRows(*w.ListView1), paths);
    // The folder scan.
    ClearList(*w.ListView1, w.pointer());
    f.prompts.answerInput("mp4");
    f.prompts.answerFolder(folder);
    w.PushButton3->click();
    QStringList scanned;
    for (const QString& name : sorted) scanned << folder + QDir::separator() + name;
    QCOMPARE(ListRows(*w.ListView1), scanned);
    // Dropped files and a dropped folder.
    ClearList(*w.ListView1, w.pointer());
    QVERIFY(DropFiles(w, paths + QStringList{folder}));
    QCOMPARE(ListRows(*w.ListView1), paths + scanned);
    // The samples.
    ClearList(*w.ListView1, w.pointer());
    f.prompts.answerQuestion(false);
    w.PushButton5->click();
    QStringList samples;
    for (const QString& name : sorted)
      samples << QDir::toNativeSeparators(f.programFolder() + "/Samples/" + name);
    QCOMPARE(ListRows(*w.ListView1), samples);
    QVERIFY(f.prompts.scriptDone());
  }

  // ... and through the batch, each under its own name, its name shown whole on the bar.
  void hostileNamesThroughTheBatch() {
    BatchFixture f;
    QStringList sources;
    for (const QString& name : kHostileNames) sources << f.source(name, name.toUtf8());
    QStringList shownOnTheBar;
    connect(f.form->ProgressBar1, &ProgressBar::textSet, this, [&](const QString& text) {
      if (text.startsWith("Processing: 50")) shownOnTheBar << f.form->ProgressBar1->format();
    });
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    for (int i = 0; i < kHostileNames.size(); ++i) {
      QCOMPARE(Contents(f.out() + kHostileNames[i]), "converted:" + kHostileNames[i].toUtf8());
      QCOMPARE(Contents(sources[i]), kHostileNames[i].toUtf8());
    }
    QVERIFY(!shownOnTheBar.isEmpty());
    QCOMPARE(shownOnTheBar.first(), QStringLiteral("Processing: 50%%p.mp4"));
  }

  // Two windows never convert at once: they would share the encoder's two fixed files. The
  // first window's encoder waits until the second window has tried.
  void aSecondWindowDoesNotConvertMeanwhile() {
    HandShake hand;
    BatchFixture first(FakeProgram(hand.encoderWaits() + kConverts));
    const QString a = first.source("a.mp4", "A");
    BatchFixture second;
    second.temporaryFolder = first.temp.path();  // the same user, the same folder
    const QString b = second.source("b.mp4", "B");
    hand.whenStarted([&] { second.convert(); });
    first.convert();
    QCOMPARE(second.prompts.messages(), QStringList{kOtherBatchRuns});
    QCOMPARE(Contents(b), QByteArray("B"));
    QCOMPARE(first.prompts.messages(), QStringList{"Done."});
    QCOMPARE(Contents(first.out() + "a.mp4"), QByteArray("converted:A"));
    second.convert();  // afterwards it converts
    QCOMPARE(second.prompts.messages().last(), QStringLiteral("Done."));
    QCOMPARE(Contents(second.out() + "b.mp4"), QByteArray("converted:B"));
  }

  // An encoder file that someone else left in the temporary folder is never run.
  void plantedEncoderIsNeverRun_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("in the temporary folder itself") << "top";
    QTest::newRow("in the work folder") << "work";
  }
  void plantedEncoderIsNeverRun() {
    QFETCH(QString, where);
    BatchFixture f;
    const QString marker = f.dir.path() + "/planted-ran";
    const QString folder = where == "top" ? f.temp.path() : f.work();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WriteFile(folder + "/ffmpeg", FakeProgram("touch " + marker.toUtf8()));
    WriteFile(folder + "/ffmpeg.exe", FakeProgram("touch " + marker.toUtf8()));
    QFile::setPermissions(folder + "/ffmpeg", QFile::ReadOwner | QFile::ExeOwner);
    f.source("a.mp4", "A");
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QVERIFY(!QFileInfo::exists(marker));
  }

  // Asked to end while the encoder runs: the program stops it, removes its files and ends.
  void endedBySignal_data() {
#ifdef Q_OS_WIN
    QSKIP("sends the POSIX signals terminate, hang up and interrupt, which Windows has not");
#else
    QTest::addColumn<int>("signal");
    QTest::newRow("terminate") << int(SIGTERM);
    QTest::newRow("hang up") << int(SIGHUP);
    QTest::newRow("interrupt") << int(SIGINT);
#endif
  }
  void endedBySignal() {
#ifndef Q_OS_WIN
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("encoder.pid");
    const QString source = QDir::toNativeSeparators(WriteFile(dir.filePath("src/a.mp4"), "A"));
    const QString encoder =
        WriteFile(dir.filePath("slow"), FakeProgram("write " + pidFile.toUtf8() + " $pid\nhang"));
    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TEMP", temp.path());
    environment.insert("FAKE_ENCODER", encoder);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(BATCH_TOOL, {dir.filePath("settings.ini"), "beside", "2", source});
    QVERIFY(WaitUntil(PidWritten(pidFile)));
    const qint64 running = PidIn(pidFile);
    ::kill(static_cast<pid_t>(program.processId()), signal);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY(!Alive(running));
    QCOMPARE(Contents(source), QByteArray("A"));
    QCOMPARE(QDir(dir.filePath("src")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.mp4"});
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), QString());  // no "Done."
#endif
  }

  // Another user renames the private folder away in the middle of a batch and puts their own
  // in its place, with their own encoder: the batch goes on in its own folder, runs only its
  // own encoder, and reads and writes only its own files.
  void workFolderSwappedByAnotherUser() {
#ifdef Q_OS_WIN
    QSKIP("acts as a second user through setpriv and a POSIX shell");
#else
    if (::getuid() != 0) QSKIP("needs root to act as a second user");
    QTemporaryDir marks(QStringLiteral("/tmp/clipvario-marks-XXXXXX"));
    QTemporaryDir shared(QStringLiteral("/tmp/clipvario-shared-XXXXXX"));
    // Writable by everyone and without the sticky bit: anyone may rename what is in it.
    QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(marks.path()).constData(), 0777) == 0);
    HandShake hand;
    BatchFixture f(FakeProgram(hand.encoderWaits() + kConverts));
    f.temporaryFolder = shared.path();
    const QString a = f.source("a.mp4", "A");
    const QString b = f.source("b.mp4", "B");
    const QString planted = marks.filePath("planted-ran");
    const QString theirs =
        WriteFile(marks.filePath("their-encoder"), FakeProgram("touch " + planted.toUtf8()));
    int attack = -1;
    hand.whenStarted([&] {
      const QString own = f.work();
      // What the other user does takes a process of theirs: a shell run as them.
      const QString script =
          QStringLiteral(
              "mv '%1' '%2' && mkdir '%1' && cp '%3' '%1/ffmpeg' && "
              "chmod 755 '%1/ffmpeg' && printf evil > '%1/newMP4.mp4' && chmod 777 '%1'")
              .arg(own, shared.filePath("moved away"), theirs);
      attack = QProcess::execute(
          "setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c", script});
    });
    f.convert();
    QCOMPARE(attack, 0);  // the other user did manage to swap the folders
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(Contents(f.out() + "a.mp4"), QByteArray("converted:A"));
    QCOMPARE(Contents(f.out() + "b.mp4"), QByteArray("converted:B"));
    QVERIFY(!QFileInfo::exists(planted));
    QCOMPARE(QDir(f.work()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"ffmpeg", "newMP4.mp4"}));  // theirs, untouched
    QCOMPARE(Contents(f.work() + "/newMP4.mp4"), QByteArray("evil"));
#endif
  }

  // A scan started and ended during a batch leaves the window busy: rows cannot be removed
  // under the running batch, and every row is converted.
  void scanDuringABatchKeepsItBusy() {
    HandShake hand;
    BatchFixture f(FakeProgram(hand.encoderWaits() + kConverts));
    const QString a = f.source("a.mp4", "A");
    const QString b = f.source("b.mp4", "B");
    WriteFile(f.dir.filePath("more/c.mp4"), "C");
    int pointerAfterScan = -1;
    hand.whenStarted([&] {
      f.prompts.answerInput("mp4");
      f.prompts.answerFolder(QDir::toNativeSeparators(f.dir.filePath("more")));
      f.form->PushButton3_Click();
      pointerAfterScan = f.form->pointer().value();
      f.form->ListView1->setCurrentIndex(f.form->ListView1->rowsModel()->index(1, 0));
      f.form->ListView1_Remove();
      f.form->PushButton4_Click();
    });
    f.convert();
    QCOMPARE(pointerAfterScan, MousePointer::Hourglass);
    QCOMPARE(ListRows(*f.form->ListView1),
             (QStringList{a, b, QDir::toNativeSeparators(f.dir.filePath("more/c.mp4"))}));
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(Contents(f.out() + "a.mp4"), QByteArray("converted:A"));
    QCOMPARE(Contents(f.out() + "b.mp4"), QByteArray("converted:B"));
    QCOMPARE(f.form->pointer().value(), MousePointer::Default);
  }

  // Files that exist but cannot be read are named as such, not as missing. Permissions do not
  // stop root, so the batch runs as the unprivileged user "nobody".
  void unreadableSourcesAreNotMissing() {
#ifdef Q_OS_WIN
    QSKIP("acts as another user through setpriv and takes Unix permission bits away");
#else
    if (::getuid() != 0) QSKIP("needs root to act as another user");
    QTemporaryDir dir(QStringLiteral("/tmp/clipvario-unreadable-XXXXXX"));
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    const QString tool = dir.filePath("batch_tool");
    QVERIFY(QFile::copy(BATCH_TOOL, tool));
    QVERIFY(::chmod(QFile::encodeName(tool).constData(), 0755) == 0);
    const QString closed = WriteFile(dir.filePath("closed/a.mp4"), "A");  // folder 0700, root's
    QVERIFY(::chmod(QFile::encodeName(dir.filePath("closed")).constData(), 0700) == 0);
    const QString locked = WriteFile(dir.filePath("open/b.mp4"), "B");  // file 0600, root's
    QVERIFY(::chmod(QFile::encodeName(dir.filePath("open")).constData(), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0600) == 0);
    const QString gone = dir.filePath("open/gone.mp4");
    // The batch runs as user 65534, whose work folder's name ends in that id.
    const QString work = dir.filePath("temp/" + WorkFolderName("65534"));
    const QString encoder = WriteFile(dir.filePath("fake"), FakeProgram(kConverts));
    QVERIFY(::chmod(QFile::encodeName(encoder).constData(), 0755) == 0);
    QDir().mkpath(dir.filePath("temp"));
    QDir().mkpath(dir.filePath("out"));
    for (const char* folder : {"temp", "out"})
      QVERIFY(::chmod(QFile::encodeName(dir.filePath(folder)).constData(), 0777) == 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TEMP", dir.filePath("temp"));
    environment.insert("FAKE_ENCODER", encoder);
    environment.insert("FAKE_LOG", dir.filePath("temp/log"));
    environment.insert("HOME", dir.path());
    environment.insert("XDG_RUNTIME_DIR", dir.filePath("temp"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", tool,
                              dir.filePath("temp/settings.ini"), dir.filePath("out"), "2", closed,
                              locked, gone});
    QVERIFY(program.waitForFinished(60000));
    const QString shown = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(shown.endsWith("Done.\\r\\n\\r\\n3 files could not be converted:\\r\\n" + closed +
                            ": the file cannot be reached: permission denied\\r\\n" + locked +
                            ": the file could not be copied to the temporary folder " + work +
                            ": it cannot be read: "
                            "Permission denied\\r\\n" +
                            gone + ": the file does not exist\n"),
             qPrintable(shown));
    QCOMPARE(Contents(closed), QByteArray("A"));
    QCOMPARE(Contents(locked), QByteArray("B"));
#endif
  }

  // A large source is copied in pieces with the window answering between them: a close
  // request is handled in the middle of the copy, which then stops and leaves nothing.
  void largeSourceKeepsTheWindowAnswering() {
#ifdef Q_OS_WIN
    QSKIP("sees how far the copy has read through /proc, which Windows has not");
#else
    BatchFixture f;
    const QString big = f.dir.filePath("src/big.mp4");
    WriteFile(big, "");
    QVERIFY(QFile::resize(big, qint64(1) << 30));  // sparse: costs no disk until copied
    AddListRow(*f.form->ListView1, big);
    qint64 copiedWhenClosed = -1;
    // The copy is under way while this process holds the source open and has read from it.
    const auto copying = [&] {
      copiedWhenClosed = ReadOffsetOf(big);
      return copiedWhenClosed > 0;
    };
    WhenTrue(f.form.get(), copying, [&] { f.form->close(); });
    f.convert();
    QVERIFY2(copiedWhenClosed > 0, qPrintable(f.prompts.messages().join('|')));
    QVERIFY(copiedWhenClosed < (qint64(1) << 30));
    QVERIFY(f.runs().isEmpty());
    QVERIFY(f.prompts.messages().isEmpty());
    QCOMPARE(QDir(f.out()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    QVERIFY(!QFileInfo::exists(f.work()));
#endif
  }

  // Another user plants a link in a shared folder where the victim's result will go, or swaps
  // something of theirs for one: the result never goes through it, and the victim's own file
  // stays as it was. The victim's own link there works as ever.
  void anotherUsersLinkNeverCarriesAResult_data() {
    QTest::addColumn<QString>("attack");
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<QString>("refused");  // what the reason names, from the shared folder
    QTest::newRow("the result's name, sticky folder") << "name" << true << "clip.mp4";
    QTest::newRow("the result's name, folder without the sticky bit")
        << "name" << false << "clip.mp4";
    QTest::newRow("the output folder, folder without the sticky bit") << "folder" << false << "out";
    QTest::newRow("a listed file swapped for a link, sticky folder")
        << "listed" << true << "clip.mp4";
    QTest::newRow("the user's own link") << "own" << true << "";
  }
  void anotherUsersLinkNeverCarriesAResult() {
#ifdef Q_OS_WIN
    QSKIP("acts as a second user through setpriv");
#else
    QFETCH(QString, attack);
    QFETCH(bool, sticky);
    QFETCH(QString, refused);
    if (::getuid() != 0) QSKIP("needs root to act as a second user");
    QTemporaryDir shared(QStringLiteral("/tmp/clipvario-shared-XXXXXX"));
    QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), sticky ? 01777 : 0777) == 0);
    BatchFixture f;
    const QString thesis = WriteFile(f.dir.filePath("home/thesis.txt"), "my thesis");
    const QString privateClip = WriteFile(f.dir.filePath("home/clips/clip.mp4"), "private");
    const QString clip = f.source("clip.mp4", "A");
    const auto plant = [](const QString& target, const QString& link) {
      return QProcess::execute("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "ln",
                                           "-s", target, link});
    };
    if (attack == "name") {
      QCOMPARE(plant(thesis, shared.filePath("clip.mp4")), 0);
      f.form->Text1->setText(shared.path() + "/");
    } else if (attack == "folder") {
      QCOMPARE(plant(f.dir.filePath("home/clips"), shared.filePath("out")), 0);
      f.form->Text1->setText(shared.filePath("out") + "/");
    } else if (attack == "listed") {
      // Listed while it was another user's file; a link to the victim's clip when converted.
      QCOMPARE(plant(privateClip, shared.filePath("clip.mp4")), 0);
      f.form->ListView1->rowsModel()->clear();
      AddListRow(*f.form->ListView1, shared.filePath("clip.mp4"));
      f.form->Option2->click();
    } else {
      QVERIFY(QFile::link(thesis, shared.filePath("clip.mp4")));
      f.form->Text1->setText(shared.path() + "/");
    }
    f.convert();
    QCOMPARE(Contents(privateClip), QByteArray("private"));
    if (refused.isEmpty()) {
      QCOMPARE(f.prompts.messages(), QStringList{"Done."});
      QCOMPARE(Contents(thesis), QByteArray("converted:A"));  // the user's own link, followed
      return;
    }
    QCOMPARE(Contents(thesis), QByteArray("my thesis"));
    const QString listed = attack == "listed" ? shared.filePath("clip.mp4") : clip;
    // The line names the file once: "it" where the refused link is the listed file itself.
    const QString named = shared.filePath(refused) == listed ? "it" : shared.filePath(refused);
    QCOMPARE(f.prompts.messages(),
             QStringList{"Done.\r\n\r\n1 file could not be converted:\r\n" + listed + ": " + named +
                         " is a link of another user's in a folder that others can write to, and "
                         "is not followed"});
#endif
  }

  // Another user's folder of his own (not writable by others) in a shared folder, holding his
  // link to the user's clips: no result goes through it.
  void anotherUsersOwnFolderCarriesNoResult() {
#ifdef Q_OS_WIN
    // Made by windows/test.sh, which can act as another user: his folder, holding his link
    // "out" to the user's folder "mine".
    const QString others = qEnvironmentVariable("CLIPVARIO_OTHERS_FOLDER");
    if (others.isEmpty()) QSKIP("needs a folder of another user's (windows/test.sh makes one)");
    BatchFixture f;
    const QString privateClip = others + "\\mine\\clip.mp4";
    QCOMPARE(Contents(privateClip), QByteArray("private"));
    const QString clip = f.source("clip.mp4", "A");
    f.form->Text1->setText(others + "\\his\\out\\");
    f.convert();
    QCOMPARE(Contents(privateClip), QByteArray("private"));
    QCOMPARE(
        f.prompts.messages(),
        QStringList{"Done.\r\n\r\n1 file could not be converted:\r\n" + clip + ": " + others +
                    "\\his is a folder of another user's, and no result is written through it"});
#else
    if (::getuid() != 0) QSKIP("needs root to act as a second user");
    QTemporaryDir shared(QStringLiteral("/tmp/clipvario-shared-XXXXXX"));
    QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
    BatchFixture f;
    const QString privateClip = WriteFile(f.dir.filePath("home/clips/clip.mp4"), "private");
    const QString clip = f.source("clip.mp4", "A");
    const QString his = shared.filePath("his");
    QCOMPARE(QProcess::execute("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "sh",
                                           "-c", "mkdir -m 755 \"$0\" && ln -s \"$1\" \"$0/out\"",
                                           his, f.dir.filePath("home/clips")}),
             0);
    f.form->Text1->setText(his + "/out/");
    f.convert();
    QCOMPARE(Contents(privateClip), QByteArray("private"));
    QCOMPARE(f.prompts.messages(),
             QStringList{"Done.\r\n\r\n1 file could not be converted:\r\n" + clip + ": " + his +
                         " is a folder of another user's, and no result is written through it"});
#endif
  }

  // The output folder renamed and another of the user's folders put in its place while the
  // first file converts: every result goes into the folder the batch took, and the other
  // folder's file of a result's name stays. On Windows the held folder cannot be renamed.
  void outputFolderSwappedMidBatchGetsNoResult() {
    HandShake hand;
    BatchFixture f(FakeProgram(hand.encoderWaits() + kConverts));
    f.source("a.mp4", "A");
    f.source("b.mp4", "B");
    const QString out = QDir::cleanPath(f.out());
    const QString moved = f.dir.filePath("moved");
    const QString other = f.dir.filePath("other");
    WriteFile(other + "/b.mp4", "other's B");
    bool swapped = false;
    hand.whenStarted([&] { swapped = QDir().rename(out, moved) && QDir().rename(other, out); });
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
#ifdef Q_OS_WIN
    QVERIFY(!swapped);
#endif
    const QString taken = swapped ? moved : out;
    QCOMPARE(Contents(taken + "/a.mp4"), QByteArray("converted:A"));
    QCOMPARE(Contents(taken + "/b.mp4"), QByteArray("converted:B"));
    QCOMPARE(Contents((swapped ? out : other) + "/b.mp4"), QByteArray("other's B"));
  }

  // A source in a folder whose path is 250 characters long, replaced by its result: its own
  // path fits in Windows' old limit of 260 characters, its partial copy's beside it does not.
  void sourceInALongFolderIsReplaced() {
    BatchFixture f;
    QString folder;
    for (qsizetype left; (left = 251 - f.dir.path().size() - 5 - folder.size()) > 1;)
      folder += QString(std::min<qsizetype>(40, left - 1), u'd') + u'/';
    const QString a = f.source(folder + "a.mp4", "A");
    QVERIFY2(QFileInfo(a).path().size() >= 249, qPrintable(a));
    f.form->Option2->click();
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(Contents(a), QByteArray("converted:A"));
  }

  // A named pipe in the list is refused at once, with its reason, and the batch goes on; so
  // is a pipe in the result's place.
  void pipesAreRefused() {
#ifdef Q_OS_WIN
    QSKIP("makes POSIX named pipes");
#else
    BatchFixture f;
    const QString pipe = f.dir.filePath("src/fifo.mp4");
    QDir().mkpath(f.dir.filePath("src"));
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    AddListRow(*f.form->ListView1, pipe);
    const QString b = f.source("b.mp4", "B");
    QVERIFY(::mkfifo(QFile::encodeName(f.out() + "b.mp4").constData(), 0600) == 0);
    const QString c = f.source("c.mp4", "C");
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done.\r\n\r\n2 files could not be converted:\r\n" +
                                               pipe + ": it is not a regular file\r\n" + b + ": " +
                                               f.out() + "b.mp4 is not a regular file"});
    QCOMPARE(Contents(f.out() + "c.mp4"), QByteArray("converted:C"));
#endif
  }

  // An output folder that takes no file is found before the encoder runs, with the reason the
  // copy would have met.
  void outputFolderThatTakesNoFileIsFoundFirst() {
#ifdef Q_OS_WIN
    QSKIP("mounts a read-only file system, which needs a POSIX system's administrator");
#else
    const SmallFileSystem mountPoint("size=64k,ro");
    if (mountPoint.path().isEmpty()) QSKIP(qPrintable(mountPoint.why()));
    BatchFixture f;
    const QString a = f.source("a.mp4", "A");
    const QString b = f.source("b.mp4", "B");
    f.form->Text1->setText(mountPoint.path() + "/");
    f.convert();
    QCOMPARE(f.runs().size(), 0);
    QCOMPARE(f.prompts.messages(),
             QStringList{"Done.\r\n\r\n2 files could not be converted:\r\n" + a +
                         ": the result could not be written to " + mountPoint.path() +
                         "/a.mp4: no file can be made in its folder: Read-only file system\r\n" +
                         b + ": the result could not be written to " + mountPoint.path() +
                         "/b.mp4: no file can be made in its folder: Read-only file system"});
#endif
  }

  // TEMP on a file system that runs no programs (mounted noexec): the batch works in the
  // fallback folder instead, where they may run.
  void temporaryFolderWithoutPrograms() {
#ifdef Q_OS_WIN
    QSKIP("mounts a file system without programs, which needs a POSIX system's administrator");
#else
    const SmallFileSystem mountPoint("size=4m,noexec");
    if (mountPoint.path().isEmpty()) QSKIP(qPrintable(mountPoint.why()));
    BatchFixture f;
    f.temporaryFolder = mountPoint.path();
    const QString a = f.source("a.mp4", "A");
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(Contents(f.out() + "a.mp4"), QByteArray("converted:A"));
    QCOMPARE(QDir(mountPoint.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{});

    // With no fallback either, the reason says why and what to do.
    QVERIFY(QDir(f.dir.filePath("cache")).removeRecursively());
    WriteFile(f.dir.filePath("cache"));  // no folder can be made there
    f.convert();
    const QStringList messages = f.prompts.messages();
    QCOMPARE(messages.size(), 3);
    QVERIFY2(messages[2].endsWith(": The encoder cannot run from the temporary folder " + f.work() +
                                  ": its file system does not let "
                                  "programs run (it is mounted noexec). Set TEMP to a folder "
                                  "where programs may run."),
             qPrintable(messages[2]));
#endif
  }

  // Somebody took the work folder's name in TEMP first: a link to a folder of theirs, or a
  // folder of another user's. It is not used; the batch works in the fallback folder, which
  // only the user can write, and nothing planted runs.
  void workFolderTakenByAnotherFallsBack_data() {
    QTest::addColumn<bool>("link");
    QTest::newRow("a link") << true;
    QTest::newRow("another user's folder") << false;
  }
  void workFolderTakenByAnotherFallsBack() {
    QFETCH(bool, link);
    BatchFixture f;
    const QString elsewhere = f.dir.path() + "/elsewhere";
    const QString marker = f.dir.path() + "/planted-ran";
    WriteFile(elsewhere + "/ffmpeg", FakeProgram("touch " + marker.toUtf8()));
    WriteFile(elsewhere + "/ffmpeg.exe", FakeProgram("touch " + marker.toUtf8()));
    QFile::setPermissions(elsewhere + "/ffmpeg", QFile::ReadOwner | QFile::ExeOwner);
    if (link) {
      if (const QString why = Link(elsewhere, f.work()); !why.isEmpty()) QSKIP(qPrintable(why));
    } else {
#ifdef Q_OS_WIN
      QSKIP("a folder of another user's needs a second account");
#else
      if (::getuid() != 0) QSKIP("needs root to give a folder to another user");
      QVERIFY(QDir().rename(elsewhere, f.work()));
      QVERIFY(::chown(QFile::encodeName(f.work()).constData(), 65534, 65534) == 0);
#endif
    }
    const QString a = f.source("a.mp4", "A");
    f.convert();
    QCOMPARE(f.prompts.messages(), QStringList{"Done."});
    QCOMPARE(Contents(f.out() + "a.mp4"), QByteArray("converted:A"));
    QVERIFY(!QFileInfo::exists(marker));
    QVERIFY(QFileInfo::exists(f.work()));  // left to its owner
    // The fallback folder is gone again, like the work folder after any batch.
    QCOMPARE(QDir(f.dir.path() + "/cache").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{});
  }
};

QTEST_MAIN(FaultsTest)
#include "tst_faults.moc"
