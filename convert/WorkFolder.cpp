#include "convert/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "convert/PathUtils.h"
#include "ui/ErrorBox.h"

QString TemporaryFolder() {
  const QString temp = qEnvironmentVariable("TEMP");
  if (!temp.isEmpty()) return temp;
  return QDir::toNativeSeparators(QDir::tempPath());
}

QString PrivateWorkFolder(const QString& temporaryFolder) {
  const QString folder =
      CollapseBackslashes(temporaryFolder + QDir::separator() + QStringLiteral("clipvario-") +
                          QString::number(::getuid()));
  const QByteArray name = QFile::encodeName(folder);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
    const int code = errno == ENOENT ? ErrorCode::PathNotFound : ErrorCode::PermissionDenied;
    throw AppError(QStringLiteral("Cannot create the temporary folder %1: %2")
                       .arg(folder, QString::fromLocal8Bit(std::strerror(errno))),
                   code);
  }
  // Somebody else may have made it first in a shared folder: use it only when it is ours.
  struct stat info;
  if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::getuid()) {
    throw AppError(
        QStringLiteral("The temporary folder %1 is not a folder of yours and is not used.")
            .arg(folder),
        ErrorCode::PermissionDenied);
  }
  if ((info.st_mode & 0077) != 0 && ::chmod(name.constData(), 0700) != 0)
    throw AppError(QStringLiteral("Cannot make the temporary folder %1 private.").arg(folder),
                   ErrorCode::PermissionDenied);
  return folder;
}

QByteArray CarriedEncoder() {
  QFile resource(QStringLiteral(":/encoder/ffmpeg"));
  if (!resource.open(QIODevice::ReadOnly))
    throw AppError(QStringLiteral("This build of Clipvario carries no encoder."),
                   ErrorCode::FileNotFound);
  return resource.readAll();
}

QString EncoderFileName() {
#ifdef Q_OS_WIN
  return QStringLiteral("ffmpeg.exe");
#else
  return QStringLiteral("ffmpeg");
#endif
}

QString EnsureEncoderFile(const QString& workFolder, const QByteArray& bytes) {
  const QString path = workFolder + QDir::separator() + EncoderFileName();
  // An encoder file is run only when it holds exactly the carried bytes and is ours.
  {
    struct stat info;
    QFile existing(path);
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::getuid() && info.st_size == bytes.size() &&
        existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) {
      if ((info.st_mode & 0777) != 0700) ::chmod(QFile::encodeName(path).constData(), 0700);
      return path;
    }
  }
  QTemporaryFile partial(workFolder + QDir::separator() + QStringLiteral(".encoder-XXXXXX"));
  partial.setAutoRemove(true);
  if (!partial.open())
    throw AppError(QStringLiteral("Cannot write the encoder into %1: %2")
                       .arg(workFolder, partial.errorString()),
                   ErrorCode::PermissionDenied);
  const QString partialName = partial.fileName();
  partial.close();
  WriteBytesToFile(bytes, partialName);
  if (::chmod(QFile::encodeName(partialName).constData(), 0700) != 0 ||
      ::rename(QFile::encodeName(partialName).constData(), QFile::encodeName(path).constData()) !=
          0) {
    throw AppError(QStringLiteral("Cannot place the encoder at %1: %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                   ErrorCode::PermissionDenied);
  }
  partial.setAutoRemove(false);
  return path;
}
