/*
 * Shows one plain-text line at a fixed place, keeping the whole text in fullText_ while the label
 * shows a copy cut to fit the width.
 */
#include "app/status_note.h"

#include <QFontMetrics>

#include "app/controls.h"

namespace lumerin {

StatusNote::StatusNote(QWidget* parent, const QRect& geometry, const QString& accessibleName)
    : QLabel(parent) {
  setGeometry(geometry);
  setFont(ControlFont());
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setWordWrap(false);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(accessibleName);
  hide();
}

void StatusNote::Show(const QString& text) {
  fullText_ = text;
  const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, contentsRect().width());
  setText(shown);
  // The tool tip holds the whole text only when eliding cut something; a text that fits gets an
  // empty tool tip.
  setToolTip(shown == text ? QString() : text);
  setVisible(!text.isEmpty());
}

}  // namespace lumerin
