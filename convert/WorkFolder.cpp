#include "convert/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "base/Error.h"
#include "base/Platform.h"
#include "convert/PathUtils.h"

QString TemporaryFolder() {
  const QString temp = qEnvironmentVariable("TEMP");
  if (!temp.isEmpty()) return temp;
  return QDir::toNativeSeparators(QDir::tempPath());
}

namespace {

struct Opened {
  Outcome usable;          // the folder opened and programs may run in it
  bool elsewhere = false;  // the folder cannot be had here, but maybe in another place
};

Opened OpenWhereProgramsRun(Platform::PrivateFolder& folder, const QString& parent) {
  const QString name = WorkFolderName();
  if (Outcome opened = folder.open(parent, name); !opened.ok()) {
    // A name that is there yet cannot be used was taken by somebody else first; a missing T
    // is the user's to mend.
    return {opened, Platform::AttributesOf(folder.displayName()) != -1};
  }
  const Outcome programs = Platform::ProgramsCanRun(folder.path());
  if (programs.ok()) return {};
  folder.removeIfEmpty();
  return {Outcome::Failed(QStringLiteral("The encoder cannot run from the temporary folder %1: "
                                         "%2. Set TEMP to a folder where programs may run.")
                              .arg(folder.displayName(), programs.reason())),
          true};
}

}  // namespace

QString WorkFolderName(const QString& userId) {
  return QStringLiteral("clipvario-") + userId;
}

QString FallbackWorkParent() {
  return QDir::toNativeSeparators(
      QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

QString PrivateWorkFolder(Platform::PrivateFolder& folder, const QString& temporaryFolder,
                          const QString& fallbackFolder) {
  const Opened inTemp = OpenWhereProgramsRun(folder, temporaryFolder);
  if (inTemp.usable.ok()) return folder.path();
  if (inTemp.elsewhere && !fallbackFolder.isEmpty() && QDir().mkpath(fallbackFolder) &&
      OpenWhereProgramsRun(folder, fallbackFolder).usable.ok())
    return folder.path();
  throw AppError(inTemp.usable.reason(), ErrorCode::PermissionDenied);
}

namespace {

// A program the build carries as the resource :/encoder/NAME; `what` names it to the user.
QByteArray CarriedProgram(const QString& name, const QString& what) {
  QFile resource(QStringLiteral(":/encoder/") + name);
  if (!resource.open(QIODevice::ReadOnly))
    throw AppError(QStringLiteral("This build of Clipvario carries no %1.").arg(what),
                   ErrorCode::FileNotFound);
  return resource.readAll();
}

}  // namespace

QByteArray CarriedEncoder() {
  return CarriedProgram(QStringLiteral("ffmpeg"), QStringLiteral("encoder"));
}

QString EncoderFileName() {
  return QStringLiteral("ffmpeg") + QLatin1String(Platform::kExecutableSuffix);
}

QByteArray CarriedProber() {
  return CarriedProgram(QStringLiteral("prober"), QStringLiteral("prober"));
}

QString ProberFileName() {
  return QStringLiteral("prober") + QLatin1String(Platform::kExecutableSuffix);
}

QString EnsureProgramFile(const QString& workFolder, const QString& fileName, const QString& what,
                          const QByteArray& bytes, const QString& shownFolder) {
  const QString path = workFolder + QDir::separator() + fileName;
  // A program file is run only when it holds exactly the carried bytes and is ours.
  if (Platform::IsOwnFileHolding(path, bytes)) return path;
  QString partialName;
  {
    // Only a fresh name is taken here. A temporary file keeps its handle open until it is
    // destroyed, and Windows renames no file that is still open.
    QTemporaryFile partial(workFolder + QDir::separator() + QStringLiteral(".encoder-XXXXXX"));
    partial.setAutoRemove(false);
    if (!partial.open())
      throw AppError(QStringLiteral("Cannot write %1 into %2: %3")
                         .arg(what, shownFolder, partial.errorString()),
                     ErrorCode::PermissionDenied);
    partialName = partial.fileName();
  }
  // Gone once placed; left behind by nothing that fails on the way.
  const auto removePartial = qScopeGuard([&] { QFile::remove(partialName); });
  try {
    WriteBytesToFile(bytes, partialName);
  } catch (const AppError& error) {
    throw AppError(
        QStringLiteral("Cannot write %1 into %2: %3")
            .arg(what, shownFolder, error.description().section(QStringLiteral(": "), -1)),
        error.code());
  }
  if (const Outcome placed = Platform::PlaceExecutable(partialName, path); !placed.ok())
    throw AppError(
        QStringLiteral("Cannot place %1 in %2: %3").arg(what, shownFolder, placed.reason()),
        ErrorCode::PermissionDenied);
  return path;
}

namespace {
const QString kPartialCopy = QStringLiteral("partial-copy");
}

void NotePartialCopy(const QString& workFolder, const QString& folder, const QString& name) {
  QFile note(workFolder + QDir::separator() + kPartialCopy);
  if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
    note.write(Platform::PathBytes(folder) + '\0' + Platform::PathBytes(name));
}

void RemoveLeftovers(const QString& workFolder) {
  QFile note(workFolder + QDir::separator() + kPartialCopy);
  if (note.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> parts = note.readAll().split('\0');
    if (parts.size() == 2)
      Platform::RemovePartialCopy(Platform::PathFromBytes(parts[0]),
                                  Platform::PathFromBytes(parts[1]));
    note.remove();
  }
  // The work folder is the user's alone: whatever partial files are in it are the program's.
  Platform::RemovePartialCopies(workFolder);
  const QDir work(workFolder);
  for (const QString& name :
       work.entryList({QStringLiteral(".encoder-*")}, QDir::Files | QDir::Hidden))
    QFile::remove(work.filePath(name));
}
