// The conversion batch with no window: a fake view holds the list, the speed, the options and
// the folder, so the batch's phases are checked on their own.

#include <QDir>
#include <QtTest>

#include "BatchFixture.h"
#include "FakeBatchView.h"
#include "Waits.h"
#include "base/Platform.h"
#include "convert/EncoderRunner.h"
#include "convert/RowRules.h"
#include "steps/FailureGuard.h"
#include "steps/ProgressValues.h"

namespace {

// Passed to the batch at construction and expected back, unchanged, as the location in the
// application error text that failuresNameTheGivenLocation checks.
const QString kLocation = QStringLiteral("in Windowless.Batch ");

// The batch on a fake view, equipped as the window's batch is, with a location and a box title
// of its own.
struct Windowless : FakeEncoderFixture {
  // Members are built in declaration order (view, runner, batch), so the runner handed to the
  // batch already exists here.
  Windowless() : batch(runner, kLocation) {
    equip(batch);
    // Starts on the fixture's existing output folder, so a test meets a folder refusal only when
    // it changes this text.
    view.folderText = out();
    view.boxTitle = QStringLiteral("Windowless");
    // idle() compares against the same text, so the bar counts as idle only if the batch leaves or
    // restores it.
    view.barText = kIdleBarText;
  }

  // Writes a source file below src/ and lists it.
  QString source(const QString& name, const QByteArray& bytes = "A") {
    view.listed << writeSource(name, bytes);
    // Hands back the exact string the view lists, so tests can compare it with paths in messages.
    return view.listed.last();
  }
  void convert() {
    batch.run(view);
    // The batch may still be working when run returns; waiting for Idle makes every check below
    // see the finished batch, refused or not.
    WaitUntil([this] { return batch.state() == ConversionBatch::State::Idle; });
  }

  // The view as a batch leaves it: the bar idle, the pointer an arrow, nothing running.
  bool idle() const {
    return view.barText == kIdleBarText && view.barValue == 0 && !view.busy &&
           batch.state() == ConversionBatch::State::Idle;
  }

  FakeBatchView view;
  EncoderRunner runner;
  ConversionBatch batch;
};

// A row that every rule lets through, changed by `change`.
RowFacts Row(const std::function<void(RowFacts&)>& change = {}) {
  // With no change, a row meets no rule: the "ready" data row expects no refusal from it.
  RowFacts row;
  row.source = QStringLiteral("/in/a.mp4");
  row.output = QStringLiteral("/out/a.mp4");
  // An empty std::function is skipped, so Row() is the ready row.
  if (change) change(row);
  return row;
}

// The refusal for a speed of 0, the only refusal after which refusals expects the view to be asked
// for focus.
const QString kNoSpeed = QStringLiteral("Please increase or decrease speed.");

}  // namespace

// Lets RowFacts be a QTest column and be fetched with QFETCH.
Q_DECLARE_METATYPE(RowFacts)

class BatchCoreTest : public QObject {
  Q_OBJECT

 private slots:
  // Which rule refuses a row, first come first served; none lets a ready row through.
  void rowRules_data() {
    QTest::addColumn<RowFacts>("row");
    // An empty reason goes with a kind of -1 (accepted) or with Repeated, which carries no reason.
    QTest::addColumn<QString>("reason");  // empty: converted
    QTest::addColumn<int>("kind");
    const int failed = int(RowFailure::Kind::Failed);
    const QString listed =
        QStringLiteral("its result would replace /out/a.mp4, which is listed to be converted too");
    const QString another =
        QStringLiteral("its result would replace the result of another listed file at /out/a.mp4");
    const QString readOnly = QStringLiteral("/out/a.mp4 is read-only and was left as it is");
    // A kind of -1 means RowRefusal answers no refusal at all.
    QTest::newRow("ready") << Row() << QString() << -1;
    // outputExists stays false, so the listed, written and read-only flags are never looked at.
    QTest::newRow("nothing at the output: what it is does not count")
        << Row([](RowFacts& r) { r.outputListed = r.outputWritten = r.outputReadOnly = true; })
        << QString() << -1;
    // The setup failure wins even over the missing output that the next row is refused for.
    QTest::newRow("encoder not ready, before everything") << Row([](RowFacts& r) {
      r.setupFailure = QStringLiteral("no encoder");
      r.output.clear();
    }) << "no encoder" << failed;
    // A missing output is reported before a row that is not a regular file.
    QTest::newRow("no save option") << Row([](RowFacts& r) {
      r.output.clear();
      r.regular = false;
    }) << "no save option is selected"
                                    << failed;
    QTest::newRow("not a regular file") << Row([](RowFacts& r) {
      r.regular = false;
      r.alreadyConverted = true;
    }) << "it is not a regular file" << failed;
    // An already converted row is refused as Repeated even though its output is not writable.
    QTest::newRow("converted before") << Row([](RowFacts& r) {
      r.alreadyConverted = true;
      r.writable = Outcome<>::Failed(QStringLiteral("a link"));
    }) << QString() << int(RowFailure::Kind::Repeated);
    QTest::newRow("the output's link is refused") << Row([](RowFacts& r) {
      // The writable failure's own text becomes the reason, and it is checked before the output
      // being listed.
      r.writable = Outcome<>::Failed(QStringLiteral("a link to elsewhere"));
      r.outputExists = r.outputListed = true;
    }) << "a link to elsewhere" << failed;
    QTest::newRow("would replace another listed file") << Row([](RowFacts& r) {
      // Listed is checked before written, and written before read-only.
      r.outputExists = r.outputListed = r.outputWritten = r.outputReadOnly = true;
    }) << listed << failed;
    QTest::newRow("would replace another row's result")
        << Row([](RowFacts& r) { r.outputExists = r.outputWritten = r.outputReadOnly = true; })
        << another << failed;
    // An output that is the row's own source is let through although it is listed and written.
    QTest::newRow("replaces its own source") << Row([](RowFacts& r) {
      r.outputExists = r.outputIsSource = r.outputListed = r.outputWritten = true;
    }) << QString() << -1;
    // Unless that source is read-only: then the read-only reason applies.
    QTest::newRow("its own source is read-only") << Row([](RowFacts& r) {
      r.outputExists = r.outputIsSource = r.outputListed = r.outputReadOnly = true;
    }) << readOnly << failed;
    QTest::newRow("a read-only file at the output")
        << Row([](RowFacts& r) { r.outputExists = r.outputReadOnly = true; }) << readOnly << failed;
  }
  void rowRules() {
    QFETCH(RowFacts, row);
    QFETCH(QString, reason);
    QFETCH(int, kind);
    const std::optional<RowFailure> refusal = RowRefusal(row);
    // A refusal is expected exactly when the kind column is 0 or more.
    QCOMPARE(refusal.has_value(), kind >= 0);
    if (!refusal) return;
    QCOMPARE(refusal->source, row.source);
    QCOMPARE(refusal->reason, reason);
    QCOMPARE(int(refusal->kind), kind);
  }

  // Only the first check that fails is reported, in the order: files, folder, speed.
  void refusals_data() {
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("folder");  // "<out>": the existing output folder
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("message");
    const QString noFolder = QStringLiteral("Folder does not exist. Please select another folder.");
    QTest::newRow("no files before anything")
        << false << "gone/" << 0 << false << "No files added.";
    QTest::newRow("no files, all else right")
        << false << "<out>" << 2 << false << "No files added.";
    QTest::newRow("folder before speed") << true << "gone/" << 0 << false << noFolder;
    QTest::newRow("an empty folder box") << true << "" << 2 << false << noFolder;
    QTest::newRow("folder checked beside sources too") << true << "gone/" << 2 << true << noFolder;
    QTest::newRow("speed last") << true << "<out>" << 0 << false << kNoSpeed;
  }
  void refusals() {
    QFETCH(bool, listed);
    QFETCH(QString, folder);
    QFETCH(int, speed);
    QFETCH(bool, beside);
    QFETCH(QString, message);
    Windowless b;
    if (listed) b.source("a.mp4");
    // "<out>" keeps the fixture's folder, an empty text stays empty, and anything else becomes a
    // path below the fixture's folder that was never made.
    if (folder != "<out>") b.view.folderText = folder.isEmpty() ? folder : b.dir.filePath(folder);
    b.view.speed = speed;
    // The two save options are set opposite, so each row tests one of them.
    b.view.toFolder = !beside;
    b.view.beside = beside;
    b.convert();
    QCOMPARE(b.view.dialogs.messages(), QStringList{message});
    QCOMPARE(b.view.dialogs.shown.first().title, QStringLiteral("Windowless"));
    // Only the speed refusal asks the view for focus, once.
    QCOMPARE(b.view.focusRequests, message == kNoSpeed ? 1 : 0);
    // A refused batch never starts the encoder.
    QVERIFY(EncoderRuns(b.log()).isEmpty());
    // Nothing was prepared: no work folder, no encoder written.
    QCOMPARE(QDir(b.temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
    QVERIFY(b.idle());
  }

  void convertsOneRow_data() {
    QTest::addColumn<bool>("toFolder");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("folderText");  // below the fixture's folder
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("result");  // below the fixture's folder
    QTest::addColumn<QString>("picture");
    // Speed 2 gives the setpts multiplier 0.5.
    QTest::newRow("into the output folder") << true << false << "out/" << 2 << "out/a b.mp4"
                                            << "0.5*PTS";
    QTest::newRow("into a folder typed without its separator")
        << true << false << "out" << 2 << "out/a b.mp4"
        << "0.5*PTS";
    // A negative speed slows down: -4 multiplies every time by 4.
    QTest::newRow("slower") << true << false << "out/" << -4 << "out/a b.mp4"
                            << "4*PTS";
    QTest::newRow("beside the source, replacing it")
        << false << true << "out/" << 6 << "src/a b.mp4"
        << "0.17*PTS";
    // With both options set, the output folder is used.
    QTest::newRow("both options: the output folder") << true << true << "out/" << 2 << "out/a b.mp4"
                                                     << "0.5*PTS";
  }
  void convertsOneRow() {
    QFETCH(bool, toFolder);
    QFETCH(bool, beside);
    QFETCH(QString, folderText);
    QFETCH(int, speed);
    QFETCH(QString, result);
    QFETCH(QString, picture);
    Windowless b;
    const QString source = b.source("a b.mp4", "A");
    b.view.toFolder = toFolder;
    b.view.beside = beside;
    b.view.folderText = QDir::toNativeSeparators(b.dir.filePath(folderText));
    b.view.speed = speed;
    b.convert();
    QCOMPARE(b.view.dialogs.messages(), QStringList{"Done."});
    QCOMPARE(b.view.dialogs.shown.first().title, QStringLiteral("Windowless"));
    QCOMPARE(Contents(b.dir.filePath(result)), QByteArray("converted:A"));
    // When the result replaced the source, its old contents are gone, so they are checked only
    // otherwise.
    if (QDir::toNativeSeparators(b.dir.filePath(result)) != source)
      QCOMPARE(Contents(source), QByteArray("A"));
    const QStringList inOut = QDir(b.out()).entryList(QDir::Files | QDir::Hidden);
    // The output folder holds the result alone when the result went there, and nothing when it
    // went beside the source.
    QCOMPARE(inOut, result.startsWith("out/") ? QStringList{"a b.mp4"} : QStringList{});
    const QStringList runs = EncoderRuns(b.log());
    QCOMPARE(runs.size(), 1);
    // The trailing comma makes sure the multiplier is matched whole, not as the start of a longer
    // number.
    QVERIFY2(runs[0].contains("setpts=" + picture + ","), qPrintable(runs[0]));
    // Nothing of the batch's work is left in the temporary folder.
    QCOMPARE(QDir(b.temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
    QCOMPARE(b.view.focusRequests, 0);
    QVERIFY(b.idle());
  }

  // A listed file that is gone is reported when its turn comes, and the rest are converted.
  void missingRowIsReported() {
    Windowless b;
    const QString gone = QDir::toNativeSeparators(b.dir.filePath("gone.mp4"));
    // Listed first, before a real file, so its report comes on its turn while the batch goes on.
    b.view.listed << gone;
    b.source("b.mp4", "B");
    b.convert();
    // One dialog at the missing row's turn, then the closing summary naming it again, both with
    // CRLF line breaks.
    QCOMPARE(b.view.dialogs.messages(),
             (QStringList{"Cannot convert file " + gone + ".\r\n\r\nThe file does not exist.",
                          "Done.\r\n\r\n1 file could not be converted:\r\n" + gone +
                              ": the file does not exist"}));
    for (const auto& shown : b.view.dialogs.shown)
      QCOMPARE(shown.title, QStringLiteral("Windowless"));
    QCOMPARE(Contents(b.out() + "b.mp4"), QByteArray("converted:B"));
    QCOMPARE(EncoderRuns(b.log()).size(), 1);
    QVERIFY(b.idle());
  }

  // A failing step is reported from the location the batch was given.
  void failuresNameTheGivenLocation() {
    Windowless b;
    QVERIFY(QDir().mkpath(b.dir.filePath("elsewhere")));
    // The work folder is made a link to another folder; where links cannot be made the test is
    // skipped.
    if (const QString why = Link(b.dir.filePath("elsewhere"), b.work()); !why.isEmpty())
      QSKIP(qPrintable(why));
    WriteFile(b.dir.filePath("cache"));  // and no fallback folder can be made
    const QString a = b.source("a.mp4");
    b.convert();
    const QString why = "The temporary folder " + QDir::toNativeSeparators(b.work()) +
                        " is not a folder of yours and is not used.";
    // The single error dialog carries the location the batch was given.
    QCOMPARE(b.view.dialogs.errors(), QStringList{ApplicationErrorText(kLocation, 112, why)});
    // The failing row is also named in the closing summary with the same reason.
    QCOMPARE(b.view.dialogs.messages().last(),
             "Done.\r\n\r\n1 file could not be converted:\r\n" + a + ": " + why);
    // The encoder never ran, since no work folder could be used.
    QVERIFY(EncoderRuns(b.log()).isEmpty());
    QVERIFY(b.idle());
  }
};

// Builds the test runner's main function for this class.
QTEST_MAIN(BatchCoreTest)
#include "tst_batchcore.moc"
