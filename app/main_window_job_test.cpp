// The window while it shortens and restores through a distant service: it
// keeps reacting, shows progress, runs one job at a time with the inputs of
// the click, and its results are those of the sequential logic.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/control_text.h"
#include "app/main_window.h"
#include "app/main_window_test_support.h"
#include "app/status_note.h"
#include "linkstore/restoring.h"
#include "linkstore/shortening.h"
#include "testsupport/distant_linkd/distant_link_service.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/http/scripted_server.h"
#include "testsupport/window/window_test_support.h"

namespace lumerin {
namespace {

using testsupport::ClosedLoopbackPort;
using testsupport::DistantLinkService;
using testsupport::Find;
using testsupport::TemporaryDirectory;
using testsupport::TypeText;

using std::chrono::milliseconds;

// A text whose GB18030 form with CR LF line breaks has exactly `bytes` bytes
// (at least 23): lines of 9 Chinese characters and 3 letters, then letters.
QString TextOfBytes(int bytes) {
  // Once converted, the line costs 23 bytes: 9 Chinese characters at 2 bytes each in GB18030, 3
  // letters, and the CR LF that the single '\n' becomes. For example, 134999 bytes make 5869 lines
  // (134987 bytes) followed by 12 'x'.
  const QString line = QStringLiteral("灯塔的账本第一页。abc\n");  // 23 bytes
  QString text;
  for (int i = 0; i < bytes / 23; ++i) text += line;
  text += QString(bytes % 23, QLatin1Char('x'));
  return text;
}

class WindowJob : public testing::Test {
 protected:
  // The delay is how long the distant service holds back each answer: 10 ms by default, and longer
  // for the cancel tests.
  explicit WindowJob(milliseconds delay = milliseconds(10)) : service_(delay) {}

  void SetUp() override {
    // The window is made only once the service runs; if the service did not start, its log is
    // printed.
    ASSERT_TRUE(service_.Started()) << service_.linkd().ServiceLog();
    // window_ is held by pointer so a test can destroy the window in the middle of a job, as
    // ClosingTheWindowStopsItsJob does.
    window_ = std::make_unique<MainWindow>(service_.Address(), runDirectory_.path().string());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  template <typename Control>
  Control* Find(const char* name) {
    return testsupport::Find<Control>(*window_, QString::fromUtf8(name));
  }

  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

  void StartShortening(const QString& text, const QString& key) {
    Find<QPlainTextEdit>("编辑框1")->setPlainText(text);
    Find<QLineEdit>("编辑框6")->setText(key);
    Click("按钮3");
    // The job reads its inputs at the click, so it must already be running when the click returns.
    ASSERT_TRUE(window_->IsJobRunning());
  }

  void StartRestoring(const QString& code, const QString& key) {
    Find<QLineEdit>("编辑框10")->setText(code);
    Find<QLineEdit>("编辑框8")->setText(key);
    Click("按钮4");
    ASSERT_TRUE(window_->IsJobRunning());
  }

  // Runs the event loop until the job has ended.
  void FinishJob() { ASSERT_TRUE(WaitForJob(*window_)); }

  QString ShortenNote() { return NoteIn("分组框1"); }
  QString RestoreNote() { return NoteIn("编辑框9"); }

  // The words of the visible note inside the control `name`, or nothing.
  QString NoteIn(const char* name) {
    // Each note sits inside its control, one per control. A hidden note counts as no words, so a
    // test can tell when a note has cleared itself.
    const auto notes = Find<QWidget>(name)->findChildren<StatusNote*>();
    return notes.size() == 1 && notes[0]->isVisible() ? notes[0]->FullText() : QString();
  }

  TemporaryDirectory runDirectory_;
  DistantLinkService service_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowJob, KeepsReactingThroughTheLongestShortening) {
  // 134999 bytes is the most a shortening takes, as the over-length message in
  // FailuresShowTheirReasonBesideTheUsualResult states.
  const QString text = TextOfBytes(134999);
  const Text textBytes = TextFromControl(text);
  ASSERT_EQ(textBytes.size(), 134999u);

  // A heartbeat that the window's thread must keep serving.
  QElapsedTimer sinceBeat;
  qint64 longestWait = 0;
  // The timer fires every 5 ms on the window's thread. Each firing records the time since the
  // previous one, so longestWait ends as the largest gap the thread left unserved.
  QTimer heartbeat;
  heartbeat.setInterval(5);
  QObject::connect(&heartbeat, &QTimer::timeout,
                   [&] { longestWait = std::max(longestWait, sinceBeat.restart()); });
  int lastDone = 0;
  int lastTotal = 0;
  QObject::connect(window_.get(), &MainWindow::JobProgressed, [&](int done, int total) {
    // Each progress signal must report at least as many finished requests as the one before.
    EXPECT_GE(done, lastDone) << "progress only rises";
    lastDone = done;
    lastTotal = total;
  });

  StartShortening(text, QStringLiteral("slow-key"));
  sinceBeat.start();
  heartbeat.start();
  // A local loop that quits on JobFinished keeps the heartbeat running for exactly the span of the
  // job.
  QEventLoop loop;
  QObject::connect(window_.get(), &MainWindow::JobFinished, &loop, &QEventLoop::quit);
  loop.exec();
  heartbeat.stop();

  // A job whose network work ran on the window's thread would hold it for
  // seconds (151 answers, each held back 10 ms). The bound is well above
  // what the scheduler alone causes on a busy two-core machine under the
  // sanitizers (80 ms seen), and below a hang a user would notice; how short
  // the gaps really are is measured by tools/test_window.sh.
  EXPECT_LE(longestWait, 250) << "milliseconds between two beats";
  // There are 151 requests: 150 part records and one index record, matching the service's create
  // counts checked below.
  EXPECT_EQ(lastDone, 151);
  EXPECT_EQ(lastTotal, 151);
  EXPECT_EQ(service_.CreatesOf("http://txt1?"), 150);
  EXPECT_EQ(service_.CreatesOf("http://idx1?"), 1);
  const QString code = Find<QLineEdit>("编辑框7")->text();
  EXPECT_EQ(code.size(), 5) << code.toStdString();
  // The sequential logic stores the same records, so the service gives back
  // the same code for the same index record.
  EXPECT_EQ(ControlFromText(ShortenText(service_.Address(), textBytes, "slow-key")), code);
}

TEST_F(WindowJob, ShowsTheJobWhileItRunsAndRestoresTheWindowAfter) {
  StartShortening(TextOfBytes(5000), QStringLiteral("k"));
  // While the job runs, the application's override cursor is the busy one. The job's button reads
  // 取消 and stays enabled so it can cancel, while the restore button is off. After FinishJob the
  // override is removed entirely.
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
  EXPECT_EQ(Find<QPushButton>("按钮3")->text(), QStringLiteral("取消"));
  EXPECT_TRUE(Find<QPushButton>("按钮3")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("按钮4")->isEnabled()) << "the other job";
  EXPECT_TRUE(Find<QPushButton>("按钮1")->isEnabled()) << "the text was read at the click";
  EXPECT_FALSE(ShortenNote().isEmpty());
  FinishJob();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Find<QPushButton>("按钮3")->text(), QStringLiteral("缩短"));
  EXPECT_TRUE(Find<QPushButton>("按钮4")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("按钮5")->isEnabled()) << "still no restore";
  EXPECT_TRUE(ShortenNote().isEmpty()) << "a keyed success needs no words";
  const QString code = Find<QLineEdit>("编辑框7")->text();

  // Restoring with the same key must give back the 5000-byte text unchanged.
  StartRestoring(code, QStringLiteral("k"));
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
  EXPECT_EQ(Find<QPushButton>("按钮4")->text(), QStringLiteral("取消"));
  EXPECT_FALSE(Find<QPushButton>("按钮3")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("按钮5")->isEnabled()) << "the box is about to change";
  FinishJob();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Find<QPushButton>("按钮4")->text(), QStringLiteral("还原"));
  EXPECT_TRUE(Find<QPushButton>("按钮3")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("按钮5")->isEnabled());
  EXPECT_EQ(Find<QPlainTextEdit>("编辑框9")->toPlainText(), TextOfBytes(5000));
}

TEST_F(WindowJob, ASecondClickOrEnterStartsNoSecondJob) {
  const QString text = TextOfBytes(5000);  // 6 part records and an index record
  Find<QPlainTextEdit>("编辑框1")->setPlainText(text);
  Find<QLineEdit>("编辑框6")->setText(QStringLiteral("k"));
  int clicks = 0;
  QObject::connect(Find<QPushButton>("按钮3"), &QPushButton::clicked, [&] { ++clicks; });
  // The two clicks of a double click.
  Click("按钮3");
  // These two clicks come well inside the double-click time, so they are taken as a double click:
  // the second click neither cancels the job nor starts another.
  Click("按钮3");
  ASSERT_EQ(clicks, 2);
  ASSERT_TRUE(window_->IsJobRunning());
  // Pressing Return in the key box starts a shortening when the window is idle; while a job runs
  // it must start nothing.
  QTest::keyClick(Find<QLineEdit>("编辑框6"), Qt::Key_Return);
  FinishJob();
  // Six part records and one index record are what a single uncancelled 5000-byte job stores. A
  // second job or a cancel would change these counts.
  EXPECT_EQ(service_.CreatesOf("http://txt1?"), 6);
  EXPECT_EQ(service_.CreatesOf("http://idx1?"), 1) << "one job, and it was not cancelled";
  EXPECT_EQ(Find<QLineEdit>("编辑框7")->text().size(), 5);
}

TEST_F(WindowJob, TypingDuringTheJobDoesNotChangeIt) {
  const QString text = TextOfBytes(5000);
  StartShortening(text, QStringLiteral("slow-key"));
  auto* keyBox = Find<QLineEdit>("编辑框6");
  // Typing goes in at position 6, after "slow-k", which gives the "slow-kXYZey" checked below.
  keyBox->setCursorPosition(6);
  TypeText(keyBox, QStringLiteral("XYZ"));
  TypeText(Find<QPlainTextEdit>("编辑框1"), QStringLiteral("更多"));
  FinishJob();

  EXPECT_EQ(keyBox->text(), QStringLiteral("slow-kXYZey")) << "typing is allowed";
  const Text code = BoxText(*Find<QLineEdit>("编辑框7"));
  // Restoring with the key as it was at the click shows that the job used the key and text it read
  // then, not what was typed afterwards.
  EXPECT_EQ(RestoreText(service_.NearAddress(), code, "slow-key"), TextFromControl(text));
}

TEST_F(WindowJob, EnterInAKeyOrCodeBoxRunsItsAction) {
  auto* keyBox = Find<QLineEdit>("编辑框6");
  Find<QPlainTextEdit>("编辑框1")->setPlainText(QStringLiteral("回车"));
  keyBox->setText(QStringLiteral("k"));
  // Return in the key box starts the shortening just as 按钮3 would.
  QTest::keyClick(keyBox, Qt::Key_Return);
  ASSERT_TRUE(window_->IsJobRunning());
  FinishJob();
  const QString code = Find<QLineEdit>("编辑框7")->text();
  ASSERT_EQ(code.size(), 5);

  for (const char* box : {"编辑框10", "编辑框8"}) {
    // 编辑框9 is emptied before each restore so that an earlier result cannot satisfy the check.
    // Key_Enter is the keypad key, while Return was used above.
    Find<QPlainTextEdit>("编辑框9")->clear();
    Find<QLineEdit>("编辑框10")->setText(code);
    Find<QLineEdit>("编辑框8")->setText(QStringLiteral("k"));
    QTest::keyClick(Find<QLineEdit>(box), Qt::Key_Enter);
    FinishJob();
    EXPECT_EQ(Find<QPlainTextEdit>("编辑框9")->toPlainText(), QStringLiteral("回车")) << box;
  }
}

TEST_F(WindowJob, WarnsThatAKeylessCodeIsReadableByAnyone) {
  StartShortening(QStringLiteral("没有密匙"), QString());
  FinishJob();
  EXPECT_EQ(Find<QLineEdit>("编辑框7")->text().size(), 5);
  // An empty key still yields a 5-character code, along with a warning note whose words are also
  // the result box's tool tip.
  EXPECT_EQ(ShortenNote(), QStringLiteral("未设密匙：任何拿到代码的人都能读出原文"));
  EXPECT_EQ(Find<QLineEdit>("编辑框7")->toolTip(), ShortenNote());

  StartShortening(QStringLiteral("有密匙"), QStringLiteral(" "));
  FinishJob();
  EXPECT_TRUE(ShortenNote().isEmpty()) << "a key of one space is a key";
  EXPECT_TRUE(Find<QLineEdit>("编辑框7")->toolTip().isEmpty());
}

TEST_F(WindowJob, FailuresShowTheirReasonBesideTheUsualResult) {
  // A record that is no record of this program: a plain web address.
  const std::string& near = service_.linkd().host();
  // The service's host string is "address:port". It is split at the last colon so the test can
  // reach the service directly, without the program.
  httplib::Client direct(near.substr(0, near.rfind(':')),
                         std::stoi(near.substr(near.rfind(':') + 1)));
  // This record is created straight through the service and holds a plain web address. Its code
  // therefore exists, but it is not one of this program's records.
  const httplib::Result created = direct.Post("/create.php", "url=http://example.com/page",
                                              "application/x-www-form-urlencoded");
  ASSERT_TRUE(created && created->status == 200);
  const std::string& answer = created->body;
  // The answer is JSON. The code is taken as the 5 characters before the quote that closes the
  // "tinyurl" value, searching from 10 characters after the field's start, past `tinyurl":"`.
  const std::size_t codeEnd = answer.find('"', answer.find("tinyurl\":\"") + 10);
  const QString foreignCode = QString::fromStdString(answer.substr(codeEnd - 5, 5));

  StartShortening(QStringLiteral("钥匙不对"), QStringLiteral("right"));
  FinishJob();
  const QString code = Find<QLineEdit>("编辑框7")->text();

  const struct {
    QString code;
    QString key;
    QString result;  // null: garbled, whatever it is
    QString reason;
  } cases[] = {
      {QStringLiteral("abcd"), QString(), QStringLiteral("0"),
       QStringLiteral("链接服务没有这个代码的记录")},
      {QStringLiteral("zzzzz"), QString(), QStringLiteral("0"),
       QStringLiteral("链接服务没有这个代码的记录")},
      {foreignCode, QString(), QStringLiteral("0"), QStringLiteral("这个代码的记录不是本工具存的")},
      {code, QStringLiteral("wrong"), QString(),
       QStringLiteral("还原出的内容不是有效文本：密匙可能不对，或记录已损坏")},
  };
  // Each failing restore leaves "0" (or, with a wrong key, garbled text) in the box. It puts its
  // reason into both the note and the box's tool tip, and keeps 按钮5 enabled.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.toStdString());
    StartRestoring(c.code, c.key);
    FinishJob();
    if (!c.result.isNull()) {
      EXPECT_EQ(Find<QPlainTextEdit>("编辑框9")->toPlainText(), c.result);
    }
    EXPECT_EQ(RestoreNote(), c.reason);
    EXPECT_EQ(Find<QPlainTextEdit>("编辑框9")->toolTip(), c.reason);
    EXPECT_TRUE(Find<QPushButton>("按钮5")->isEnabled());
  }

  StartRestoring(code, QStringLiteral("right"));
  FinishJob();
  EXPECT_EQ(Find<QPlainTextEdit>("编辑框9")->toPlainText(), QStringLiteral("钥匙不对"));
  EXPECT_TRUE(RestoreNote().isEmpty()) << "a success leaves no old reason behind";
  EXPECT_TRUE(Find<QPlainTextEdit>("编辑框9")->toolTip().isEmpty());

  // 135000 bytes is one byte over the 134999 limit, so the result is "0" and the note states the
  // overage.
  StartShortening(TextOfBytes(135000), QStringLiteral("k"));
  FinishJob();
  EXPECT_EQ(Find<QLineEdit>("编辑框7")->text(), QStringLiteral("0"));
  EXPECT_EQ(ShortenNote(), QStringLiteral("文本超长 1 字节（最多只能缩短 134999 字节）"));
}

TEST(WindowJobUnreachable, AnUnreachableServiceIsNamedAsSuch) {
  TemporaryDirectory runDirectory;
  // The port is used for both the address and the expected tool tip, so the reason must name the
  // exact service. 编辑框1 still holds the usage text, so there is something to shorten.
  const int closedPort = ClosedLoopbackPort();
  MainWindow window(ServiceAddress{"127.0.0.1:" + std::to_string(closedPort)},
                    runDirectory.path().string());
  Find<QLineEdit>(window, QStringLiteral("编辑框6"))->setText(QStringLiteral("k"));
  QTest::mouseClick(Find<QPushButton>(window, QStringLiteral("按钮3")), Qt::LeftButton);
  ASSERT_TRUE(WaitForJob(window));
  EXPECT_EQ(Find<QLineEdit>(window, QStringLiteral("编辑框7"))->text(), QStringLiteral("0"));
  EXPECT_EQ(Find<QLineEdit>(window, QStringLiteral("编辑框7"))->toolTip(),
            QStringLiteral("无法连接链接服务（127.0.0.1:%1）").arg(closedPort));
}

// A service that answers every request "busy, come back in 30 s": the job's
// time limit ends it long before the wait would.
TEST(WindowJobTimeLimit, EndsTheJobWaitsForABusyServiceIncluded) {
  // Every request, whatever it asks, gets status 429 with a Retry-After of 30 seconds.
  testsupport::ScriptedServer busy([](const testsupport::ReceivedRequest&) {
    return testsupport::Reply::Answer(429, "{\"status\":-1,\"err_msg\":\"slow down\"}",
                                      {"Retry-After: 30"});
  });
  TemporaryDirectory runDirectory;
  MainWindow window(ServiceAddress{busy.Address()}, runDirectory.path().string());
  // With a 1 s limit the job must end long before a 30 s wait would. The 20 s bound on WaitForJob
  // fails the test if the job honoured the wait.
  window.SetJobTimeLimit(std::chrono::seconds(1));
  Find<QLineEdit>(window, QStringLiteral("编辑框10"))->setText(QStringLiteral("Ab3dE"));
  Find<QLineEdit>(window, QStringLiteral("编辑框8"))->setText(QStringLiteral("k"));
  QTest::mouseClick(Find<QPushButton>(window, QStringLiteral("按钮4")), Qt::LeftButton);
  ASSERT_TRUE(WaitForJob(window, 20000)) << "the job waited for the service past its limit";
  // The timed-out restore leaves "0" in the box and its reason in the tool tip.
  EXPECT_EQ(Find<QPlainTextEdit>(window, QStringLiteral("编辑框9"))->toPlainText(),
            QStringLiteral("0"));
  EXPECT_FALSE(Find<QPlainTextEdit>(window, QStringLiteral("编辑框9"))->toolTip().isEmpty());
}

// A service slow enough that a cancel lands in the middle of the longest
// shortening.
class WindowJobCancel : public WindowJob {
 protected:
  // At 50 ms per answer, the 151 requests of the longest shortening take about 7.5 seconds, so a
  // cancel can arrive midway.
  WindowJobCancel() : WindowJob(milliseconds(50)) {}
};

TEST_F(WindowJobCancel, CancelStoresNoIndexRecord) {
  StartShortening(TextOfBytes(134999), QStringLiteral("k"));
  // Past the double-click time, so the click is taken as a cancel.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  ASSERT_TRUE(window_->IsJobRunning()) << "the service answered too fast for this test";
  Click("按钮3");
  // The note shows this at the click, before the job has stopped, and changes to 已取消 once it has.
  EXPECT_EQ(ShortenNote(), QStringLiteral("正在取消……"));
  FinishJob();

  // A cancelled shortening stores no index record and fewer than all 150 parts, and it leaves "0"
  // in the result box.
  EXPECT_EQ(service_.CreatesOf("http://idx1?"), 0);
  EXPECT_LT(service_.CreatesOf("http://txt1?"), 150);
  EXPECT_EQ(Find<QLineEdit>("编辑框7")->text(), QStringLiteral("0"));
  EXPECT_EQ(ShortenNote(), QStringLiteral("已取消"));
  EXPECT_EQ(Find<QPushButton>("按钮3")->text(), QStringLiteral("缩短"));
  EXPECT_TRUE(Find<QPushButton>("按钮4")->isEnabled());
}

TEST_F(WindowJobCancel, ClosingTheWindowStopsItsJob) {
  StartShortening(TextOfBytes(134999), QStringLiteral("k"));
  QTest::qWait(200);
  // Destroying the window mid-job must stop the job, wait for it and release the busy cursor.
  window_.reset();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  const int parts = service_.CreatesOf("http://txt1?");
  EXPECT_LT(parts, 150);
  QTest::qWait(300);
  // The part count is read once the window is gone and again 300 ms later; equal counts show that
  // nothing more was sent.
  EXPECT_EQ(service_.CreatesOf("http://txt1?"), parts) << "nothing is sent after the window went";
  EXPECT_EQ(service_.CreatesOf("http://idx1?"), 0);
}

}  // namespace
}  // namespace lumerin
