/*
 * Sets up conversion batches that run a fake encoder program, and reads back what they left: the
 * encoder's logged runs, the work folder's leftovers and file contents. The FakeEncoderFixture
 * constructor points FAKE_LOG at log() and makes out(). equip() then hands a ConversionBatch
 * lambdas for the encoder, folders, record file and result check; several capture `this`, so the
 * fixture must outlive the batch. HandShake lets a test act while the encoder has written its
 * "started" file and waits for "release".
 */
#include "BatchFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "Waits.h"
#include "base/Platform.h"

#include "convert/WorkFolder.h"
#include "filelist/FileList.h"

const QByteArray kConverts = "log\nconvert";

ResultVerdict TakeFakeResult(const ResultQuestion&) {
  return {};
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  // An unreadable or absent file gives the marker text, not empty bytes, so a test can tell a
  // missing result from an empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList EncoderRuns(const QString& log) {
  // No log file means the encoder never ran, so there are no runs.
  if (!QFileInfo::exists(log)) return {};
  // SkipEmptyParts drops the piece after the final newline: a log "a\nb\n" gives two runs, not
  // three.
  return QString::fromUtf8(Contents(log)).split('\n', Qt::SkipEmptyParts);
}

FakeEncoderFixture::FakeEncoderFixture(const QByteArray& encoder, Temp from, Check check)
    : encoder_(encoder), from_(from), check_(check) {
  // The encoder inherits the variable from this process; fakeLog_ puts back the earlier value when
  // the fixture goes.
  fakeLog_.set(log().toUtf8());
  QDir().mkpath(out());
}

QString FakeEncoderFixture::work() const {
  return QDir(temporaryFolder).filePath(WorkFolderName());
}

QString FakeEncoderFixture::writeSource(const QString& name, const QByteArray& bytes) const {
  return QDir::toNativeSeparators(WriteFile(dir.path() + QStringLiteral("/src/") + name, bytes));
}

QStringList FakeEncoderFixture::runs() const {
  return EncoderRuns(log());
}

QStringList FakeEncoderFixture::leftInWork() const {
  return QDir(work()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void FakeEncoderFixture::equip(ConversionBatch& batch) {
  // The bytes are captured by value, so the lambda does not depend on this fixture's member.
  batch.setEncoderSource([encoder = encoder_] { return encoder; });
  // The lambda reads temporaryFolder at each call, so a later change by the test takes effect;
  // with FromProcess no source is set at all.
  if (from_ == Temp::Given) batch.setTemporaryFolder([this] { return temporaryFolder; });
  // The folder WindowFixture gives the window's batch.
  batch.setFallbackFolder([this] { return dir.filePath(QStringLiteral("cache")); });
  batch.setRecordFile([this] { return recordFile(); });
  // With Check::Real no check is set, and the batch keeps its own.
  if (check_ == Check::NotEmpty) batch.setResultCheck(TakeFakeResult);
}

BatchFixture::BatchFixture(const QByteArray& encoder, Temp from, Check check)
    : FakeEncoderFixture(encoder, from, check) {
  make();
  equip(form->batch());
  form->Form_Load();
  form->Text1->setText(out());
  form->Slider1->setValue(2);
}

QString BatchFixture::source(const QString& name, const QByteArray& bytes) {
  const QString path = writeSource(name, bytes);
  AddListRow(*form->ListView1, path);
  return path;
}

void BatchFixture::convert() {
  form->PushButton2->click();
  // What a test reads after a batch that never ended would say nothing of it.
  if (!BatchEnds(*form)) QTest::qFail("the batch did not end", __FILE__, __LINE__);
}

QByteArray HandShake::encoderWaits() const {
  // The encoder's script: create the started file, then block until the release file exists.
  return "touch " + started().toUtf8() + "\nwait " + release().toUtf8() + "\n";
}

void HandShake::whenStarted(const std::function<void()>& act, Order order) {
  const auto running = [this] { return QFileInfo::exists(started()); };
  // waits_ is the wait's context object, so a wait that never fired ends when the HandShake is
  // destroyed.
  WhenTrue(&waits_, running, [this, act, order] {
    // Releasing first lets an act that waits for the encoder to finish complete instead of
    // blocking on it.
    if (order == Order::ReleaseThenAct) WriteFile(release());
    act();
    if (order == Order::ActThenRelease) WriteFile(release());
  });
}
