#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolButton>
#include <memory>
#include <optional>
#include <utility>

#include "app/control_text.h"
#include "app/controls.h"
#include "app/export.h"
#include "app/export_message.h"
#include "app/gear_icon.h"
#include "app/hyperlink_box.h"
#include "app/message_box.h"
#include "app/problem_words.h"
#include "app/readme_path.h"
#include "app/service_links.h"
#include "app/settings_dialog.h"
#include "app/status_note.h"
#include "app/transfer_reason.h"
#include "app/usage_text.h"
#include "base/default_service.h"
#include "base/run_directory.h"
#include "linkstore/record_format.h"
#include "linkstore/restoring.h"
#include "linkstore/shortening.h"
#include "linkstore/transfer.h"
#include "localservice/configured_service.h"
#include "text/text_basic.h"
#include "text/text_convert.h"

namespace lumerin {

namespace {

// The note between the rows of 分组框1, where no control stands.
constexpr QRect kShortenNoteGeometry(8, 40, 264, 20);

// The settings gear: right of 超级链接框2, below 分组框1 and left of 分组框2,
// on the links' line, where no control stands.
constexpr QRect kSettingsButtonGeometry(262, 432, 24, 24);

// The options of a job's transfer: parts in parallel, progress reported to
// the window, stopped by the job's cancel, and over once `timeLimit` (when
// not zero) has passed from now.
TransferOptions JobTransferOptions(std::stop_token stop,
                                   const BackgroundJob::ProgressReport& report,
                                   std::chrono::seconds timeLimit, int parallelism) {
  TransferOptions options;
  options.parallelism = parallelism;
  options.onProgress = report;
  options.stop = std::move(stop);
  if (timeLimit.count() > 0) options.deadline = std::chrono::steady_clock::now() + timeLimit;
  return options;
}

// The job's result from the outcome of a transfer with the service at
// `host`.
JobResult ResultOf(const TransferOutcome& outcome, std::string_view host) {
  return JobResult{
      .text = outcome.text, .reason = TransferReason(outcome, host), .linkKey = outcome.linkKey};
}

// What the title's bracket says of our own service at `address`.
// The service's name in messages: its label, or the per-user service's host.
std::string MessageHost(const ConfiguredService& service) {
  return service.label.empty() ? std::string(kLocalServiceHost) : service.label;
}

// The failed job's result when `prepare` (see SetServicePreparation) fails;
// nullopt when there is none or it succeeds.
std::optional<JobResult> UnpreparedService(const std::function<Status()>& prepare) {
  if (!prepare) return std::nullopt;
  const Status status = prepare();
  if (status.ok()) return std::nullopt;
  return JobResult{.text = Text(kFailureResult), .reason = ServiceStartProblem(status)};
}

}  // namespace

MainWindow::MainWindow(ServiceAddress service, std::string runDirectory,
                       std::string documentsDirectory)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      service_(OurServiceAt(service, nullptr)),
      caFile_(service.caFile),
      runDirectory_(std::move(runDirectory)),
      documentsDirectory_(std::move(documentsDirectory)) {
  setObjectName(QStringLiteral("MainWindow"));
  ShowServiceInTitle(QString::fromStdString(service_.label));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(ControlFont());
  // The face colour of dialogs and buttons.
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  move(screen.x() + (screen.width() - kOuterWidth) / 2,
       screen.y() + (screen.height() - kOuterHeight) / 2);

  BuildControls();
  DescribeControls();
  ConnectHandlers();
  OnWindowCreated();
}

MainWindow::~MainWindow() {
  // The busy cursor belongs to the running job, which ends with the window.
  if (job_.IsRunning()) QGuiApplication::restoreOverrideCursor();
}

void MainWindow::BuildControls() {
  // Created bottom first: Qt stacks later siblings over earlier ones.
  textBox_ = AddMultiLineBox(this, QStringLiteral("编辑框1"), QRect(0, 0, 648, 288));
  SetBoxText(*textBox_, UsageText());
  countLabel_ = AddLabel(this, QStringLiteral("标签1"), QRect(8, 296, 248, 24), tr("标签"),
                         QColor(255, 0, 0));

  QGroupBox* shortening =
      AddGroupBox(this, QStringLiteral("分组框1"), QRect(8, 328, 280, 96), tr("文本缩短"));
  codeResultBox_ = AddLineBox(shortening, QStringLiteral("编辑框7"), QRect(96, 60, 80, 20));
  QLabel* codeResultLabel =
      AddLabel(shortening, QStringLiteral("标签7"), QRect(8, 60, 80, 24), tr("缩短后的文本："));
  shortenButton_ =
      AddButton(shortening, QStringLiteral("按钮3"), QRect(184, 16, 80, 24), tr("缩短"));
  QLabel* shortenKeyLabel =
      AddLabel(shortening, QStringLiteral("标签6"), QRect(8, 20, 64, 24), tr("文本密匙："));
  shortenKeyBox_ = AddLineBox(shortening, QStringLiteral("编辑框6"), QRect(96, 20, 80, 20));

  QGroupBox* restoring =
      AddGroupBox(this, QStringLiteral("分组框2"), QRect(296, 288, 352, 160), tr("文本还原"));
  restoredTextBox_ = AddMultiLineBox(restoring, QStringLiteral("编辑框9"), QRect(8, 76, 336, 76));
  restoreButton_ = AddButton(restoring, QStringLiteral("按钮4"), QRect(16, 48, 80, 24), tr("还原"));
  QLabel* restoreKeyLabel =
      AddLabel(restoring, QStringLiteral("标签8"), QRect(8, 20, 64, 24), tr("文本密匙："));
  restoreKeyBox_ = AddLineBox(restoring, QStringLiteral("编辑框8"), QRect(80, 20, 80, 20));
  codeBox_ = AddLineBox(restoring, QStringLiteral("编辑框10"), QRect(256, 16, 80, 20));
  QLabel* codeLabel =
      AddLabel(restoring, QStringLiteral("标签10"), QRect(168, 16, 88, 24), tr("缩短后的文本："));
  QLabel* restoredTextLabel =
      AddLabel(restoring, QStringLiteral("标签9"), QRect(112, 48, 80, 24), tr("还原后的文本："));
  exportButton_ = AddButton(restoring, QStringLiteral("按钮5"), QRect(208, 48, 120, 24),
                            tr("导出还原文本(txt)"));

  clearButton_ = AddButton(this, QStringLiteral("按钮1"), QRect(176, 296, 56, 24), tr("清空文本"));
  countButton_ = AddButton(this, QStringLiteral("按钮2"), QRect(232, 296, 56, 24), tr("读取字数"));
  HyperlinkBox* readmeLink =
      AddHyperlinkBox(this, QStringLiteral("超级链接框1"), QRect(32, 432, 96, 24), tr("项目说明"),
                      QUrl::fromLocalFile(QFile::decodeName(ReadmePath(RunDirectory()).c_str())));
  serviceLink_ = AddHyperlinkBox(this, QStringLiteral("超级链接框2"), QRect(152, 432, 96, 24),
                                 tr("链接服务"), ServiceHomePage(service_));

  // The notes lie over free space and over no control: between the two rows
  // of 分组框1, and along the foot of 编辑框9's text area, left of its scroll bar.
  shortenNote_ = new StatusNote(shortening, kShortenNoteGeometry, tr("缩短的进度和结果"));
  QRect foot = restoredTextBox_->contentsRect();
  foot.setRight(foot.right() - restoredTextBox_->verticalScrollBar()->sizeHint().width());
  foot.setTop(foot.bottom() - 17);
  restoreNote_ = new StatusNote(restoredTextBox_, foot, tr("还原的进度和结果"));
  restoreNote_->setAutoFillBackground(true);

  // Outside the 21 controls, so it has no name among theirs.
  settingsButton_ = new QToolButton(this);
  settingsButton_->setGeometry(kSettingsButtonGeometry);
  settingsButton_->setIcon(GearIcon());
  settingsButton_->setAutoRaise(true);
  settingsButton_->setFocusPolicy(Qt::TabFocus);
  settingsButton_->setToolTip(tr("设置（Ctrl+,）"));
  settingsButton_->setAccessibleName(tr("设置"));

  // The result box's context menu offers its code as a share link.
  codeResultBox_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(codeResultBox_, &QWidget::customContextMenuRequested, this,
          &MainWindow::OnCodeResultMenu);

  shortenKeyLabel->setBuddy(shortenKeyBox_);
  codeResultLabel->setBuddy(codeResultBox_);
  restoreKeyLabel->setBuddy(restoreKeyBox_);
  codeLabel->setBuddy(codeBox_);
  restoredTextLabel->setBuddy(restoredTextBox_);
  countLabel_->setBuddy(textBox_);

  // Tab runs through the window top to bottom, left to right.
  setTabOrder(textBox_, clearButton_);
  setTabOrder(clearButton_, countButton_);
  setTabOrder(countButton_, shortenKeyBox_);
  setTabOrder(shortenKeyBox_, shortenButton_);
  setTabOrder(shortenButton_, codeResultBox_);
  setTabOrder(codeResultBox_, restoreKeyBox_);
  setTabOrder(restoreKeyBox_, codeBox_);
  setTabOrder(codeBox_, restoreButton_);
  setTabOrder(restoreButton_, exportButton_);
  setTabOrder(exportButton_, restoredTextBox_);
  setTabOrder(restoredTextBox_, readmeLink);
  setTabOrder(readmeLink, serviceLink_);
  setTabOrder(serviceLink_, settingsButton_);
}

void MainWindow::DescribeControls() {
  // What a screen reader says for each control; labels, buttons and group
  // boxes are also read by their captions.
  const struct {
    const char* name;
    QString accessibleName;
  } names[] = {
      {"编辑框1", tr("要缩短的文本")},  {"标签1", tr("文本长度")},
      {"按钮1", tr("清空文本")},        {"按钮2", tr("读取字数")},
      {"分组框1", tr("文本缩短")},      {"标签6", tr("文本密匙：")},
      {"编辑框6", tr("缩短用的密匙")},  {"按钮3", tr("缩短")},
      {"标签7", tr("缩短后的文本：")},  {"编辑框7", tr("缩短得到的代码")},
      {"分组框2", tr("文本还原")},      {"标签8", tr("文本密匙：")},
      {"编辑框8", tr("还原用的密匙")},  {"标签10", tr("缩短后的文本：")},
      {"编辑框10", tr("要还原的代码")}, {"按钮4", tr("还原")},
      {"标签9", tr("还原后的文本：")},  {"按钮5", tr("导出还原文本(txt)")},
      {"编辑框9", tr("还原后的文本")},  {"超级链接框1", tr("项目说明")},
      {"超级链接框2", tr("链接服务")},
  };
  for (const auto& entry : names) {
    if (auto* control = findChild<QWidget*>(QString::fromUtf8(entry.name))) {
      control->setAccessibleName(entry.accessibleName);
    }
  }
}

void MainWindow::ConnectHandlers() {
  connect(clearButton_, &QPushButton::clicked, this, &MainWindow::OnClearClicked);
  connect(countButton_, &QPushButton::clicked, this, &MainWindow::OnCountClicked);
  connect(shortenButton_, &QPushButton::clicked, this, &MainWindow::OnShortenClicked);
  connect(restoreButton_, &QPushButton::clicked, this, &MainWindow::OnRestoreClicked);
  connect(exportButton_, &QPushButton::clicked, this, &MainWindow::OnExportClicked);
  // Enter in a key or code box runs the action the box belongs to, but never
  // cancels one that runs.
  const auto shortenUnlessRunning = [this] {
    if (!job_.IsRunning()) OnShortenClicked();
  };
  const auto restoreUnlessRunning = [this] {
    if (!job_.IsRunning()) OnRestoreClicked();
  };
  connect(shortenKeyBox_, &QLineEdit::returnPressed, this, shortenUnlessRunning);
  connect(restoreKeyBox_, &QLineEdit::returnPressed, this, restoreUnlessRunning);
  connect(codeBox_, &QLineEdit::returnPressed, this, restoreUnlessRunning);
  connect(&job_, &BackgroundJob::Progressed, this, &MainWindow::OnJobProgressed);
  connect(&job_, &BackgroundJob::Finished, this, &MainWindow::OnJobFinished);
  connect(settingsButton_, &QToolButton::clicked, this, &MainWindow::OpenSettings);
  auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
  connect(settingsKey, &QShortcut::activated, this, &MainWindow::OpenSettings);
}

void MainWindow::OnWindowCreated() {
  OnCountClicked();
  exportButton_->setEnabled(false);
}

void MainWindow::OnClearClicked() { SetBoxText(*textBox_, Text()); }

void MainWindow::OnCountClicked() {
  const Text text = BoxText(*textBox_);
  countLabel_->setText(tr("文本长度：") + ControlFromText(NumberToText(TextLength(text))));
}

void MainWindow::OnShortenClicked() {
  if (job_.IsRunning()) {
    OnSecondClick();
    return;
  }
  const Text text = BoxText(*textBox_);
  const Text key = BoxText(*shortenKeyBox_);
  shortenedWithoutKey_ = key.empty();
  StartJob(JobKind::kShorten,
           [service = service_.service, host = MessageHost(service_), prepare = service_.prepare,
            limit = jobTimeLimit_, parallelism = parallelism_, seal = seal_, text,
            key](std::stop_token stop, const BackgroundJob::ProgressReport& report) {
             if (std::optional<JobResult> unprepared = UnpreparedService(prepare))
               return *unprepared;
             TransferOptions options =
                 JobTransferOptions(std::move(stop), report, limit, parallelism);
             options.seal = seal;
             return ResultOf(ShortenText(*service, text, key, options), host);
           });
}

void MainWindow::OnRestoreClicked() {
  if (job_.IsRunning()) {
    OnSecondClick();
    return;
  }
  // QString's trimming drops every Unicode blank, the full-width space too.
  const StatusOr<PastedCode> pasted =
      ReadPastedCode(codeBox_->text().trimmed().toStdString(), service_, caFile_);
  if (!pasted.ok()) {
    StartJob(JobKind::kRestore, [reason = LinkProblem(pasted.status())](
                                    std::stop_token, const BackgroundJob::ProgressReport&) {
      return JobResult{.text = Text(kFailureResult), .reason = reason};
    });
    return;
  }
  // Codes typed in go out in GB18030, as the box's text always has.
  const Text code = TextFromControl(QString::fromStdString(pasted->code));
  // A key the link carries belongs to that link, whatever the key box holds.
  const Text key = pasted->key ? TextFromControl(QString::fromStdString(*pasted->key))
                               : BoxText(*restoreKeyBox_);
  StartJob(JobKind::kRestore,
           [service = service_.service, host = MessageHost(service_), prepare = service_.prepare,
            link = pasted->link, limit = jobTimeLimit_, parallelism = parallelism_, code,
            key](std::stop_token stop, const BackgroundJob::ProgressReport& report) {
             TransferOptions options =
                 JobTransferOptions(std::move(stop), report, limit, parallelism);
             if (!link) {
               if (std::optional<JobResult> unprepared = UnpreparedService(prepare))
                 return *unprepared;
               return ResultOf(RestoreText(*service, code, key, options), host);
             }
             // Another service's link needs no start; one of the window's own does.
             if (std::optional<JobResult> unprepared = UnpreparedService(link->prepare))
               return *unprepared;
             return ResultOf(RestorePastedLink(*link, key, options),
                             link->host.empty() ? host : Text(link->host));
           });
}

void MainWindow::OnSecondClick() {
  // Only the running job's own button is enabled, so this is a cancel.
  if (jobClock_.elapsed() < QApplication::doubleClickInterval()) return;
  job_.Cancel();
  JobNote(runningJob_)->Show(tr("正在取消……"));
}

void MainWindow::StartJob(JobKind kind, BackgroundJob::Work work) {
  runningJob_ = kind;
  jobClock_.start();
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  JobButton(kind)->setText(tr("取消"));
  if (kind == JobKind::kShorten) {
    restoreButton_->setEnabled(false);
    shortenNote_->Show(tr("正在缩短……"));
  } else {
    shortenButton_->setEnabled(false);
    exportButton_->setEnabled(false);
    restoreNote_->Show(tr("正在还原……"));
  }
  job_.Start(std::move(work));
}

void MainWindow::OnJobProgressed(int done, int total) {
  emit JobProgressed(done, total);
  // Requests in flight still finish after a cancel; the note keeps saying so.
  if (job_.IsCancelling()) return;
  const QString progress = runningJob_ == JobKind::kShorten ? tr("正在缩短：%1 / %2 个请求")
                                                            : tr("正在还原：%1 / %2 个请求");
  JobNote(runningJob_)->Show(progress.arg(done).arg(total));
}

void MainWindow::OnJobFinished(const JobResult& result) {
  const JobKind kind = runningJob_;
  runningJob_ = JobKind::kNone;
  QGuiApplication::restoreOverrideCursor();
  QString note = result.reason;
  if (kind == JobKind::kShorten) {
    shortenButton_->setText(tr("缩短"));
    restoreButton_->setEnabled(true);
    SetBoxText(*codeResultBox_, result.text);
    shortenedCode_ = result.text;
    shortenedLinkKey_ = result.linkKey;
    if (note.isEmpty() && !result.linkKey.empty()) {
      note = tr("随机密匙只在链接里：请用右键菜单“复制为链接”分享");
    } else if (note.isEmpty() && shortenedWithoutKey_) {
      note = tr("未设密匙：任何拿到代码的人都能读出原文");
    }
    codeResultBox_->setToolTip(note);
  } else {
    restoreButton_->setText(tr("还原"));
    shortenButton_->setEnabled(true);
    SetBoxText(*restoredTextBox_, result.text);
    restoredTextBox_->setToolTip(note);
    exportButton_->setEnabled(true);
  }
  JobNote(kind)->Show(note);
  emit JobFinished();
}

void MainWindow::OnCodeResultMenu(const QPoint& position) {
  const std::unique_ptr<QMenu> menu(codeResultBox_->createStandardContextMenu());
  menu->addSeparator();
  QAction* copyAsLink = menu->addAction(tr("复制为链接"));
  copyAsLink->setObjectName(QStringLiteral("复制为链接"));
  // The random key of the last shortening goes with its own code only.
  const Text code = BoxText(*codeResultBox_);
  const std::string_view key =
      ControlFromText(code).trimmed() == ControlFromText(shortenedCode_) ? shortenedLinkKey_ : "";
  const std::optional<Text> link = ShareLinkOf(service_.linkBase, code, key);
  copyAsLink->setEnabled(link.has_value());
  // Only the per-user service goes without a label.
  if (service_.label.empty()) {
    copyAsLink->setToolTip(
        tr("本机服务的链接只能在这台电脑上还原：要分享，请在设置里选一个共享服务"));
    menu->setToolTipsVisible(true);
  }
  connect(copyAsLink, &QAction::triggered, this, [link] {
    if (link) QGuiApplication::clipboard()->setText(ControlFromText(*link));
  });
  menu->exec(codeResultBox_->mapToGlobal(position));
}

QPushButton* MainWindow::JobButton(JobKind kind) const {
  return kind == JobKind::kShorten ? shortenButton_ : restoreButton_;
}

StatusNote* MainWindow::JobNote(JobKind kind) const {
  return kind == JobKind::kShorten ? shortenNote_ : restoreNote_;
}

void MainWindow::OnExportClicked() {
  const Text stamp = DateTimeText(CurrentLocalDateTime());
  // The system's encoding: UTF-8 on Linux, whatever the locale.
  const QByteArray content = ShownBoxText(*restoredTextBox_).toLocal8Bit();
  const ExportOutcome outcome =
      WriteExport(runDirectory_, documentsDirectory_, stamp,
                  ByteView(reinterpret_cast<const std::uint8_t*>(content.constData()),
                           static_cast<std::size_t>(content.size())));
  if (outcome.ok()) {
    ShowMessage(ExportMessage(outcome));
  } else {
    ShowWarning(ExportMessage(outcome));
  }
}

StatusOr<LoadedSettings> MainWindow::UseSettings(SettingsSources sources) {
  StatusOr<LoadedSettings> loaded = LoadSettings(sources);
  if (!loaded.ok()) return loaded;
  if (Status applied = ApplySettings(loaded->settings); !applied.ok()) return applied;
  settingsSources_ = std::move(sources);
  return loaded;
}

Status MainWindow::ApplySettings(const Settings& settings) {
  StatusOr<ConfiguredService> opened = OpenConfiguredService(settings);
  if (!opened.ok()) return opened.status();
  service_ = std::move(opened).value();
  caFile_ = settings.caFile;
  serviceLink_->SetTarget(ServiceHomePage(service_));
  parallelism_ = settings.parallel;
  seal_ = settings.seal;
  jobTimeLimit_ = std::chrono::seconds(settings.timeoutSeconds);
  settings_ = settings;
  ShowServiceInTitle(QString::fromStdString(service_.label));
  return Status();
}

void MainWindow::ShowServiceInTitle(const QString& service) {
  setWindowTitle(
      tr("Lumerin - 作者：Oskavel - [%1]").arg(service.isEmpty() ? tr("本机短链") : service));
}

void MainWindow::OpenSettings() {
  if (settingsDialog_ != nullptr) {
    settingsDialog_->raise();
    settingsDialog_->activateWindow();
    return;
  }
  QStringList overriding;
  for (const auto& [variable, value] : settingsSources_.environment) {
    if (!value.empty()) overriding << QString::fromStdString(variable);
  }
  settingsDialog_ = new SettingsDialog(settings_, settingsSources_.userFile, overriding, this);
  settingsDialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(settingsDialog_, &QDialog::accepted, this, &MainWindow::OnSettingsSaved);
  // It is deleted once control returns to the event loop; until then it is
  // closed, so the next call opens a new one.
  connect(settingsDialog_, &QDialog::finished, this, [this] { settingsDialog_ = nullptr; });
  settingsDialog_->open();
}

void MainWindow::OnSettingsSaved() {
  const StatusOr<LoadedSettings> loaded = LoadSettings(settingsSources_);
  const Status applied = loaded.ok() ? ApplySettings(loaded->settings) : loaded.status();
  if (!applied.ok()) ShowMessage(QString::fromStdString(applied.message()));
}

std::string MainWindow::UserDocumentsDirectory() {
  return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
      .toStdString();
}

}  // namespace lumerin
