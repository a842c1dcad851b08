// Prints what it finds, one "key=value" a line, for windows/smoke.sh to check:
//   smoke --nonce N [--stay SECONDS]   the checks, then a window shown for SECONDS
//   smoke --child ARG...               prints its arguments and exits with 7
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

void Put(const QString& key, const QString& value) {
  // Each line is flushed at once, so a reader of stdout gets every line already printed even if
  // the program is stopped during its window wait.
  std::printf("%s=%s\n", qPrintable(key), qPrintable(value));
  std::fflush(stdout);
}

// Awkward arguments, as the program passes file names with spaces and quotes.
const QStringList kChildArgs = {QStringLiteral("two words"), QStringLiteral("quote\"inside"),
                                QStringLiteral("C:\\path with\\trailing\\")};

}  // namespace

int main(int argc, char** argv) {
  // Child mode starts only a QCoreApplication and prints its arguments joined by line feeds with
  // no final newline, so the parent can compare the output exactly.
  if (argc > 1 && QByteArray(argv[1]) == "--child") {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(2);
    std::printf("%s", args.join(QLatin1Char('\n')).toUtf8().constData());
    return 7;
  }
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Without --nonce, indexOf gives -1 and value(0) takes the program path as the nonce.
  const QString nonce = args.value(args.indexOf(QStringLiteral("--nonce")) + 1);
  const int stay = args.contains(QStringLiteral("--stay"))
                       ? args.value(args.indexOf(QStringLiteral("--stay")) + 1).toInt()
                       : 0;
  Put(QStringLiteral("platform"), QGuiApplication::platformName());

  {
    // This first QSettings lives only inside the block, so the second object below opens the store
    // afresh and shows whether the value was kept.
    QSettings settings(QStringLiteral("Quenwick"), QStringLiteral("Clipvario"));
    settings.setValue(QStringLiteral("smoke/nonce"), nonce);
    settings.sync();
    Put(QStringLiteral("settings"), settings.fileName());
    Put(QStringLiteral("settings-status"), QString::number(settings.status()));
  }
  QSettings reread(QStringLiteral("Quenwick"), QStringLiteral("Clipvario"));
  Put(QStringLiteral("settings-reread"), reread.value(QStringLiteral("smoke/nonce")).toString());

  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + kChildArgs);
  // The wait lasts up to 30 seconds; on a timeout "timeout" is printed in place of the exit code.
  const bool finished = child.waitForFinished(30000);
  Put(QStringLiteral("child-exit"), finished ? QString::number(child.exitCode()) : "timeout");
  Put(QStringLiteral("child-args"),
      QString::fromUtf8(child.readAllStandardOutput()) == kChildArgs.join(QLatin1Char('\n'))
          ? "same"
          : "different");

  const QString temp = QDir::tempPath();
  // The XXXXXX becomes a unique suffix; opening the file is the writability check, and probe
  // removes the file when it is destroyed.
  QTemporaryFile probe(temp + QStringLiteral("/clipvario-smoke-XXXXXX"));
  Put(QStringLiteral("temp"), QDir::toNativeSeparators(temp));
  Put(QStringLiteral("temp-writable"), probe.open() ? "yes" : "no");

  QWidget window;
  window.setWindowTitle(QStringLiteral("Clipvario smoke"));
  window.setStyleSheet(QStringLiteral("background: #2f80ed; color: white; font-size: 16px"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(
      new QLabel(QStringLiteral("Qt %1 on %2").arg(qVersion(), QSysInfo::prettyProductName())));
  window.resize(360, 200);
  window.show();
  QTimer::singleShot(1000,
                     [&] { Put(QStringLiteral("shown"), window.isVisible() ? "yes" : "no"); });
  // The window stays for stay seconds after the one-second visibility check, then the event loop
  // ends and exec returns.
  QTimer::singleShot(1000 + stay * 1000, &app, &QCoreApplication::quit);
  return app.exec();
}
