// The settings dialog on Qt's offscreen platform: what Save writes into the
// user's settings file and how it reads back, the fields that do not apply
// hidden, the masked credential, and the check against a live lumerin-linkd
// and an address where nothing listens.
#include "app/settings_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <fstream>
#include <memory>
#include <string>

#include "app/translation.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/http/scripted_server.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/window/window_test_support.h"

namespace lumerin {
namespace {

using testsupport::FileBytes;
using testsupport::LinkdFixture;
using testsupport::TemporaryDirectory;

// Tests match a fragment of the words rather than the whole translated sentence.
bool Contains(const QString& text, const char* part) {
  return text.contains(QString::fromUtf8(part));
}

// Each test gets its own temporary directory, so the settings file is absent unless WriteUserFile
// creates it.
class SettingsDialogTest : public testing::Test {
 protected:
  // A dialog over the settings now in the user's file (the defaults where
  // there is none).
  void Open() {
    // Loads from the user file alone, so the dialog shows what Save wrote. If loading fails, the
    // test is marked failed and goes on over default settings.
    SettingsSources sources;
    sources.userFile = userFile_;
    StatusOr<LoadedSettings> loaded = LoadSettings(sources);
    EXPECT_TRUE(loaded.ok()) << loaded.status().message();
    dialog_ = std::make_unique<SettingsDialog>(loaded.ok() ? loaded->settings : Settings{},
                                               userFile_, QStringList());
  }

  template <typename Control>
  Control* Find(const char* name) {
    return testsupport::Find<Control>(*dialog_, QString::fromUtf8(name));
  }

  // Each setter fires OnChoiceChanged as a click would. findText needs the shown name, for example
  // "Shlink", not the saved "shlink".
  void ChooseShared(const QString& address, const char* kind) {
    Find<QRadioButton>("serviceShared")->setChecked(true);
    Find<QLineEdit>("serviceAddress")->setText(address);
    auto* kinds = Find<QComboBox>("serviceKind");
    kinds->setCurrentIndex(kinds->findText(QString::fromUtf8(kind)));
  }

  // Clicks Save; true when the dialog closed as accepted.
  bool Save() {
    // Save either calls accept() during the click or leaves the dialog open with a reason in
    // checkResult, so result() can be read right away.
    QTest::mouseClick(Find<QPushButton>("saveButton"), Qt::LeftButton);
    return dialog_->result() == QDialog::Accepted;
  }

  // Clicks Check and waits for its words.
  QString Check() {
    // The spy listens before the click so a fast check cannot finish unseen. wait() runs the event
    // loop that delivers the watcher's signal.
    QSignalSpy finished(dialog_.get(), &SettingsDialog::CheckFinished);
    QTest::mouseClick(Find<QPushButton>("checkButton"), Qt::LeftButton);
    EXPECT_TRUE(finished.wait(30000));
    return Find<QLabel>("checkResult")->text();
  }

  void WriteUserFile(const std::string& text) {
    // The mode is set to 0644 first, so a 0600 after Save shows that Save narrowed it.
    std::ofstream(userFile_) << text;
    ::chmod(userFile_.c_str(), 0644);
  }

  TemporaryDirectory home_;
  const std::string userFile_ = home_.File("lumerin.conf");
  std::unique_ptr<SettingsDialog> dialog_;
};

TEST_F(SettingsDialogTest, SaveWritesThePrivateFileKeepingItsOtherLinesAndReadsBack) {
  WriteUserFile("# our team's settings\nparallel = 3\ntimeout = 90\n");
  Open();
  // The spaces around the address show that Save trims them.
  ChooseShared(QStringLiteral(" https://links.example:8443 "), "Shlink");
  Find<QLineEdit>("serviceCredential")->setText(QStringLiteral("sh-key-5521"));
  Find<QRadioButton>("sealStrong")->setChecked(true);
  ASSERT_TRUE(Save()) << Find<QLabel>("checkResult")->text().toStdString();

  // The existing lines stay in place and in order. The new keys follow at the end, since none of
  // them was in the file before.
  EXPECT_EQ(FileBytes(userFile_),
            "# our team's settings\nparallel = 3\ntimeout = 90\n"
            "service = https://links.example:8443\nkind = shlink\nseal = strong\n"
            "api-key = sh-key-5521\n");
  struct stat status {};
  ASSERT_EQ(::stat(userFile_.c_str(), &status), 0);
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  // What was saved is what the settings read, and what the dialog shows
  // next time; the credential only as "there is one".
  SettingsSources sources;
  sources.userFile = userFile_;
  const StatusOr<LoadedSettings> loaded = LoadSettings(sources);
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  EXPECT_EQ(loaded->settings.service.ToString(), "https://links.example:8443");
  EXPECT_EQ(loaded->settings.kind, LinkServiceKind::kShlink);
  EXPECT_EQ(loaded->settings.seal, SealFormat::kStrong);
  EXPECT_EQ(loaded->settings.apiKey, "sh-key-5521");
  // parallel comes from a line the dialog never touched.
  EXPECT_EQ(loaded->settings.parallel, 3);

  Open();
  EXPECT_TRUE(Find<QRadioButton>("serviceShared")->isChecked());
  EXPECT_EQ(Find<QLineEdit>("serviceAddress")->text(),
            QStringLiteral("https://links.example:8443"));
  EXPECT_EQ(Find<QComboBox>("serviceKind")->currentText(), QStringLiteral("Shlink"));
  EXPECT_TRUE(Find<QRadioButton>("sealStrong")->isChecked());
  auto* credential = Find<QLineEdit>("serviceCredential");
  EXPECT_TRUE(credential->text().isEmpty());
  EXPECT_FALSE(credential->placeholderText().isEmpty()) << "says a key is saved";

  // Back to this machine: the saved key stays, untouched, in the private file.
  Find<QRadioButton>("serviceLocal")->setChecked(true);
  // With the credential field empty, apiKey equals current_.apiKey, so the api-key line is not
  // rewritten.
  ASSERT_TRUE(Save());
  const std::string text = FileBytes(userFile_);
  EXPECT_NE(text.find("service = local\nkind = lumerin\nseal = strong\napi-key = sh-key-5521\n"),
            std::string::npos)
      << text;
}

TEST_F(SettingsDialogTest, TheCredentialIsMaskedAndShownOnlyForShortenerKinds) {
  Open();
  // show() is needed because isVisible() stays false for every child of a dialog that was never
  // shown.
  dialog_->show();
  auto* credential = Find<QLineEdit>("serviceCredential");
  EXPECT_EQ(credential->echoMode(), QLineEdit::Password);
  const struct {
    bool shared;
    const char* kind;
    bool credentialShown;
  } cases[] = {
      {false, "Shlink", false}, {true, "Lumerin", false}, {true, "YOURLS", true},
      {true, "Shlink", true},   {true, "Kutt", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.kind) + (row.shared ? " shared" : " local"));
    // Every row first chooses shared with a kind and the local row then switches back, so the
    // local choice alone must hide the credential.
    ChooseShared(QStringLiteral("http://127.0.0.1:9"), row.kind);
    if (!row.shared) Find<QRadioButton>("serviceLocal")->setChecked(true);
    EXPECT_EQ(credential->isVisible(), row.credentialShown);
    EXPECT_EQ(Find<QComboBox>("serviceKind")->isVisible(), row.shared);
    EXPECT_EQ(Find<QLineEdit>("serviceAddress")->isEnabled(), row.shared);
    // No check runs here, so the button follows only the shared choice.
    EXPECT_EQ(Find<QPushButton>("checkButton")->isEnabled(), row.shared);
  }
}

TEST_F(SettingsDialogTest, UnusableChoicesAreRefusedInWordsAndLeaveTheFileAlone) {
  WriteUserFile("service = local\n");
  // The same one-line file is expected after every row, so a refused Save must write nothing. Port
  // 99999 is beyond the highest port, 65535, and the bell character is a control character that
  // trimmed() leaves in place.
  const struct {
    const char* address;
    const char* kind;
    const char* credential;
    const char* words;
  } cases[] = {
      {"", "Lumerin", "", "请填写共享服务的地址"},
      {"ftp://links.example", "Lumerin", "", "这个地址不能用"},
      {"http://links.example:99999", "Lumerin", "", "这个地址不能用"},
      {"https://links.example/path", "YOURLS", "", "这个地址不能用"},
      {"https://links.example", "Kutt", "", "需要 API 密钥"},
      {"https://links.example", "Shlink", "two\u0007lines", "控制字符"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.address + std::string(" ") + row.kind);
    // A fresh dialog for each row, so no field carries over from the row before.
    Open();
    ChooseShared(QString::fromUtf8(row.address), row.kind);
    Find<QLineEdit>("serviceCredential")->setText(QString::fromUtf8(row.credential));
    EXPECT_FALSE(Save());
    const QString words = Find<QLabel>("checkResult")->text();
    EXPECT_TRUE(Contains(words, row.words)) << words.toStdString();
    EXPECT_EQ(FileBytes(userFile_), "service = local\n");
  }
}

TEST_F(SettingsDialogTest, CheckSaysWhatItFoundAtTheAddress) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  // Started and then stopped, so its address is one where nothing listens.
  LinkdFixture stopped;
  ASSERT_TRUE(stopped.Start()) << stopped.ServiceLog();
  ASSERT_TRUE(stopped.Stop());
  testsupport::ScriptedServer webSite([](const testsupport::ReceivedRequest&) {
    return testsupport::Reply::Answer(200, "<html>a web site</html>");
  });
  const struct {
    std::string address;
    const char* kind;
    const char* words;
  } cases[] = {
      {"http://" + linkd.host(), "Lumerin", "可以连接"},
      {"http://" + stopped.host(), "Lumerin", "无法连接"},
      {webSite.BaseUrl(), "Lumerin", "有应答，但不是 Lumerin 链接服务"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.address + " " + row.kind);
    Open();
    ChooseShared(QString::fromStdString(row.address), row.kind);
    // A key is typed even for Lumerin, which takes none, to show that it never appears in the
    // words.
    Find<QLineEdit>("serviceCredential")->setText(QStringLiteral("any-key"));
    const QString words = Check();
    EXPECT_TRUE(Contains(words, row.words)) << words.toStdString();
    EXPECT_TRUE(words.contains(QString::fromStdString(row.address))) << words.toStdString();
    EXPECT_FALSE(words.contains(QStringLiteral("any-key"))) << words.toStdString();
    // OnCheckDone has enabled the button again after each check.
    EXPECT_TRUE(Find<QPushButton>("checkButton")->isEnabled());
  }
  EXPECT_EQ(linkd.StoredRecordCount(), 0) << "a check stores nothing";
}

TEST_F(SettingsDialogTest, TheCheckRunsBesideTheDialogWhichStaysUsable) {
  testsupport::ScriptedServer silent(
      [](const testsupport::ReceivedRequest&) { return testsupport::Reply::Silence(); });
  Open();
  ChooseShared(QString::fromStdString(silent.BaseUrl()), "Lumerin");
  QTest::mouseClick(Find<QPushButton>("checkButton"), Qt::LeftButton);
  // The click has returned while the service has not answered.
  EXPECT_EQ(Find<QLabel>("checkResult")->text(), QStringLiteral("正在检查……"));
  EXPECT_FALSE(Find<QPushButton>("checkButton")->isEnabled()) << "one check at a time";
  // Waits until the request reaches the server, so the later count of one shows the request was
  // not sent again.
  ASSERT_TRUE(testsupport::WaitUntil([&silent] { return silent.Requests().size() == 1; }, 10000));
  EXPECT_EQ(Find<QLabel>("checkResult")->text(), QStringLiteral("正在检查……"));
  // The dialog still takes input while the request waits.
  Find<QRadioButton>("serviceLocal")->setChecked(true);
  EXPECT_FALSE(Find<QLineEdit>("serviceAddress")->isEnabled());
  // Closing it stops the check, which touches nothing of the dialog after.
  dialog_.reset();
  // The destructor only requested the stop. waitForDone blocks until the pool's task has returned.
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(silent.Requests().size(), 1u);
}

TEST_F(SettingsDialogTest, OtherLocalesGetEnglishWords) {
  // With English installed, every tr() in the dialog and in CheckWords returns English.
  const std::unique_ptr<QTranslator> english = InstallTranslation(QLocale(QLocale::English));
  ASSERT_NE(english, nullptr);
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  Open();
  ChooseShared(QString::fromStdString("http://" + linkd.host()), "Lumerin");
  const QString found = Check();
  EXPECT_TRUE(found.startsWith(QStringLiteral("Reachable"))) << found.toStdString();
  EXPECT_EQ(Find<QPushButton>("saveButton")->text(), QStringLiteral("Save"));
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Settings"));
  // Every widget's words, accessible names and placeholders included, are scanned for U+2E80 to
  // U+FFEF, the CJK and full-width range, so any untranslated Chinese string fails.
  for (const QWidget* widget : dialog_->findChildren<QWidget*>()) {
    QStringList words{widget->accessibleName(), widget->toolTip()};
    if (auto* label = qobject_cast<const QLabel*>(widget)) words << label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) words << button->text();
    if (auto* box = qobject_cast<const QLineEdit*>(widget)) words << box->placeholderText();
    for (const QString& text : words) {
      for (const QChar c : text) {
        EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0xFFEF)
            << widget->objectName().toStdString() << ": " << text.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace lumerin
