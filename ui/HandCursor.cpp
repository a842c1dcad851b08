/*
 * Loads a .cur cursor file into a QCursor, with the hot spot taken from the file's first directory
 * entry. LoadHandCursor checks the header, tries ThirtyTwoBitImage for the common 32-bit layout,
 * and falls back to Qt's "cur" image reader for anything else. U16 and U32 read little-endian
 * values at a byte offset.
 */
#include "ui/HandCursor.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

namespace {

quint16 U16(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint16>(bytes.constData() + at);
}
quint32 U32(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The common case read directly: a first image of 32 bits a pixel with its alpha, stored
// bottom-up. Anything else goes to the image plugin.
QImage ThirtyTwoBitImage(const QByteArray& bytes) {
  // Offsets 14 and 18 are the first entry's data size and data offset: the 6-byte header plus 8
  // and 12 bytes into the 16-byte entry.
  const quint32 size = U32(bytes, 14);
  const quint32 offset = U32(bytes, 18);
  if (offset + 40 > quint32(bytes.size()) || offset + size > quint32(bytes.size())) return {};
  const qint32 width = static_cast<qint32>(U32(bytes, offset + 4));
  // The stored height counts the colour image and its mask together, so the image is half of it: a
  // 32x32 cursor stores 64.
  const qint32 height = static_cast<qint32>(U32(bytes, offset + 8)) / 2;
  if (U32(bytes, offset) != 40 || U16(bytes, offset + 14) != 32 || U32(bytes, offset + 16) != 0 ||
      width <= 0 || width > 256 || height <= 0 || height > 256)
    return {};
  const qsizetype pixels = offset + 40;
  // Example: a 32x32 image needs 32*32*4 = 4096 pixel bytes after the 40-byte header.
  if (pixels + qsizetype(width) * height * 4 > bytes.size()) return {};
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, height - 1 - y, U32(bytes, pixels + (qsizetype(y) * width + x) * 4));
  return image;
}

}  // namespace

QString HandCursorPath(const QString& programFolder) {
  return programFolder + QDir::separator() + QStringLiteral("HAND-M.CUR");
}

Outcome<QCursor> LoadHandCursor(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return Failure{QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()),
                   ErrorCode::PermissionDenied};
  const QByteArray bytes = file.readAll();
  // A cursor file is an icon directory of type 2 whose first entry holds the hot spot.
  if (bytes.size() < 22 || U16(bytes, 2) != 2)
    return Failure{QStringLiteral("%1 is not a cursor file.").arg(path)};
  QImage image = ThirtyTwoBitImage(bytes);
  if (image.isNull()) {
    QImageReader reader(path, "cur");
    image = reader.read();
    if (image.isNull())
      return Failure{
          QStringLiteral("Cannot read the cursor %1: %2").arg(path, reader.errorString())};
  }
  // The hot spot comes from the first entry at offsets 10 and 12, whichever path decoded the
  // image.
  return QCursor(QPixmap::fromImage(image), U16(bytes, 10), U16(bytes, 12));
}
