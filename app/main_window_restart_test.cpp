// The window with the per-user service it starts itself: a job finds the
// service gone (stopped since the window opened) and starts it again, on the
// same database, instead of failing until the program is restarted.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/control_text.h"
#include "app/main_window.h"
#include "app/main_window_test_support.h"
#include "localservice/local_service.h"
#include "service/program/pid_file.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/window/window_test_support.h"

namespace lumerin {
namespace {

using testsupport::TemporaryDirectory;

// Checks that a job in a MainWindow brings its own per-user lumerin-linkd back after the service
// has been stopped, and that a job fails with a reason when the service's socket folder cannot be
// used. The fixture keeps every path the service setup uses inside one temporary directory: the
// socket, the data directory and HOME. It hands the window a preparation callback that runs
// EnsureLocalService on that setup. Shorten and Restore fill the window's boxes, click its buttons
// and wait for the job. TearDown stops whatever process holds the data directory's pid file.
class WindowWithItsOwnService : public testing::Test {
 protected:
  void SetUp() override {
    setup_.socketPath = directory_.File("runtime/lumerin/lumerin-linkd.sock");
    setup_.dataDirectory = directory_.File("data/lumerin");
    // The setup gets the folder of the lumerin-linkd binary that the build names, not a path taken
    // from the user's environment.
    setup_.ownDirectory = std::filesystem::path(LUMERIN_LINKD_PATH).parent_path().string();
    setup_.environment = {"HOME=" + directory_.path().string()};
    // Only "runtime" is created here. The "lumerin" folder under it is left to the service setup,
    // and the second test creates it first with loose permissions.
    std::filesystem::create_directories(directory_.File("runtime"));
    window_ = std::make_unique<MainWindow>(ServiceAddress{"localhost", setup_.socketPath},
                                           directory_.File("program"));
    // The callback captures `this` and reads setup_ each time it runs. window_ is declared after
    // setup_, so it is destroyed first and the callback never sees a dead fixture.
    window_->SetServicePreparation([this] { return EnsureLocalService(setup_); });
  }

  // The result is ignored because a test whose service never started has nothing to stop.
  void TearDown() override { static_cast<void>(StopPidFileHolder(PidFile(), kStopWait)); }

  std::string PidFile() const { return setup_.dataDirectory + "/lumerin-linkd.pid"; }

  template <typename Control>
  Control* Find(const char* name) {
    return testsupport::Find<Control>(*window_, QString::fromUtf8(name));
  }

  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

  QString Shorten(const QString& text) {
    Find<QPlainTextEdit>("编辑框1")->setPlainText(text);
    Find<QLineEdit>("编辑框6")->setText(QStringLiteral("key"));
    Click("按钮3");
    // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT. A
    // timed-out job then returns whatever 编辑框7 already held.
    EXPECT_TRUE(WaitForJob(*window_));
    return Find<QLineEdit>("编辑框7")->text();
  }

  QString Restore(const QString& code) {
    Find<QLineEdit>("编辑框10")->setText(code);
    Find<QLineEdit>("编辑框8")->setText(QStringLiteral("key"));
    Click("按钮4");
    EXPECT_TRUE(WaitForJob(*window_));
    return Find<QPlainTextEdit>("编辑框9")->toPlainText();
  }

  static constexpr std::chrono::seconds kStopWait{15};
  TemporaryDirectory directory_;
  LocalServiceSetup setup_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowWithItsOwnService, AJobStartsTheServiceAgainWhenItHasStopped) {
  const QString first = Shorten(QStringLiteral("before the stop"));
  ASSERT_EQ(first.size(), 5) << first.toStdString();
  // Stopping the pid-file holder makes the service disappear after the window has opened. A
  // positive pid proves that a service was running, so the first job started it.
  const StatusOr<pid_t> stopped = StopPidFileHolder(PidFile(), kStopWait);
  ASSERT_TRUE(stopped.ok() && *stopped > 0) << "the first job started the service";

  const QString second = Shorten(QStringLiteral("after the stop"));
  EXPECT_EQ(second.size(), 5) << second.toStdString() << " "
                              << Find<QLineEdit>("编辑框7")->toolTip().toStdString();
  // Both codes restore only if the service started by the second job reads the same data directory
  // as the first one.
  EXPECT_EQ(Restore(first), QStringLiteral("before the stop"));
  EXPECT_EQ(Restore(second), QStringLiteral("after the stop"));
}

TEST_F(WindowWithItsOwnService, AJobFailsWithTheReasonWhenTheServiceCannotBeUsed) {
  // A socket folder others may enter is never used.
  std::filesystem::create_directories(directory_.File("runtime/lumerin"));
  // perms::all opens the folder to every user (0777), which the service setup must refuse.
  std::filesystem::permissions(directory_.File("runtime/lumerin"), std::filesystem::perms::all);
  // "0" in the code box marks a failed shortening.
  EXPECT_EQ(Shorten(QStringLiteral("text")), QStringLiteral("0"));
  EXPECT_TRUE(Find<QLineEdit>("编辑框7")->toolTip().contains(QStringLiteral("open to other users")))
      << Find<QLineEdit>("编辑框7")->toolTip().toStdString();
  // No pid file means no service was started on the refused folder.
  EXPECT_FALSE(std::filesystem::exists(PidFile()));
}

}  // namespace
}  // namespace lumerin
