#include "ui/Icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QImage DrawApplicationIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 64.0, size / 64.0);

  // A rounded tile with a play triangle and two speed strokes in front of it.
  QLinearGradient tile(0, 0, 64, 64);
  tile.setColorAt(0, QColor(0x2f, 0x80, 0xed));
  tile.setColorAt(1, QColor(0x1b, 0x4f, 0xa8));
  painter.setPen(Qt::NoPen);
  painter.setBrush(tile);
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);

  QPainterPath play;
  play.moveTo(25, 17);
  play.lineTo(50, 32);
  play.lineTo(25, 47);
  play.closeSubpath();
  painter.setBrush(Qt::white);
  painter.drawPath(play);

  QPen stroke(QColor(255, 255, 255, 210), 4.5, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(stroke);
  painter.drawLine(QPointF(9, 26), QPointF(18, 26));
  painter.drawLine(QPointF(12, 38), QPointF(18, 38));
  return image;
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(DrawApplicationIcon(size)));
  return icon;
}
