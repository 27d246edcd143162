// StatusNote: one line of words about the last or running job (its progress,
// why it failed, a warning about its result), drawn over free space of the
// window so that no control moves.
//
// A text longer than the note's width is cut with "…"; the whole text is then
// the note's tool tip. An empty text hides the note. The note never takes the
// keyboard focus; screen readers find it by its accessible name.
#ifndef LUMERIN_APP_STATUS_NOTE_H_
#define LUMERIN_APP_STATUS_NOTE_H_

#include <QLabel>
#include <QString>

namespace lumerin {

class StatusNote : public QLabel {
  Q_OBJECT

 public:
  // A hidden note at `geometry` inside `parent`, in the controls' font.
  StatusNote(QWidget* parent, const QRect& geometry, const QString& accessibleName);

  // Shows `text` (plain text, one line); an empty text hides the note.
  void Show(const QString& text);

  // The text last given to Show(), whole.
  [[nodiscard]] const QString& FullText() const { return fullText_; }

 private:
  QString fullText_;
};

}  // namespace lumerin

#endif  // LUMERIN_APP_STATUS_NOTE_H_
