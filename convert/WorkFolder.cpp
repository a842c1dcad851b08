#include "convert/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include "base/Error.h"
#include "base/Platform.h"
#include "convert/PathUtils.h"

QString TemporaryFolder() {
  const QString temp = qEnvironmentVariable("TEMP");
  if (!temp.isEmpty()) return temp;
  return QDir::toNativeSeparators(QDir::tempPath());
}

QString PrivateWorkFolder(Platform::PrivateFolder& folder, const QString& temporaryFolder) {
  const QString own = QStringLiteral("clipvario-") + Platform::UserId();
  const QString failure = folder.open(temporaryFolder, own);
  if (!failure.isEmpty()) throw AppError(failure, ErrorCode::PermissionDenied);
  return folder.path();
}

QByteArray CarriedEncoder() {
  QFile resource(QStringLiteral(":/encoder/ffmpeg"));
  if (!resource.open(QIODevice::ReadOnly))
    throw AppError(QStringLiteral("This build of Clipvario carries no encoder."),
                   ErrorCode::FileNotFound);
  return resource.readAll();
}

QString EncoderFileName() {
  return QStringLiteral("ffmpeg") + QLatin1String(Platform::kExecutableSuffix);
}

QString EnsureEncoderFile(const QString& workFolder, const QByteArray& bytes) {
  const QString path = workFolder + QDir::separator() + EncoderFileName();
  // An encoder file is run only when it holds exactly the carried bytes and is ours.
  if (Platform::IsOwnFileHolding(path, bytes)) return path;
  QString partialName;
  {
    // Only takes a fresh name: a temporary file keeps its handle open until it is destroyed,
    // even when closed, and Windows renames no file held open that way.
    QTemporaryFile partial(workFolder + QDir::separator() + QStringLiteral(".encoder-XXXXXX"));
    partial.setAutoRemove(false);
    if (!partial.open())
      throw AppError(QStringLiteral("Cannot write the encoder into %1: %2")
                         .arg(workFolder, partial.errorString()),
                     ErrorCode::PermissionDenied);
    partialName = partial.fileName();
  }
  try {
    WriteBytesToFile(bytes, partialName);
  } catch (const AppError&) {
    QFile::remove(partialName);
    throw;
  }
  if (const QString reason = Platform::PlaceExecutable(partialName, path); !reason.isEmpty()) {
    QFile::remove(partialName);
    throw AppError(QStringLiteral("Cannot place the encoder at %1: %2").arg(path, reason),
                   ErrorCode::PermissionDenied);
  }
  return path;
}

namespace {
const QString kPartialFolders = QStringLiteral("partial-copies");
}

void NotePartialCopyFolder(const QString& workFolder, const QString& folder) {
  QFile journal(workFolder + QDir::separator() + kPartialFolders);
  if (journal.open(QIODevice::Append)) journal.write(Platform::PathBytes(folder) + '\0');
}

void RemoveLeftovers(const QString& workFolder) {
  QFile journal(workFolder + QDir::separator() + kPartialFolders);
  if (journal.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : journal.readAll().split('\0'))
      if (!line.isEmpty()) Platform::RemovePartialCopies(Platform::PathFromBytes(line));
    journal.remove();
  }
  const QDir work(workFolder);
  for (const QString& name :
       work.entryList({QStringLiteral(".encoder-*")}, QDir::Files | QDir::Hidden))
    QFile::remove(work.filePath(name));
}
