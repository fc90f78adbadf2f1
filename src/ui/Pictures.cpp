#include "Pictures.h"

#include <QPainter>
#include <QPolygon>

// Two pictures woven into one: a blue and an orange panel side by side, joined by a band. On a
// grid of 16 units; data/pictoweave.svg draws the same.
void PaintProgramIcon(QPainter& painter, int size) {
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal unit = size / 16.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(40, 110, 200));
  painter.drawRoundedRect(QRectF(1 * unit, 2 * unit, 7 * unit, 12 * unit), unit, unit);
  painter.setBrush(QColor(240, 150, 40));
  painter.drawRoundedRect(QRectF(8 * unit, 2 * unit, 7 * unit, 12 * unit), unit, unit);
  painter.setBrush(QColor(255, 255, 255, 200));
  painter.drawRect(QRectF(1 * unit, 7 * unit, 14 * unit, 2 * unit));
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    PaintProgramIcon(painter, size);
    icon.addPixmap(pixmap);
  }
  return icon;
}

QPixmap ArrowPicture(bool up) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 40, 120), 1));
  painter.setBrush(QColor(30, 90, 220));
  QPolygon arrow({{16, 3}, {29, 16}, {21, 16}, {21, 29}, {11, 29}, {11, 16}, {3, 16}});
  if (!up) arrow = QTransform().translate(0, 32).scale(1, -1).map(arrow);
  painter.drawPolygon(arrow);
  return pixmap;
}
