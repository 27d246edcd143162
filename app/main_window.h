// MainWindow, the program's one window, and the handlers of its controls.
//
// The window is 649 x 457 pixels inside its frame, cannot be resized or
// maximised, and holds 21 controls placed in absolute pixels: the text being
// edited (编辑框1) with its byte count (标签1) and the clear and count buttons;
// a shortening group (分组框1: key 编辑框6, 按钮3, result 编辑框7); a restoring
// group (分组框2: key 编辑框8, code 编辑框10, 按钮4, result 编辑框9, export 按钮5);
// and two hyperlink boxes. Each control's object name is its name above.
//
// Every handler reads the boxes it needs as Text (control_text.h), calls the
// logic (linkstore/, export.h) and writes the result back. Shortening and
// restoring read their inputs at the click and run as a BackgroundJob, so the
// window repaints and takes input while the link service works: for the
// job's length the cursor is busy, the job's button offers to cancel, the
// controls whose use would conflict are disabled, and a StatusNote beside the
// job's result shows its progress. When the job ends its result goes into its
// result box; a failure's reason stays in the note and the box's tool tip.
//
// The code box takes a bare code or a whole share link (service_links.h),
// which restores from the link's own service; the shortening result's
// context menu copies its code as a share link.
//
// The window's lower corner, beside the links and outside the 21 controls,
// holds a small gear that opens the settings dialog (settings_dialog.h), as
// does Ctrl+,. Once the dialog has saved, the next job goes to the service
// the settings now name, and the title's bracket names it.
//
// Captions and messages are written in Chinese and shown as written in a
// Chinese locale; other locales see them through Qt's translations
// (translation.h).
#ifndef LUMERIN_APP_MAIN_WINDOW_H_
#define LUMERIN_APP_MAIN_WINDOW_H_

#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/background_job.h"
#include "base/status.h"
#include "linkstore/link_service.h"
#include "linkstore/service_address.h"
#include "localservice/configured_service.h"
#include "settings/settings.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace lumerin {

class HyperlinkBox;
class SettingsDialog;
class StatusNote;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // The client area inside the frame, and the outer size the window is
  // centred by.
  static constexpr int kClientWidth = 649;
  static constexpr int kClientHeight = 457;
  static constexpr int kOuterWidth = 655;
  static constexpr int kOuterHeight = 491;

  // Builds the window and its controls, still hidden, centred on the primary
  // screen, and runs the window-created handler: 标签1 shows the byte count of
  // the usage text (usage_text.h) and 按钮5 is disabled. Shortening and restoring go to
  // our own service at `service` (until UseSettings names another); exports are written into
  // `runDirectory` (normally RunDirectory(), the program's own directory) or, when that cannot take
  // them, into `documentsDirectory` (see WriteExport).
  MainWindow(ServiceAddress service, std::string runDirectory,
             std::string documentsDirectory = UserDocumentsDirectory());
  // A running job is asked to stop and waited for (a request in flight is
  // abandoned within about a second); its result is dropped.
  ~MainWindow() override;

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Runs `prepare` on the job's thread before every shortening and
  // restoring; when it fails the job fails with its message, sending
  // nothing. The program passes the start of the per-user service here, so
  // a service that has stopped since the window opened is started again by
  // the next job. Without it (the default) jobs go straight to the service.
  void SetServicePreparation(std::function<Status()> prepare) {
    service_.prepare = std::move(prepare);
  }

  // Bounds every later shortening and restoring as a whole: once `limit` has
  // passed since the job began, waits a busy service asks for included, the
  // job ends with the timed-out (or busy) reason. Zero, the default, bounds
  // each request alone. The program passes the `timeout` setting.
  void SetJobTimeLimit(std::chrono::seconds limit) { jobTimeLimit_ = limit; }

  // Reads the settings of `sources` and takes from them, for every later
  // shortening and restoring, the service (with its kind, credentials and
  // ca-file; a per-user service is started when a job needs it), the
  // parallelism, the job's time limit and the record format new texts are
  // sealed in; the title names the service and 链接服务 its home page. The
  // settings dialog shows them and saves into sources.userFile, after which
  // they are read again. Returns what was read (the program prints its
  // warnings), or why they cannot be used: the window then keeps what it had.
  StatusOr<LoadedSettings> UseSettings(SettingsSources sources);

  // Opens the settings dialog, window-modal, or brings the open one forward.
  // The gear in the window's corner and Ctrl+, call it.
  void OpenSettings();

  // The user's documents folder (where exports go when the program's own
  // directory does not take them), as the desktop names it.
  [[nodiscard]] static std::string UserDocumentsDirectory();

  // True from the click that starts a shortening or restoring until its
  // result is in its box.
  [[nodiscard]] bool IsJobRunning() const { return job_.IsRunning(); }

 signals:
  // The running shortening or restoring has made `done` of its `total`
  // requests.
  void JobProgressed(int done, int total);
  // A shortening or restoring has written its result into its box.
  void JobFinished();

 private:
  enum class JobKind { kNone, kShorten, kRestore };

  void BuildControls();
  void DescribeControls();
  void ConnectHandlers();
  void OnWindowCreated();

  void OnClearClicked();    // 按钮1: empties 编辑框1, nothing else
  void OnCountClicked();    // 按钮2: the byte count of 编辑框1 into 标签1
  void OnShortenClicked();  // 按钮3: 编辑框1 sealed with 编辑框6, code into 编辑框7
  void OnRestoreClicked();  // 按钮4: code 编辑框10 with key 编辑框8 into 编辑框9
  void OnExportClicked();   // 按钮5: 编辑框9 into the export file

  // Makes `settings` those of every later job; fails, keeping the current
  // ones, when they name no service that can be opened.
  [[nodiscard]] Status ApplySettings(const Settings& settings);
  void OnSettingsSaved();
  // The title with `service` in its bracket: 本机短链 for this machine's own.
  void ShowServiceInTitle(const QString& service);

  // The context menu of 编辑框7 at `position`: the line edit's own entries,
  // then "复制为链接", which puts the share link of the box's code on the
  // clipboard (with the random key of the last shortening when the box
  // holds its code); greyed when the box holds no code.
  void OnCodeResultMenu(const QPoint& position);
  // A click on the running job's button: cancels the job, unless it is the
  // second click of a double click that started it.
  void OnSecondClick();
  // Puts the window into its state for a running job of `kind` and starts it.
  void StartJob(JobKind kind, BackgroundJob::Work work);
  void OnJobProgressed(int done, int total);
  void OnJobFinished(const JobResult& result);
  // The button that starts (and cancels) a job of `kind`, and its note.
  [[nodiscard]] QPushButton* JobButton(JobKind kind) const;
  [[nodiscard]] StatusNote* JobNote(JobKind kind) const;

  // What the next job goes to, with its links, its home page and its name;
  // a running job keeps the service it started with.
  ConfiguredService service_;
  // The authorities a pasted link's https service must come from.
  std::string caFile_;
  std::chrono::seconds jobTimeLimit_{0};  // see SetJobTimeLimit
  int parallelism_ = kDefaultParallelSetting;
  SealFormat seal_ = SealFormat::kCompatible;  // of the next shortening
  SettingsSources settingsSources_;            // see UseSettings
  Settings settings_;                          // the settings in force, as the dialog shows them
  const std::string runDirectory_;
  const std::string documentsDirectory_;

  BackgroundJob job_;
  JobKind runningJob_ = JobKind::kNone;
  QElapsedTimer jobClock_;            // since the click that started the running job
  bool shortenedWithoutKey_ = false;  // the running or last shortening had an empty key
  Text shortenedCode_;                // the last shortening's result
  Text shortenedLinkKey_;             // and the random key its link carries (JobResult)

  // Owned by the window through Qt's parent-child tree.
  QPlainTextEdit* textBox_ = nullptr;          // 编辑框1
  QLabel* countLabel_ = nullptr;               // 标签1
  QPushButton* clearButton_ = nullptr;         // 按钮1
  QPushButton* countButton_ = nullptr;         // 按钮2
  QLineEdit* shortenKeyBox_ = nullptr;         // 编辑框6
  QPushButton* shortenButton_ = nullptr;       // 按钮3
  QLineEdit* codeResultBox_ = nullptr;         // 编辑框7
  QLineEdit* restoreKeyBox_ = nullptr;         // 编辑框8
  QLineEdit* codeBox_ = nullptr;               // 编辑框10
  QPushButton* restoreButton_ = nullptr;       // 按钮4
  QPushButton* exportButton_ = nullptr;        // 按钮5
  QPlainTextEdit* restoredTextBox_ = nullptr;  // 编辑框9
  StatusNote* shortenNote_ = nullptr;          // between the rows of 分组框1
  StatusNote* restoreNote_ = nullptr;          // along the foot of 编辑框9
  HyperlinkBox* serviceLink_ = nullptr;        // 超级链接框2, the service's home page
  QToolButton* settingsButton_ = nullptr;      // the gear in the lower corner
  SettingsDialog* settingsDialog_ = nullptr;   // while it is open
};

}  // namespace lumerin

#endif  // LUMERIN_APP_MAIN_WINDOW_H_
