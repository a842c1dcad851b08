#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

#include "Fixtures.h"
#include "Waits.h"
#include "base/Platform.h"
#include "convert/Batch.h"
#include "convert/EncoderCommand.h"
#include "convert/EncoderMessages.h"
#include "convert/EncoderRunner.h"
#include "steps/FailureGuard.h"
#include "steps/ProgressValues.h"

namespace {

// Commands that run the fake encoder with the steps given (FakeProgram), one file each.
class Commands {
 public:
  QStringList operator()(const QByteArray& steps) {
    const QString path = dir_.filePath(
        QStringLiteral("fake%1%2").arg(++count_).arg(QLatin1String(Platform::kExecutableSuffix)));
    WriteFile(path, FakeProgram(steps));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    return {QDir::toNativeSeparators(path)};
  }

 private:
  QTemporaryDir dir_;
  int count_ = 0;
};

// Runs a command and waits for its end as the batch does, from the event loop.
RunResult RunToEnd(EncoderRunner& runner, const QStringList& command,
                   const RunOptions& options = {}) {
  std::optional<RunResult> result;
  runner.RunCommandAndWait(command, options, [&result](RunResult ended) { result = ended; });
  if (!WaitUntil([&result] { return result.has_value(); })) return {};
  return *result;
}

// A tick so long that a run given it never sees one: whatever ends its wait, it is not the
// clock.
constexpr int kHourMs = 60 * 60 * 1000;

// What a run shows, as a bar would show it: every text in turn, the value at each text.
struct Shown {
  QStringList texts;
  QList<int> valuesAtTexts;
  QList<int> values;  // every value shown
  int value = 0;
  std::function<void(const QString&)> onText;

  RunOptions options() {
    RunOptions options;
    options.showText = [this](const QString& text) {
      texts << text;
      valuesAtTexts << value;
      if (onText) onText(text);
    };
    options.showValue = [this](int percent) {
      value = percent;
      values << percent;
    };
    return options;
  }
};

}  // namespace

class RunnerTest : public QObject {
  Q_OBJECT

  Commands fake_;

 private slots:
  void barValues_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("addNext");
    QTest::addColumn<int>("expected");
    const int before[] = {0, 12, 25, 38, 50, 62, 75, 88};
    for (int i = 1; i <= 8; ++i) {
      QTest::addRow("before %d of 8", i) << i << 8 << false << before[i - 1];
      QTest::addRow("after %d of 8", i) << i << 8 << true << (i == 8 ? 100 : before[i]);
    }
    QTest::newRow("before 1 of 1") << 1 << 1 << false << 0;
    QTest::newRow("after 1 of 3") << 1 << 3 << true << 33;
    QTest::newRow("after 2 of 3") << 2 << 3 << true << 67;
  }
  void barValues() {
    QFETCH(int, current);
    QFETCH(int, total);
    QFETCH(bool, addNext);
    QFETCH(int, expected);
    QCOMPARE(ProgressPercent(current, total, addNext), expected);
  }

  void creeping_data() {
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("total");  // 0: none passed
    QTest::addColumn<int>("expected");
    QTest::newRow("one file, tick 50") << 50 << 0 << 1 << 0;
    QTest::newRow("one file, tick 200") << 200 << 0 << 1 << 10;
    QTest::newRow("one file, tick 1400") << 1400 << 0 << 1 << 90;
    QTest::newRow("one file, tick 1550 capped") << 1550 << 0 << 1 << 90;
    QTest::newRow("one file, tick 9050 capped") << 9050 << 0 << 1 << 90;
    QTest::newRow("four files, second, tick 50") << 50 << 25 << 4 << 25;
    QTest::newRow("four files, second, tick 200") << 200 << 25 << 4 << 27;
    QTest::newRow("four files, second, tick 1700") << 1700 << 25 << 4 << 47;
    QTest::newRow("four files, second, tick 1850 capped") << 1850 << 25 << 4 << 48;
    QTest::newRow("twenty files never move") << 3050 << 50 << 20 << 50;
  }
  void creeping() {
    QFETCH(int, counter);
    QFETCH(int, start);
    QFETCH(int, total);
    QFETCH(int, expected);
    QCOMPARE(CreepValue(counter, start, total ? std::optional<int>(total) : std::nullopt),
             expected);
  }

  void creepingWithoutATotal() {
    QCOMPARE(CreepValue(200, 30, std::nullopt), 37);   // step 7
    QCOMPARE(CreepValue(9950, 30, std::nullopt), 93);  // cap 100 - 7
  }

  void creepingWithATotalOfZeroFails() { QVERIFY_THROWS_EXCEPTION(AppError, CreepValue(50, 0, 0)); }

  void waitTexts() {
    QCOMPARE(WaitText(QString(), 50), QStringLiteral("Please wait.. 0"));
    QCOMPARE(WaitText(QStringLiteral("Processing: a.mp4"), 53),
             QStringLiteral("Processing: a.mp4, Please wait.. 3"));
  }

  void startFailureReturnsANegativeNumberAtOnce() {
    EncoderRunner runner;
    runner.setTickMs(kHourMs);
    Shown shown;
    RunOptions options = shown.options();
    options.caption = QStringLiteral("Processing: a.mp4");
    const RunResult result = RunToEnd(
        runner, {QStringLiteral("/no/such/encoder"), QStringLiteral("-i"), QStringLiteral("x")},
        options);
    QVERIFY(result.code < 0);
    QCOMPARE(result.code, ErrorCode::FileNotFound + kUserErrorBase);
    QVERIFY(!result.started);
    QCOMPARE(shown.texts, QStringList{});  // the bar is left as it was
    QCOMPARE(shown.values, QList<int>{});
  }

  void exitCodeAndLastErrorLine() {
    EncoderRunner runner;
    const RunResult result = RunToEnd(runner, fake_("say first\nsay frame=1\\rframe=2\\rlast error "
                                                    "here\\n\nsay Conversion failed!\nexit 3"));
    QVERIFY(result.started);
    QVERIFY(!result.crashed);
    QCOMPARE(result.code, 3);
    QCOMPARE(EncoderFailureLine(result.errorTail), QStringLiteral("last error here"));
  }

  // The encoder runs within a memory limit: a run that needs more fails and says so in words,
  // while the same run within the limit succeeds.
  void memoryBeyondTheLimitFailsInWords() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer's programs reserve more addresses than any limit allows");
#endif
    const QStringList command = fake_("allocate 768\nexit 0");
    EncoderRunner runner;
    runner.setMemoryLimit(qint64(512) << 20);
    const RunResult bounded = RunToEnd(runner, command);
    if (UnderWine() && bounded.succeeded()) QSKIP("Wine does not hold a job to its memory limit");
    QVERIFY(!bounded.succeeded());
    QCOMPARE(FailureReason(bounded),
             "Error while filtering: " + QString::fromLocal8Bit(std::strerror(ENOMEM)) +
                 QStringLiteral(" (the encoder may take 512 MB of memory)"));
    runner.setMemoryLimit(qint64(2) << 30);
    QVERIFY(RunToEnd(runner, command).succeeded());
  }

  void aCrashIsNotASuccess() {
    EncoderRunner runner;
    const RunResult result = RunToEnd(runner, fake_("crash"));
    QVERIFY(result.crashed);
    QVERIFY(!result.succeeded());
  }

  // A read from standard input ends at once with nothing to read.
  void standardInputIsTheNullDevice() {
    EncoderRunner runner;
    const RunResult result =
        RunToEnd(runner, fake_("if-stdin-has\nexit 5\nend\nsay no answer\nexit 4"));
    QCOMPARE(result.code, 4);
  }

  // With an hour between ticks, only the process's own end can end the wait.
  void theEndIsNoticedAtOnce() {
    EncoderRunner runner;
    runner.setTickMs(kHourMs);
    QCOMPARE(RunToEnd(runner, fake_("exit 0")).code, 0);
    QCOMPARE(RunToEnd(runner, fake_("exit 3")).code, 3);
  }

  // A run that ends before the 50th tick only puts the caption back.
  void shortRunLeavesTheBarAlone() {
    EncoderRunner runner;
    runner.setTickMs(kHourMs);
    Shown shown;
    RunOptions options = shown.options();
    options.caption = QStringLiteral("Processing: a.mp4");
    options.startValue = 25;
    options.total = 4;
    RunToEnd(runner, fake_("exit 0"), options);
    QCOMPARE(shown.texts, QStringList{QStringLiteral("Processing: a.mp4")});  // restored only
    QCOMPARE(shown.values, QList<int>{});
  }

  void longRunCountsAndCreeps() {
    EncoderRunner runner;
    runner.setTickMs(1);
    Shown shown;
    shown.onText = [&](const QString& t) {
      if (t.endsWith(QLatin1String("wait.. 151"))) runner.stop();
    };
    RunOptions options = shown.options();
    options.caption = QStringLiteral("Processing: a.mp4");
    options.startValue = 0;
    options.total = 1;
    RunToEnd(runner, fake_("hang"), options);
    const QStringList& texts = shown.texts;
    QVERIFY(texts.size() >= 153);
    QCOMPARE(texts.first(), QStringLiteral("Processing: a.mp4, Please wait.. 0"));
    QCOMPARE(texts.at(1), QStringLiteral("Processing: a.mp4, Please wait.. 1"));
    QCOMPARE(texts.last(), QStringLiteral("Processing: a.mp4"));  // restored at the end
    QCOMPARE(shown.valuesAtTexts.at(149), 0);                     // before tick 200
    QCOMPARE(shown.valuesAtTexts.at(151), 10);                    // after the creep at tick 200
  }

  // Without a caption the wait text stands alone and the bar ends on "Progress Bar"; without
  // a start value the bar's value stays where it was, past the creeps at ticks 50 and 200.
  void emptyCaptionAndNoStartValue() {
    EncoderRunner runner;
    runner.setTickMs(1);
    Shown shown;
    shown.onText = [&](const QString& t) {
      if (t == QLatin1String("Please wait.. 151")) runner.stop();
    };
    RunToEnd(runner, fake_("hang"), shown.options());
    const QStringList& texts = shown.texts;
    QVERIFY(texts.size() >= 153);
    QCOMPARE(texts.first(), QStringLiteral("Please wait.. 0"));
    QCOMPARE(texts.at(151), QStringLiteral("Please wait.. 151"));
    QCOMPARE(texts.last(), QStringLiteral("Progress Bar"));
    QCOMPARE(shown.values, QList<int>{});
  }

  // The window keeps handling its events while a process runs: this process ends only after
  // the event loop has turned fifty times and then written the file it waits for.
  void theWindowStaysResponsive() {
    EncoderRunner runner;
    runner.setTickMs(kHourMs);
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go"));
    int turns = 0;
    const auto fiftiethTurn = [&] { return ++turns == 50; };
    WhenTrue(&runner, fiftiethTurn, [&] { WriteFile(go); });
    const RunResult result = RunToEnd(runner, fake_("wait " + go.toUtf8()));
    QCOMPARE(result.code, 0);
    QVERIFY(turns >= 50);
  }
};

QTEST_MAIN(RunnerTest)
#include "tst_runner.moc"
