/*
 * Implements the link widget. Enter and leave events set the hover flag, and a left click or
 * Return, Enter or Space calls Open. Each change of state calls update, so paintEvent redraws the
 * caption in TextColour. opened_ holds only the result of the last attempt, so a failed open turns
 * the caption back to the link colour.
 */
#include "app/hyperlink_box.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace lumerin {

HyperlinkBox::HyperlinkBox(const QString& caption, const QUrl& target, QWidget* parent)
    : QWidget(parent), caption_(caption), target_(target) {
  // Tab focus only: a mouse click opens the link without taking the focus.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

void HyperlinkBox::SetTarget(const QUrl& target) {
  target_ = target;
  opened_ = false;
  update();
}

QString HyperlinkBox::ShownText() const {
  return caption_.isEmpty() ? target_.toDisplayString() : caption_;
}

QColor HyperlinkBox::TextColour() const {
  if (hovered_) return kHoverColour;
  return opened_ ? kVisitedColour : kLinkColour;
}

void HyperlinkBox::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  painter.setPen(TextColour());
  painter.setFont(font());
  QRect drawn;
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, ShownText(), &drawn);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // Widens the frame 2 pixels on each side of the drawn text, clipped so it never leaves the
    // widget.
    focus.rect = drawn.adjusted(-2, 0, 2, 0).intersected(rect());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

void HyperlinkBox::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void HyperlinkBox::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

void HyperlinkBox::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class and open nothing.
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  Open();
}

void HyperlinkBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      Open();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void HyperlinkBox::Open() {
  // The result of openUrl replaces the old state, so a failure after a success shows the caption
  // blue again.
  opened_ = QDesktopServices::openUrl(target_);
  update();
}

}  // namespace lumerin
