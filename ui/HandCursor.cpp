#include "ui/HandCursor.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

#include "ui/ErrorBox.h"

QString HandCursorPath(const QString& programFolder) {
  return programFolder + QDir::separator() + QStringLiteral("HAND-M.CUR");
}

QCursor LoadHandCursor(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw AppError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()),
                   ErrorCode::PermissionDenied);
  const QByteArray bytes = file.readAll();
  // A cursor file is an icon directory of type 2 whose first entry holds the hot spot.
  if (bytes.size() < 22 || qFromLittleEndian<quint16>(bytes.constData() + 2) != 2)
    throw AppError(QStringLiteral("%1 is not a cursor file.").arg(path));
  const int hotX = qFromLittleEndian<quint16>(bytes.constData() + 10);
  const int hotY = qFromLittleEndian<quint16>(bytes.constData() + 12);
  QImageReader reader(path, "cur");
  const QImage image = reader.read();
  if (image.isNull())
    throw AppError(QStringLiteral("Cannot read the cursor %1: %2").arg(path, reader.errorString()));
  return QCursor(QPixmap::fromImage(image), hotX, hotY);
}
