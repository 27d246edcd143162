/*
 * Builds the settings form, keeps the visible fields in step with the choices, and turns the
 * fields into a Settings value through ChosenSettings. Both Check and Save go through
 * ChosenSettings, so they refuse the same input with the same words. Check hands a copy of that
 * value to a QtConcurrent task, which runs CheckServiceSettings and CheckWords off the window's
 * thread. The watcher check_ brings the resulting text back to OnCheckDone. checkStop_ gives its
 * token to every task and is told to stop when the dialog is destroyed. Save writes the keys one
 * by one with WriteSetting and accepts only when every write succeeded.
 */
#include "app/settings_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

#include "app/settings_check.h"
#include "settings/service_location.h"

namespace lumerin {

namespace {

// The kinds in the order offered, with the names people know them by.
constexpr struct {
  // The combo box keeps this enum's int value as item data, so findData and currentData convert
  // through it.
  LinkServiceKind kind;
  const char* shownName;
} kKinds[] = {
    {LinkServiceKind::kLumerin, "Lumerin"},
    {LinkServiceKind::kYourls, "YOURLS"},
    {LinkServiceKind::kShlink, "Shlink"},
    {LinkServiceKind::kKutt, "Kutt"},
};

// Our own service takes no credential; YOURLS may run without one.
bool TakesCredential(LinkServiceKind kind) { return kind != LinkServiceKind::kLumerin; }
// Shlink and Kutt refuse to save without a credential. YOURLS takes one but may go without, so it
// is in TakesCredential and not here.
bool NeedsCredential(LinkServiceKind kind) {
  return kind == LinkServiceKind::kShlink || kind == LinkServiceKind::kKutt;
}

}  // namespace

SettingsDialog::SettingsDialog(const Settings& current, std::string userFile,
                               const QStringList& overridingVariables, QWidget* parent)
    : QDialog(parent), current_(current), userFile_(std::move(userFile)) {
  setWindowTitle(tr("设置"));
  // The widgets must exist before ShowSettings fills them in.
  BuildFields(overridingVariables);
  ShowSettings(current_);
  // The watcher emits finished on the dialog's thread, so OnCheckDone may touch widgets although
  // the work ran on a pool thread.
  connect(&check_, &QFutureWatcher<QString>::finished, this, &SettingsDialog::OnCheckDone);
}

// Only requests the stop and does not wait. The task captured copies of the settings, address and
// kind plus a token, so it needs nothing of the dialog while it finishes.
SettingsDialog::~SettingsDialog() { checkStop_.request_stop(); }

void SettingsDialog::BuildFields(const QStringList& overridingVariables) {
  local_ = new QRadioButton(tr("本机"), this);
  local_->setObjectName(QStringLiteral("serviceLocal"));
  shared_ = new QRadioButton(tr("共享服务，地址："), this);
  shared_->setObjectName(QStringLiteral("serviceShared"));
  auto* choice = new QButtonGroup(this);
  choice->addButton(local_);
  // The group is exclusive, so checking one button unchecks the other. For that reason only
  // local_'s toggled signal is connected: it fires on either change.
  choice->addButton(shared_);
  address_ = new QLineEdit(this);
  address_->setObjectName(QStringLiteral("serviceAddress"));
  address_->setPlaceholderText(tr("https://主机[:端口]"));
  address_->setAccessibleName(tr("共享服务的地址"));

  kind_ = new QComboBox(this);
  kind_->setObjectName(QStringLiteral("serviceKind"));
  for (const auto& entry : kKinds) {
    kind_->addItem(QString::fromUtf8(entry.shownName), static_cast<int>(entry.kind));
  }
  kindLabel_ = new QLabel(tr("服务种类："), this);
  kindLabel_->setBuddy(kind_);

  credential_ = new QLineEdit(this);
  credential_->setObjectName(QStringLiteral("serviceCredential"));
  // The credential is typed masked and is never filled from the saved settings.
  credential_->setEchoMode(QLineEdit::Password);
  credentialLabel_ = new QLabel(tr("API 密钥："), this);
  credentialLabel_->setBuddy(credential_);

  compatible_ = new QRadioButton(tr("兼容"), this);
  compatible_->setObjectName(QStringLiteral("sealCompatible"));
  strong_ = new QRadioButton(tr("强（能发现错误的密匙和损坏）"), this);
  strong_->setObjectName(QStringLiteral("sealStrong"));
  auto* seal = new QButtonGroup(this);
  seal->addButton(compatible_);
  seal->addButton(strong_);

  checkButton_ = new QPushButton(tr("检查"), this);
  checkButton_->setObjectName(QStringLiteral("checkButton"));
  // Keeps Enter bound to Save, the dialog's default button, even while Check has the focus.
  checkButton_->setAutoDefault(false);
  checkResult_ = new QLabel(this);
  checkResult_->setObjectName(QStringLiteral("checkResult"));
  checkResult_->setWordWrap(true);
  checkResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  checkResult_->setAccessibleName(tr("检查的结果"));

  auto* environmentNote = new QLabel(this);
  environmentNote->setObjectName(QStringLiteral("environmentNote"));
  environmentNote->setWordWrap(true);
  environmentNote->setText(tr("环境变量 %1 已设置，它优先于这里保存的设置")
                               .arg(overridingVariables.join(QStringLiteral(", "))));
  // The note is always built and only hidden, so the layout is the same either way. With two
  // variables set, %1 becomes both names joined by ", ".
  environmentNote->setVisible(!overridingVariables.isEmpty());

  auto* save = new QPushButton(tr("保存"), this);
  save->setObjectName(QStringLiteral("saveButton"));
  save->setDefault(true);
  auto* cancel = new QPushButton(tr("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setAutoDefault(false);

  auto* serviceRow = new QVBoxLayout;
  serviceRow->addWidget(local_);
  auto* sharedRow = new QHBoxLayout;
  sharedRow->addWidget(shared_);
  sharedRow->addWidget(address_, 1);
  serviceRow->addLayout(sharedRow);
  auto* sealRow = new QHBoxLayout;
  sealRow->addWidget(compatible_);
  sealRow->addWidget(strong_);
  sealRow->addStretch(1);
  auto* checkRow = new QHBoxLayout;
  checkRow->addWidget(checkButton_);
  checkRow->addWidget(checkResult_, 1);

  auto* form = new QFormLayout;
  form->addRow(tr("链接服务："), serviceRow);
  form->addRow(kindLabel_, kind_);
  form->addRow(credentialLabel_, credential_);
  form->addRow(tr("新文本的封装："), sealRow);
  form->addRow(checkRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  auto* page = new QVBoxLayout(this);
  page->addLayout(form);
  page->addWidget(environmentNote);
  page->addLayout(buttons);
  setMinimumWidth(440);

  connect(local_, &QRadioButton::toggled, this, &SettingsDialog::OnChoiceChanged);
  // Changing the kind shows or hides the credential, since only some kinds take one.
  connect(kind_, &QComboBox::currentIndexChanged, this, &SettingsDialog::OnChoiceChanged);
  connect(checkButton_, &QPushButton::clicked, this, &SettingsDialog::OnCheckClicked);
  connect(save, &QPushButton::clicked, this, &SettingsDialog::OnSaveClicked);
  connect(cancel, &QPushButton::clicked, this, &SettingsDialog::reject);
}

void SettingsDialog::ShowSettings(const Settings& settings) {
  (settings.service.local ? local_ : shared_)->setChecked(true);
  // The text of a shared location is what ChosenSettings parses back on Save.
  address_->setText(settings.service.local ? QString()
                                           : QString::fromStdString(settings.service.ToString()));
  // findData returns -1 for a kind missing from kKinds, which leaves the combo box with no current
  // item.
  kind_->setCurrentIndex(kind_->findData(static_cast<int>(settings.kind)));
  (settings.seal == SealFormat::kStrong ? strong_ : compatible_)->setChecked(true);
  // Only the placeholder says a key exists. An empty field at save time keeps the stored key or
  // key file, because ChosenSettings starts from current_.
  const bool hasCredential = !settings.apiKey.empty() || !settings.apiKeyFile.empty();
  credential_->setPlaceholderText(hasCredential ? tr("已有密钥；留空则保持不变") : QString());
  // Called directly because setChecked and setCurrentIndex emit nothing when the value is already
  // the one shown.
  OnChoiceChanged();
}

void SettingsDialog::OnChoiceChanged() {
  const bool shared = shared_->isChecked();
  address_->setEnabled(shared);
  // One check at a time: the button stays off while check_ runs, even if the choices change
  // meanwhile.
  checkButton_->setEnabled(shared && !check_.isRunning());
  kindLabel_->setVisible(shared);
  kind_->setVisible(shared);
  const auto kind = static_cast<LinkServiceKind>(kind_->currentData().toInt());
  credentialLabel_->setVisible(shared && TakesCredential(kind));
  credential_->setVisible(shared && TakesCredential(kind));
}

std::optional<Settings> SettingsDialog::ChosenSettings(QString& reason) const {
  // Starting from current_ keeps the settings this dialog does not show, the stored credential
  // among them.
  Settings chosen = current_;
  // Reset first so that a local choice carries no leftover address or kind.
  chosen.service = ServiceLocation{};
  chosen.kind = LinkServiceKind::kLumerin;
  chosen.seal = strong_->isChecked() ? SealFormat::kStrong : SealFormat::kCompatible;
  if (local_->isChecked()) return chosen;
  const QString typed = address_->text().trimmed();
  if (typed.isEmpty()) {
    reason = tr("请填写共享服务的地址，例如 https://links.example");
    return std::nullopt;
  }
  StatusOr<ServiceLocation> location = ParseServiceLocation(typed.toStdString());
  // An address that parses but names the local service is also refused. It has no error message,
  // so the typed text is shown instead.
  if (!location.ok() || location->local) {
    reason = tr("这个地址不能用：%1")
                 .arg(location.ok() ? typed : QString::fromStdString(location.status().message()));
    return std::nullopt;
  }
  chosen.service = *std::move(location);
  chosen.kind = static_cast<LinkServiceKind>(kind_->currentData().toInt());
  const QString credential = credential_->text().trimmed();
  // Checked before the kind is looked at, so even a kind that takes no credential refuses one with
  // control characters. trimmed() has already dropped a pasted final newline.
  if (std::any_of(credential.begin(), credential.end(),
                  [](QChar c) { return c.category() == QChar::Other_Control; })) {
    reason = tr("API 密钥里不能有换行或控制字符");
    return std::nullopt;
  }
  // A typed key replaces both the stored key and any key file.
  if (TakesCredential(chosen.kind) && !credential.isEmpty()) {
    chosen.apiKey = credential.toStdString();
    chosen.apiKeyFile.clear();
  }
  // For Shlink with nothing typed but a key file in current_, this passes and the key file stays
  // in use.
  if (NeedsCredential(chosen.kind) && chosen.apiKey.empty() && chosen.apiKeyFile.empty()) {
    reason = tr("这种服务需要 API 密钥");
    return std::nullopt;
  }
  return chosen;
}

void SettingsDialog::OnCheckClicked() {
  QString reason;
  const std::optional<Settings> chosen = ChosenSettings(reason);
  if (!chosen) {
    checkResult_->setText(reason);
    return;
  }
  // Disabled before the task starts, so a second click cannot start a second check. OnCheckDone
  // enables it again through OnChoiceChanged.
  checkButton_->setEnabled(false);
  checkResult_->setText(tr("正在检查……"));
  const QString address = address_->text().trimmed();
  const QString kind = kind_->currentText();
  // The lambda captures only copies and the stop token, never this, so it can outlive the dialog.
  check_.setFuture(
      QtConcurrent::run([settings = *chosen, address, kind, stop = checkStop_.get_token()] {
        return CheckWords(CheckServiceSettings(settings, stop), address, kind);
      }));
}

void SettingsDialog::OnCheckDone() {
  checkResult_->setText(check_.result());
  // Recomputes the button's state now that check_ no longer runs.
  OnChoiceChanged();
  emit CheckFinished();
}

QString SettingsDialog::CheckWords(const StatusOr<ServiceCheck>& check, const QString& address,
                                   const QString& kind) {
  // Covers settings refused before anything was sent, such as a local service.
  if (!check.ok()) {
    return tr("这些设置不能用：%1").arg(QString::fromStdString(check.status().message()));
  }
  const QString detail = QString::fromStdString(check->detail);
  switch (check->finding) {
    case ServiceFinding::kLinkService:
      return tr("可以连接：%1 是一个 %2 链接服务").arg(address, kind);
    case ServiceFinding::kUnreachable:
      return tr("无法连接 %1（%2）").arg(address, detail);
    case ServiceFinding::kNotTrusted:
      return tr("%1 的证书不受信任（%2）").arg(address, detail);
    case ServiceFinding::kCredentialsRefused:
      return tr("%1 拒绝了这个 API 密钥（%2）").arg(address, detail);
    case ServiceFinding::kNotALinkService:
      // Falls through to the last line, which also covers any finding not listed.
      break;
  }
  return tr("%1 有应答，但不是 %2 链接服务（%3）").arg(address, kind, detail);
}

void SettingsDialog::OnSaveClicked() {
  QString reason;
  const std::optional<Settings> chosen = ChosenSettings(reason);
  if (!chosen) {
    checkResult_->setText(reason);
    return;
  }
  // An empty path means no settings file location could be found, so nothing is written.
  if (userFile_.empty()) {
    checkResult_->setText(tr("没有可写的设置文件（HOME 和 XDG_CONFIG_HOME 都没有设置）"));
    return;
  }
  const QString typed = address_->text().trimmed();
  Status written =
      WriteSetting(userFile_, "service", chosen->service.local ? "local" : typed.toStdString());
  // Each write runs only if the ones before it succeeded. A failure stops at the first key that
  // could not be written; keys already written stay in the file.
  if (written.ok()) written = WriteSetting(userFile_, "kind", KindName(chosen->kind));
  if (written.ok()) written = WriteSetting(userFile_, "seal", SealName(chosen->seal));
  // The key is written only when it changed, so choosing local or leaving the field empty keeps an
  // existing api-key line as it was.
  if (written.ok() && chosen->apiKey != current_.apiKey) {
    written = WriteSetting(userFile_, "api-key", chosen->apiKey);
  }
  if (!written.ok()) {
    checkResult_->setText(tr("设置没有保存：%1").arg(QString::fromStdString(written.message())));
    return;
  }
  accept();
}

}  // namespace lumerin
