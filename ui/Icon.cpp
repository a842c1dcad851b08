/*
 * Draws the program icon with QPainter on a 64-unit grid scaled to any pixel size, and wraps the
 * drawing in a QIcon engine so that each size is painted only when Qt asks for it. Pixmaps go into
 * the global QPixmapCache under a key that holds the side, so a second request for the same size
 * reuses the first drawing.
 */
#include "ui/Icon.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

namespace {

// Paints the icon at the size asked for, when it is asked for: nothing is drawn at start.
class DrawnIconEngine : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    // A rectangle that is not square gets an image of its shorter side, and drawImage stretches it
    // to fill the rectangle.
    painter->drawImage(rect, DrawApplicationIcon(std::min(rect.width(), rect.height())));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    const QString key = QStringLiteral("clipvario-icon-%1").arg(side);
    QPixmap drawn;
    // When the cache has evicted the entry, find fails and the icon is simply drawn again.
    if (!QPixmapCache::find(key, &drawn)) {
      drawn = QPixmap::fromImage(DrawApplicationIcon(side));
      QPixmapCache::insert(key, drawn);
    }
    return drawn;
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    // These are the sizes offered to Qt; pixmap still draws any other size it is asked for.
    return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
  }
  QIconEngine* clone() const override { return new DrawnIconEngine; }
  QString key() const override { return QStringLiteral("clipvario"); }
};

}  // namespace

QImage DrawApplicationIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Example: size 32 gives a scale of 0.5, so the tile drawn from 2 to 62 covers pixels 1 to 31.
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
  return QIcon(new DrawnIconEngine);
}
