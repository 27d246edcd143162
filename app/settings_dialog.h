// SettingsDialog: where a person chooses the window's link service.
//
// The service is this machine's own (the per-user service, the default) or a
// shared one at an address; a shared one has a kind (Lumerin's own, YOURLS,
// Shlink, Kutt) and, for the shortener kinds, a credential typed into a
// masked field. Beside it the sealing of new texts: compatible or strong.
// "Check" tries the address on a worker thread and says in words what it
// found; "Save" writes the choices into the user's settings file (mode
// 0600, every other line kept) and closes the dialog as accepted, after
// which the window reads its settings again. Where an environment variable
// overrides what the file says, a note says so.
//
// Every field has an object name for tests: serviceLocal, serviceShared,
// serviceAddress, serviceKind, serviceCredential, sealCompatible,
// sealStrong, checkButton, checkResult, environmentNote, saveButton,
// cancelButton.
#ifndef LUMERIN_APP_SETTINGS_DIALOG_H_
#define LUMERIN_APP_SETTINGS_DIALOG_H_

#include <QDialog>
#include <QFutureWatcher>
#include <QStringList>
#include <optional>
#include <stop_token>
#include <string>

#include "base/status.h"
#include "linkstore/service_check.h"
#include "settings/settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumerin {

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows `current` (the settings in force; a credential it holds is never
  // shown, only said to be there) and saves into `userFile`.
  // `overridingVariables` names the environment variables that are set and
  // so come before the file (LUMERIN_SERVICE, ...); may be empty.
  SettingsDialog(const Settings& current, std::string userFile,
                 const QStringList& overridingVariables, QWidget* parent = nullptr);
  // A check that still runs is told to stop; it ends on its own thread
  // within its bounds and its finding is dropped.
  ~SettingsDialog() override;

  SettingsDialog(const SettingsDialog&) = delete;
  SettingsDialog& operator=(const SettingsDialog&) = delete;

  // What a finished check found, in the user's language. Safe on any thread.
  [[nodiscard]] static QString CheckWords(const StatusOr<ServiceCheck>& check,
                                          const QString& address, const QString& kind);

 signals:
  // The check's words are in checkResult.
  void CheckFinished();

 private:
  void BuildFields(const QStringList& overridingVariables);
  void ShowSettings(const Settings& settings);
  // Shows the address and the kind's fields only where they apply.
  void OnChoiceChanged();
  void OnCheckClicked();
  void OnCheckDone();
  void OnSaveClicked();
  // The settings the fields describe over `current_`; the reason in the
  // user's language when they describe none that can be saved.
  [[nodiscard]] std::optional<Settings> ChosenSettings(QString& reason) const;

  const Settings current_;
  const std::string userFile_;
  std::stop_source checkStop_;
  QFutureWatcher<QString> check_;

  QRadioButton* local_ = nullptr;
  QRadioButton* shared_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLabel* kindLabel_ = nullptr;
  QComboBox* kind_ = nullptr;
  QLabel* credentialLabel_ = nullptr;
  QLineEdit* credential_ = nullptr;
  QRadioButton* compatible_ = nullptr;
  QRadioButton* strong_ = nullptr;
  QPushButton* checkButton_ = nullptr;
  QLabel* checkResult_ = nullptr;
};

}  // namespace lumerin

#endif  // LUMERIN_APP_SETTINGS_DIALOG_H_
