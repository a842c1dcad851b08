// An Outcome asked for the value of a failure ends the program with the failure's reason, in
// every build, rather than read a value that is not there. The asking is done by this program
// itself, started again as a child with the argument kAsk.
#include <QCoreApplication>
#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <cstring>

#include "base/Outcome.h"

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

namespace {

constexpr char kAsk[] = "--ask-a-failure";

struct Clip {
  int length = 0;
};

// The child: asks a failure for its value the way `how` names, and prints what it got.
int Ask(const char* how) {
#ifndef Q_OS_WIN
  const struct rlimit none = {0, 0};  // its end leaves no core file behind
  ::setrlimit(RLIMIT_CORE, &none);
#endif
  Outcome<Clip> failed = Outcome<Clip>::Failed(QStringLiteral("the disk is full"));
  const Outcome<Clip>& constant = failed;
  int got = -1;
  if (std::strcmp(how, "value") == 0) got = failed.value().length;
  if (std::strcmp(how, "const value") == 0) got = constant.value().length;
  if (std::strcmp(how, "moved value") == 0) got = std::move(failed).value().length;
  if (std::strcmp(how, "arrow") == 0) got = failed->length;
  if (std::strcmp(how, "const arrow") == 0) got = constant->length;
  std::printf("got %d\n", got);
  return 0;
}

}  // namespace

class OutcomeTest : public QObject {
  Q_OBJECT

 private slots:
  void valueOfAFailureEndsTheProgram_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"value", "const value", "moved value", "arrow", "const arrow"})
      QTest::newRow(how) << QString::fromLatin1(how);
  }
  void valueOfAFailureEndsTheProgram() {
    QFETCH(QString, how);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // On Windows the message would go to the debugger's output, not to the pipe.
    environment.insert(QStringLiteral("QT_ASSUME_STDERR_HAS_CONSOLE"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kAsk), how});
    QVERIFY2(child.waitForFinished(-1), qPrintable(child.errorString()));
    const QByteArray said = child.readAllStandardError();
    QVERIFY2(said.contains("Outcome::value() of a failure: the disk is full"), said.constData());
    QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
    QCOMPARE(child.readAllStandardOutput(), QByteArray());  // it got nothing
  }
};

int main(int argc, char* argv[]) {
  if (argc == 3 && std::strcmp(argv[1], kAsk) == 0) return Ask(argv[2]);
  QCoreApplication app(argc, argv);
  OutcomeTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_outcome.moc"
