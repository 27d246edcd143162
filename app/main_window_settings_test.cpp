// The window and its settings: the title's bracket names the service the
// settings choose, the gear in the corner (and Ctrl+,) opens the settings
// dialog without moving any of the 21 controls, and after Save the next job
// goes to the service just chosen: two real lumerin-linkd on loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <memory>
#include <string>

#include "app/hyperlink_box.h"
#include "app/main_window.h"
#include "app/main_window_test_support.h"
#include "app/settings_dialog.h"
#include "app/translation.h"
#include "codec/strong/strong_record_format.h"
#include "linkstore/contract_link_service.h"
#include "linkstore/record_format.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/window/window_test_support.h"

namespace lumerin {
namespace {

using testsupport::FileBytes;
using testsupport::LinkdFixture;
using testsupport::TemporaryDirectory;

// Checks how MainWindow applies settings: the bracket at the end of its title, the settings gear
// and its dialog, and which service and record format the next job uses after a change. The window
// starts bound to kNoService, and UseUserFile or UseSettings then replaces that from a settings
// file written into a temporary home. Dialog finds the visible SettingsDialog among the window's
// children, and Save both writes the file and rebinds the window. Real LinkdFixture services show
// where jobs actually go, and a ContractLinkService reads raw records to see which seal format was
// stored.
const ServiceAddress kNoService{"127.0.0.1:9"};

class WindowSettings : public testing::Test {
 protected:
  // window_ can use runDirectory_ in the initializer only because runDirectory_ is declared before
  // it, as are home_ and userFile_.
  WindowSettings() : window_(kNoService, runDirectory_.path().string()) {}

  // Makes `text` the user's settings file and has the window use it.
  StatusOr<LoadedSettings> UseUserFile(const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, before UseSettings
    // reads the file. trunc drops the previous case's content. The config folder must already
    // exist, or nothing is written.
    std::ofstream(userFile_, std::ios::trunc) << text;
    SettingsSources sources;
    sources.userFile = userFile_;
    // Only the user file is given; the environment is left empty.
    return window_.UseSettings(sources);
  }

  QString Bracket() const {
    const QString title = window_.windowTitle();
    const qsizetype open = title.indexOf(QLatin1String(" - ["));
    return open < 0 || !title.endsWith(QLatin1Char(']')) ? QString()
                                                         : title.mid(open + 4).chopped(1);
  }

  QToolButton* Gear() {
    for (QToolButton* button : window_.findChildren<QToolButton*>()) {
      // The gear has no object name (a later test requires this), so it is found by its accessible
      // name.
      if (button->accessibleName() == QStringLiteral("设置")) return button;
    }
    // A non-fatal failure: callers get null and must check it.
    ADD_FAILURE() << "no settings control";
    return nullptr;
  }

  // The open settings dialog, or null.
  SettingsDialog* Dialog() {
    // A closed one lingers until the event loop deletes it.
    for (SettingsDialog* dialog : window_.findChildren<SettingsDialog*>()) {
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  }

  void ShowAndActivate() {
    window_.show();
    QApplication::setActiveWindow(&window_);
    // Keyboard shortcuts and focus checks need the window to be active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  TemporaryDirectory home_;
  const std::string userFile_ = home_.File("config/lumerin/lumerin.conf");
  TemporaryDirectory runDirectory_;
  MainWindow window_;
};

TEST_F(WindowSettings, TheTitleBracketNamesTheService) {
  std::filesystem::create_directories(home_.path() / "config/lumerin");
  const struct {
    const char* file;
    const char* bracket;
  } cases[] = {
      {"", "本机短链"},
      {"service = local\n", "本机短链"},
      {"service = http://127.0.0.1:7312\n", "127.0.0.1:7312"},
      {"service = https://links.example\n", "links.example"},
      {"service = https://links.example:8443/\n", "links.example:8443"},
      {"service = http://[::1]:80\n", "[::1]"},
      {"service = links.example\n", "links.example:7312"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.file);
    const StatusOr<LoadedSettings> used = UseUserFile(row.file);
    ASSERT_TRUE(used.ok()) << used.status().message();
    EXPECT_EQ(Bracket(), QString::fromUtf8(row.bracket));
    // The fixed title prefix keeps the " - [" mark that Bracket searches for.
    EXPECT_TRUE(window_.windowTitle().startsWith(QStringLiteral("Lumerin - 作者：Oskavel - [")));
  }
}

TEST_F(WindowSettings, SettingsThatCannotBeUsedKeepTheServiceAndSayWhere) {
  std::filesystem::create_directories(home_.path() / "config/lumerin");
  const QString before = window_.windowTitle();
  for (const char* file : {"service = ftp://links.example\n", "parallel = many\n",
                           "service = https://s.example\nkind = kutt\n"}) {
    SCOPED_TRACE(file);
    const StatusOr<LoadedSettings> used = UseUserFile(file);
    EXPECT_FALSE(used.ok());
    // A rejected file leaves the service, and so the title, as it was.
    EXPECT_EQ(window_.windowTitle(), before);
  }
  // The error names the file and line, as "path:1".
  EXPECT_NE(UseUserFile("parallel = many\n").status().message().find(userFile_ + ":1"),
            std::string::npos);
}

TEST_F(WindowSettings, EnglishTitleSaysThisMachine) {
  // InstallTranslation gives null without an English translation. The window is built after it is
  // installed, so its texts come out in English.
  const std::unique_ptr<QTranslator> english = InstallTranslation(QLocale(QLocale::English));
  ASSERT_NE(english, nullptr);
  TemporaryDirectory runDirectory;
  MainWindow window(kNoService, runDirectory.path().string());
  // Empty sources select the local service.
  ASSERT_TRUE(window.UseSettings(SettingsSources{}).ok());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Lumerin - by Oskavel - [this machine]"));
  for (QToolButton* button : window.findChildren<QToolButton*>()) {
    EXPECT_FALSE(button->toolTip().contains(QStringLiteral("设置")));
  }
}

TEST_F(WindowSettings, TheGearLiesOverNoneOfTheTwentyOneControls) {
  QToolButton* gear = Gear();
  ASSERT_NE(gear, nullptr);
  EXPECT_TRUE(window_.rect().contains(gear->geometry()));
  EXPECT_TRUE(gear->isVisibleTo(&window_));
  EXPECT_GE(gear->width(), 16);
  EXPECT_GE(gear->height(), 16);
  EXPECT_TRUE(gear->objectName().isEmpty()) << "not one of the named controls";
  int named = 0;
  // Counts every named widget, skipping Qt's internal "qt_" names. Each must not overlap the gear,
  // and there must be exactly 21 of them.
  for (QWidget* control : window_.findChildren<QWidget*>()) {
    if (control->objectName().isEmpty() || control->objectName().startsWith(QLatin1String("qt_")))
      continue;
    ++named;
    // mapTo puts nested controls in window coordinates. The gear's geometry is used as-is, which
    // holds while the gear is a direct child of the window.
    const QRect inWindow(control->mapTo(&window_, QPoint(0, 0)), control->size());
    EXPECT_FALSE(inWindow.intersects(gear->geometry())) << control->objectName().toStdString();
  }
  EXPECT_EQ(named, 21);
  // childAt at the gear's centre returning the gear means nothing covers it.
  EXPECT_EQ(window_.childAt(gear->geometry().center()), gear);
}

TEST_F(WindowSettings, OneClickOrCtrlCommaOpensTheDialogAndTabReachesTheGear) {
  ShowAndActivate();
  QTest::mouseClick(Gear(), Qt::LeftButton);
  ASSERT_NE(Dialog(), nullptr) << "one click on the gear";
  EXPECT_EQ(Dialog()->windowModality(), Qt::WindowModal);
  QTest::keyClick(Dialog(), Qt::Key_Escape);
  // Escape closes the dialog. The wait allows the deferred close, and Dialog ignores hidden ones.
  ASSERT_TRUE(testsupport::WaitUntil([this] { return Dialog() == nullptr; }, 5000));

  ShowAndActivate();
  QTest::keyClick(&window_, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_NE(Dialog(), nullptr) << "Ctrl+,";
  QTest::keyClick(Dialog(), Qt::Key_Escape);
  ASSERT_TRUE(testsupport::WaitUntil([this] { return Dialog() == nullptr; }, 5000));

  // From the last link, Tab and Space open it too.
  ShowAndActivate();
  // 超级链接框2 is the control just before the gear in tab order.
  testsupport::Find<QWidget>(window_, QStringLiteral("超级链接框2"))->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Gear());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_NE(Dialog(), nullptr) << "Tab, then Space";
}

TEST_F(WindowSettings, AVariableThatComesBeforeTheFileIsNamedInTheDialogAndStillHolds) {
  std::filesystem::create_directories(home_.path() / "config/lumerin");
  std::ofstream(userFile_) << "service = local\n";
  SettingsSources sources;
  sources.userFile = userFile_;
  sources.environment["LUMERIN_SERVICE"] = "http://127.0.0.1:7001";
  sources.environment["LUMERIN_API_KEY"] = "";  // empty counts as unset
  ASSERT_TRUE(window_.UseSettings(sources).ok());
  // The variable overrides the file's "service = local".
  EXPECT_EQ(Bracket(), QStringLiteral("127.0.0.1:7001"));

  ShowAndActivate();
  window_.OpenSettings();
  SettingsDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  auto* note = testsupport::Find<QLabel>(*dialog, QStringLiteral("environmentNote"));
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains(QStringLiteral("LUMERIN_SERVICE")))
      << note->text().toStdString();
  EXPECT_FALSE(note->text().contains(QStringLiteral("LUMERIN_API_KEY")));
  testsupport::Find<QLineEdit>(*dialog, QStringLiteral("serviceAddress"))
      ->setText(QStringLiteral("http://127.0.0.1:7002"));
  QTest::mouseClick(testsupport::Find<QPushButton>(*dialog, QStringLiteral("saveButton")),
                    Qt::LeftButton);
  ASSERT_TRUE(testsupport::WaitUntil([this] { return Dialog() == nullptr; }, 5000));
  // Save writes the dialog's address and fills in the kind and seal lines. The bracket keeps
  // showing the variable's service, because the environment still comes first.
  EXPECT_EQ(FileBytes(userFile_),
            "service = http://127.0.0.1:7002\nkind = lumerin\nseal = compatible\n");
  EXPECT_EQ(Bracket(), QStringLiteral("127.0.0.1:7001")) << "the variable still comes first";
}

TEST_F(WindowSettings, AfterSaveTheNextJobGoesToTheChosenService) {
  LinkdFixture first;
  ASSERT_TRUE(first.Start()) << first.ServiceLog();
  LinkdFixture second;
  ASSERT_TRUE(second.Start()) << second.ServiceLog();
  std::filesystem::create_directories(home_.path() / "config/lumerin");
  // The "# mine" comment line must survive the save (checked below).
  ASSERT_TRUE(UseUserFile("# mine\nservice = http://" + first.host() + "\n").ok());

  auto shorten = [this](const QString& text) {
    testsupport::Find<QPlainTextEdit>(window_, QStringLiteral("编辑框1"))->setPlainText(text);
    QTest::mouseClick(testsupport::Find<QPushButton>(window_, QStringLiteral("按钮3")),
                      Qt::LeftButton);
    EXPECT_TRUE(WaitForJob(window_));
    return testsupport::Find<QLineEdit>(window_, QStringLiteral("编辑框7"))->text();
  };
  EXPECT_EQ(shorten(QStringLiteral("第一段")).size(), 5);
  EXPECT_EQ(first.StoredRecordCount(), 1);

  ShowAndActivate();
  window_.OpenSettings();
  SettingsDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  // serviceShared must be chosen, or the address typed in is not the one used.
  testsupport::Find<QRadioButton>(*dialog, QStringLiteral("serviceShared"))->setChecked(true);
  testsupport::Find<QLineEdit>(*dialog, QStringLiteral("serviceAddress"))
      ->setText(QString::fromStdString("http://" + second.host()));
  QTest::mouseClick(testsupport::Find<QPushButton>(*dialog, QStringLiteral("saveButton")),
                    Qt::LeftButton);
  ASSERT_TRUE(testsupport::WaitUntil([this] { return Dialog() == nullptr; }, 5000));
  EXPECT_EQ(Bracket(), QString::fromStdString(second.host()));
  EXPECT_EQ(testsupport::Find<HyperlinkBox>(window_, QStringLiteral("超级链接框2"))->Target(),
            QUrl(QString::fromStdString("http://" + second.host() + "/")))
      << "链接服务 opens the chosen service's home page";
  EXPECT_EQ(FileBytes(userFile_),
            "# mine\nservice = http://" + second.host() + "\nkind = lumerin\nseal = compatible\n");
  struct stat status {};
  ASSERT_EQ(::stat(userFile_.c_str(), &status), 0);
  // The saved settings file is readable and writable only by its owner.
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  const QString code = shorten(QStringLiteral("第二段"));
  EXPECT_EQ(code.size(), 5);
  EXPECT_EQ(second.StoredRecordCount(), 1);
  // The first service's count stays at 1: after Save, nothing more went there.
  EXPECT_EQ(first.StoredRecordCount(), 1) << "nothing more went to the first service";

  testsupport::Find<QLineEdit>(window_, QStringLiteral("编辑框10"))->setText(code);
  QTest::mouseClick(testsupport::Find<QPushButton>(window_, QStringLiteral("按钮4")),
                    Qt::LeftButton);
  ASSERT_TRUE(WaitForJob(window_));
  EXPECT_EQ(testsupport::Find<QPlainTextEdit>(window_, QStringLiteral("编辑框9"))->toPlainText(),
            QStringLiteral("第二段"));
}

TEST_F(WindowSettings, TheSealSettingChoosesTheFormatOfTheNextShortening) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  std::filesystem::create_directories(home_.path() / "config/lumerin");
  // Reads stored records straight from the service, bypassing the window's decoding, so the stored
  // format's leading marker can be checked.
  const ContractLinkService reader(ServiceAddress{linkd.host()});
  const struct {
    const char* seal;
    std::string_view marker;
  } cases[] = {
      {"compatible", kSinglePartMarker},
      {"strong", strong::kPartMarker},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.seal);
    ASSERT_TRUE(
        UseUserFile("service = http://" + linkd.host() + "\nseal = " + row.seal + "\n").ok());
    testsupport::Find<QPlainTextEdit>(window_, QStringLiteral("编辑框1"))
        ->setPlainText(QStringLiteral("封好的一段话"));
    testsupport::Find<QLineEdit>(window_, QStringLiteral("编辑框6"))->setText(QStringLiteral("k1"));
    QTest::mouseClick(testsupport::Find<QPushButton>(window_, QStringLiteral("按钮3")),
                      Qt::LeftButton);
    ASSERT_TRUE(WaitForJob(window_));
    const QString code = testsupport::Find<QLineEdit>(window_, QStringLiteral("编辑框7"))->text();
    const LinkAnswer stored = reader.Look(code.toStdString(), RequestControl{});
    ASSERT_TRUE(stored.value.ok()) << stored.value.status().message();
    EXPECT_TRUE(stored.value->starts_with(row.marker)) << *stored.value;

    testsupport::Find<QLineEdit>(window_, QStringLiteral("编辑框10"))->setText(code);
    testsupport::Find<QLineEdit>(window_, QStringLiteral("编辑框8"))->setText(QStringLiteral("k1"));
    QTest::mouseClick(testsupport::Find<QPushButton>(window_, QStringLiteral("按钮4")),
                      Qt::LeftButton);
    ASSERT_TRUE(WaitForJob(window_));
    EXPECT_EQ(testsupport::Find<QPlainTextEdit>(window_, QStringLiteral("编辑框9"))->toPlainText(),
              QStringLiteral("封好的一段话"));
  }
}

}  // namespace
}  // namespace lumerin
