#include "BatchFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "Waits.h"
#include "base/Platform.h"

#include "convert/WorkFolder.h"
#include "filelist/FileList.h"

const QByteArray kConverts = "log\nconvert";

const QByteArray kConvertsScript =
    R"(printf '%s|' "$@" >> "$FAKE_LOG"; echo >> "$FAKE_LOG"
for last; do :; done
{ printf 'converted:'; cat "$2"; } > "$last")";

ResultVerdict TakeFakeResult(const ResultQuestion&) {
  return {};
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

BatchFixture::BatchFixture(const QByteArray& encoder, Temp from, Check check) {
  qputenv("FAKE_LOG", log().toUtf8());
  load([&](Form1Environment& e) {
    e.encoder = [encoder] { return encoder; };
    if (from == Temp::Given) e.temporaryFolder = [this] { return temporaryFolder; };
    if (check == Check::NotEmpty) e.resultCheck = TakeFakeResult;
  });
  QDir().mkpath(out());
  form->Text1->setText(out());
  form->Slider1->setValue(2);
}

QString BatchFixture::work() const {
  return QDir(temporaryFolder).filePath(WorkFolderName());
}

QString BatchFixture::source(const QString& name, const QByteArray& bytes) {
  const QString path =
      QDir::toNativeSeparators(WriteFile(dir.path() + QStringLiteral("/src/") + name, bytes));
  AddListRow(*form->ListView1, path);
  return path;
}

QStringList EncoderRuns(const QString& log) {
  if (!QFileInfo::exists(log)) return {};
  return QString::fromUtf8(Contents(log)).split('\n', Qt::SkipEmptyParts);
}

QStringList BatchFixture::runs() const {
  return EncoderRuns(log());
}

QStringList BatchFixture::leftInWork() const {
  return QDir(work()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void BatchFixture::convert() {
  form->PushButton2->click();
}

QByteArray HandShake::encoderWaits() const {
  return "touch " + started().toUtf8() + "\nwait " + release().toUtf8() + "\n";
}

void HandShake::whenStarted(const std::function<void()>& act) {
  const auto running = [this] { return QFileInfo::exists(started()); };
  WhenTrue(&waits_, running, [this, act] {
    act();
    WriteFile(release());
  });
}
