/*
 * Paints a 32-pixel gear on each call. Eight teeth are drawn around the centre, then a filled disc
 * over their inner ends, then the middle is cleared to make the hole.
 */
#include "app/gear_icon.h"

#include <QPainter>
#include <QPixmap>

namespace lumerin {

QIcon GearIcon() {
  constexpr int kSize = 32;
  constexpr int kTeeth = 8;
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(kSize / 2.0, kSize / 2.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(64, 64, 64));
  for (int tooth = 0; tooth < kTeeth; ++tooth) {
    // Each tooth runs from 15 to 7 pixels above the centre, so the 10.5 radius disc covers its
    // inner end.
    painter.drawRect(QRectF(-3.0, -15.0, 6.0, 8.0));
    painter.rotate(360.0 / kTeeth);
  }
  painter.drawEllipse(QPointF(0, 0), 10.5, 10.5);
  // Clear mode sets pixels to transparent instead of painting over them, which cuts the hole.
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.drawEllipse(QPointF(0, 0), 4.5, 4.5);
  return QIcon(pixmap);
}

}  // namespace lumerin
