#include "convert/CarriedPrograms.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryFile>

#include "base/Paths.h"
#include "base/Platform.h"

namespace {

// A program the build carries as the resource :/encoder/NAME; `what` names it to the user.
Outcome<QByteArray> CarriedProgram(const QString& name, const QString& what) {
  QFile resource(QStringLiteral(":/encoder/") + name);
  if (!resource.open(QIODevice::ReadOnly))
    return Failure{QStringLiteral("This build of Clipvario carries no %1.").arg(what),
                   ErrorCode::FileNotFound};
  return resource.readAll();
}

}  // namespace

Outcome<QByteArray> CarriedEncoder() {
  return CarriedProgram(QStringLiteral("ffmpeg"), QStringLiteral("encoder"));
}

QString EncoderFileName() {
  return QStringLiteral("ffmpeg") + QLatin1String(Platform::kExecutableSuffix);
}

Outcome<QByteArray> CarriedProber() {
  return CarriedProgram(QStringLiteral("prober"), QStringLiteral("prober"));
}

QString ProberFileName() {
  return QStringLiteral("prober") + QLatin1String(Platform::kExecutableSuffix);
}

Outcome<QString> EnsureProgramFile(const QString& workFolder, const QString& fileName,
                                   const QString& what, const QByteArray& bytes,
                                   const QString& shownFolder) {
  const QString path = workFolder + QDir::separator() + fileName;
  // A program file is run only when it holds exactly the carried bytes and is ours.
  if (Platform::IsOwnFileHolding(path, bytes)) return path;
  const auto cannotWrite = [&](const Failure& why) {
    return Failure{QStringLiteral("Cannot write %1 into %2: %3").arg(what, shownFolder, why.reason),
                   why.code};
  };
  QString partialName;
  {
    // Only a fresh name is taken here. A temporary file keeps its handle open until it is
    // destroyed, and Windows renames no file that is still open.
    QTemporaryFile partial(workFolder + QDir::separator() + QStringLiteral(".encoder-XXXXXX"));
    partial.setAutoRemove(false);
    if (!partial.open()) return cannotWrite({partial.errorString(), ErrorCode::PermissionDenied});
    partialName = partial.fileName();
  }
  // Gone once placed; left behind by nothing that fails on the way.
  const auto removePartial = qScopeGuard([&] { QFile::remove(partialName); });
  if (const Outcome<> written = WriteBytesToFile(bytes, partialName); !written.ok())
    return cannotWrite(written.failure());
  if (const Outcome<> placed = Platform::PlaceExecutable(partialName, path); !placed.ok())
    return Failure{
        QStringLiteral("Cannot place %1 in %2: %3").arg(what, shownFolder, placed.reason()),
        ErrorCode::PermissionDenied};
  return path;
}
