// Takes the place of the desktop for one URL scheme and records what it is
// asked to open (QDesktopServices::openUrl), so no browser is ever started.
#ifndef LUMERIN_TESTSUPPORT_WINDOW_URL_RECORDER_H_
#define LUMERIN_TESTSUPPORT_WINDOW_URL_RECORDER_H_

#include <QObject>
#include <QString>
#include <QUrl>
#include <vector>

namespace lumerin::testsupport {

class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Records the URLs of `scheme` from now until it is destroyed.
  explicit UrlRecorder(const QString& scheme);
  ~UrlRecorder() override;

  UrlRecorder(const UrlRecorder&) = delete;
  UrlRecorder& operator=(const UrlRecorder&) = delete;

  // Further URLs are opened (and recorded).
  void Accept();
  // Further attempts fail, as when no program takes the URL.
  void Refuse();

  // What was opened, oldest first.
  std::vector<QUrl> opened;

 public slots:
  void Open(const QUrl& url);

 private:
  QString scheme_;
};

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_WINDOW_URL_RECORDER_H_
