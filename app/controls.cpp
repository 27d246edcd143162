/*
 * Makes the window's controls: each maker creates its widget as a child of `parent`, which then
 * owns and deletes it, runs it through Place for the name, geometry, shared font and focus rule,
 * adds the settings of its own kind and hands back the raw pointer. ControlFont is called once per
 * control, so a missing family is checked again on every call, and the substitution it may
 * register holds for every QFont of that family in the process.
 */
#include "app/controls.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <limits>

#include "app/hyperlink_box.h"

namespace lumerin {

namespace {

// Gives `control` its name, place, font and, for what is not meant to take
// the keyboard focus, no focus.
void Place(QWidget* control, const QString& name, const QRect& geometry, bool tabStop) {
  control->setObjectName(name);
  control->setGeometry(geometry);
  control->setFont(ControlFont());
  // With `tabStop` true the widget keeps its own default focus policy, which a maker may still
  // change afterwards, as AddHyperlinkBox does.
  if (!tabStop) control->setFocusPolicy(Qt::NoFocus);
}

void UseBlackOnWhite(QWidget* box) {
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  box->setPalette(palette);
}

}  // namespace

QFont ControlFont() {
  const QString family = QString::fromUtf8(kControlFontFamily);
  if (!QFontDatabase::hasFamily(family)) {
    QFont::insertSubstitution(family, QString::fromUtf8(kControlFontSubstitute));
  }
  QFont font(family);
  // A pixel size rather than a point size, so the character height stays 12 pixels whatever the
  // screen's dots per inch.
  font.setPixelSize(kControlFontPixelHeight);
  font.setWeight(QFont::Normal);
  return font;
}

QPlainTextEdit* AddMultiLineBox(QWidget* parent, const QString& name, const QRect& geometry) {
  auto* box = new QPlainTextEdit(parent);
  Place(box, name, geometry, /*tabStop=*/true);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setTabChangesFocus(true);
  box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  UseBlackOnWhite(box);
  return box;
}

QLineEdit* AddLineBox(QWidget* parent, const QString& name, const QRect& geometry) {
  auto* box = new QLineEdit(parent);
  Place(box, name, geometry, /*tabStop=*/true);
  // QLineEdit otherwise cuts its text at 32767 characters, which would silently shorten a long
  // pasted text.
  box->setMaxLength(std::numeric_limits<int>::max());
  box->setFrame(true);
  UseBlackOnWhite(box);
  return box;
}

QLabel* AddLabel(QWidget* parent, const QString& name, const QRect& geometry,
                 const QString& caption, const QColor& colour) {
  auto* label = new QLabel(caption, parent);
  Place(label, name, geometry, /*tabStop=*/false);
  // Plain text, so a caption holding '<' or '&' is shown as it stands and never read as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setWordWrap(false);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QPushButton* AddButton(QWidget* parent, const QString& name, const QRect& geometry,
                       const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  Place(button, name, geometry, /*tabStop=*/true);
  // Neither auto-default nor default, so Enter in a box never presses this button.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QGroupBox* AddGroupBox(QWidget* parent, const QString& name, const QRect& geometry,
                       const QString& caption) {
  auto* group = new QGroupBox(caption, parent);
  Place(group, name, geometry, /*tabStop=*/false);
  group->setAlignment(Qt::AlignLeft);
  group->setFlat(false);
  return group;
}

HyperlinkBox* AddHyperlinkBox(QWidget* parent, const QString& name, const QRect& geometry,
                              const QString& caption, const QUrl& target) {
  auto* link = new HyperlinkBox(caption, target, parent);
  Place(link, name, geometry, /*tabStop=*/true);
  link->setFocusPolicy(Qt::TabFocus);  // reached by Tab, never taken by a click
  return link;
}

}  // namespace lumerin
