// Draws the hand cursor (a Windows .cur file) and the desktop icon, and for Windows builds
// the program's icon file as well.
//   clipvario_art HAND-M.CUR clipvario.png [clipvario.ico]

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <cstdio>

#include "ui/Icon.h"

namespace {

constexpr int kSize = 32;
constexpr int kHotX = 11;  // the tip of the index finger
constexpr int kHotY = 1;

QImage DrawHand() {
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath hand;
  hand.addRoundedRect(QRectF(8.5, 1.5, 5, 16), 2.5, 2.5);     // index finger
  hand.addRoundedRect(QRectF(13.5, 9.5, 4.5, 10), 2.2, 2.2);  // middle finger
  hand.addRoundedRect(QRectF(18, 10.5, 4.5, 10), 2.2, 2.2);   // ring finger
  hand.addRoundedRect(QRectF(22.5, 12, 4, 9), 2, 2);          // little finger
  QPainterPath thumb;
  thumb.moveTo(9, 19);
  thumb.lineTo(4.5, 14.5);
  thumb.quadTo(2, 13.5, 3, 17);
  thumb.lineTo(8.5, 25);
  hand.addPath(thumb);
  hand.addRoundedRect(QRectF(8.5, 14, 18, 14.5), 5, 5);  // palm
  hand = hand.simplified();
  painter.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::white);
  painter.drawPath(hand);
  painter.setPen(QPen(QColor(0, 0, 0, 140), 0.9));
  for (qreal x : {13.5, 18.0, 22.5}) painter.drawLine(QPointF(x, 15), QPointF(x, 19));
  return image;
}

void Put16(QByteArray& out, quint16 value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

void Put32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

// An icon directory of type 2 (cursor) with one 32-bit image and its AND mask.
QByteArray CursorFile(const QImage& image) {
  QByteArray bitmap;
  Put32(bitmap, 40);
  Put32(bitmap, kSize);
  Put32(bitmap, kSize * 2);  // colour rows and mask rows
  Put16(bitmap, 1);
  Put16(bitmap, 32);
  for (int i = 0; i < 6; ++i) Put32(bitmap, 0);
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; ++x) Put32(bitmap, image.pixel(x, y));  // BGRA, bottom-up
  for (int y = kSize - 1; y >= 0; --y) {
    quint32 row = 0;
    for (int x = 0; x < kSize; ++x)
      if (qAlpha(image.pixel(x, y)) == 0) row |= 1u << (31 - x);
    Put32(bitmap, qToBigEndian(row));  // mask bits run from the left, most significant first
  }
  QByteArray file;
  Put16(file, 0);
  Put16(file, 2);
  Put16(file, 1);
  file.append(char(kSize));
  file.append(char(kSize));
  file.append(char(0));
  file.append(char(0));
  Put16(file, kHotX);
  Put16(file, kHotY);
  Put32(file, static_cast<quint32>(bitmap.size()));
  Put32(file, 22);
  return file + bitmap;
}

// An icon directory of type 1 with the icon drawn at each size, each image stored as PNG.
QByteArray IconFile() {
  const int sizes[] = {16, 24, 32, 48, 256};
  QList<QByteArray> images;
  for (const int side : sizes) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    DrawApplicationIcon(side).save(&buffer, "PNG");
    images << png;
  }
  QByteArray file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, quint16(images.size()));
  quint32 offset = 6 + 16 * quint32(images.size());
  for (qsizetype i = 0; i < images.size(); ++i) {
    const int side = sizes[i];
    file.append(char(side >= 256 ? 0 : side));  // 0 stands for 256
    file.append(char(side >= 256 ? 0 : side));
    file.append(char(0));
    file.append(char(0));
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, quint32(images[i].size()));
    Put32(file, offset);
    offset += quint32(images[i].size());
  }
  for (const QByteArray& png : images) file += png;
  return file;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication application(argc, argv);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: clipvario_art CURSOR.cur ICON.png [ICON.ico]\n");
    return 2;
  }
  QFile cursor(QString::fromLocal8Bit(argv[1]));
  if (!cursor.open(QIODevice::WriteOnly) || cursor.write(CursorFile(DrawHand())) < 0) return 1;
  cursor.close();
  if (argc == 4) {
    QFile icon(QString::fromLocal8Bit(argv[3]));
    if (!icon.open(QIODevice::WriteOnly) || icon.write(IconFile()) < 0) return 1;
  }
  return DrawApplicationIcon(256).save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
