// The window against a real lumerin-linkd on a free loopback port: what is
// shortened through the window comes back through it, and exports as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/control_text.h"
#include "app/main_window.h"
#include "app/main_window_test_support.h"
#include "linkstore/transfer.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/http/scripted_server.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/tls/private_ca.h"
#include "testsupport/window/window_test_support.h"

namespace lumerin {
namespace {

using testsupport::ClickAndAnswerMessage;
using testsupport::ExportFiles;
using testsupport::FileBytes;
using testsupport::LinkdFixture;
using testsupport::ShownMessage;
using testsupport::TemporaryDirectory;

// Runs the MainWindow against real lumerin-linkd processes started by LinkdFixture. Round trips go
// through the window's controls, and the fixture's record and request counts show what reached
// which service. WindowWithService shortens through 编辑框1, 编辑框6 and 按钮3, reading the code from
// 编辑框7, and restores through 编辑框10, 编辑框8 and 按钮4, reading 编辑框9. WindowWithTwoServices adds a
// second service, so pasted links can be shown to be served by the service they name rather than
// by the window's own. The https tests build private CAs and give the window a CA file, checking
// both trusted restores and the window's reasons for refusing.
class WindowWithService : public testing::Test {
 protected:
  void SetUp() override {
    // The service must be running before the window is built, because the window is pointed at its
    // host. ServiceLog explains a failed start.
    ASSERT_TRUE(linkd_.Start()) << linkd_.ServiceLog();
    // runDirectory_ is where the window writes its exports; ExportFiles later lists them from
    // there.
    window_ =
        std::make_unique<MainWindow>(ServiceAddress{linkd_.host()}, runDirectory_.path().string());
  }

  template <typename Control>
  Control* Find(const char* name) {
    return testsupport::Find<Control>(*window_, QString::fromUtf8(name));
  }

  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

  // Shortens `text` with `key` through the window; the code it shows.
  QString Shorten(const QString& text, const QString& key) {
    Find<QPlainTextEdit>("编辑框1")->setPlainText(text);
    Find<QLineEdit>("编辑框6")->setText(key);
    Click("按钮3");
    EXPECT_TRUE(WaitForJob(*window_));
    return Find<QLineEdit>("编辑框7")->text();
  }

  // Restores `code` with `key` through the window; the text it shows.
  Text Restore(const QString& code, const QString& key) {
    Find<QLineEdit>("编辑框10")->setText(code);
    Find<QLineEdit>("编辑框8")->setText(key);
    Click("按钮4");
    EXPECT_TRUE(WaitForJob(*window_));
    // BoxText gives the box's content in stored Text form, so a comparison is byte-exact rather
    // than a comparison of displayed strings.
    return BoxText(*Find<QPlainTextEdit>("编辑框9"));
  }

  LinkdFixture linkd_;
  TemporaryDirectory runDirectory_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowWithService, ShortTextComesBackIdentical) {
  // Mixed CJK, ASCII and line breaks, checked both as stored Text and as the displayed QString.
  const QString text = QStringLiteral("石湾岛的灯塔\n第二行 with ASCII\n");
  const QString code = Shorten(text, QStringLiteral("密匙"));
  ASSERT_EQ(code.size(), 5) << code.toStdString();
  EXPECT_EQ(Restore(code, QStringLiteral("密匙")), TextFromControl(text));
  EXPECT_EQ(Find<QPlainTextEdit>("编辑框9")->toPlainText(), text);
  // A text this short is kept as a single stored record.
  EXPECT_EQ(linkd_.StoredRecordCount(), 1);
}

TEST_F(WindowWithService, MultiPartTextComesBackIdenticalAndExportsExactly) {
  QString text;
  // 400 lines, so the text passes the size guard below. If the line template shrinks, the guard
  // fails instead of the test quietly covering a single-part case.
  for (int i = 0; i < 400; ++i) text += QStringLiteral("第%1行：灯没灭。\n").arg(i);
  const Text expected = TextFromControl(text);
  ASSERT_GT(expected.size(), 900u * 5) << "several part records";

  const QString code = Shorten(text, QStringLiteral("key"));
  ASSERT_EQ(code.size(), 5) << code.toStdString();
  // More than two stored records behind one 5-character code shows that the text was split across
  // records.
  EXPECT_GT(linkd_.StoredRecordCount(), 2);
  EXPECT_EQ(Restore(code, QStringLiteral("key")), expected);

  // ClickAndAnswerMessage clicks 按钮5 and answers the message box the export shows. `shown` records
  // that one appeared.
  const ShownMessage message = ClickAndAnswerMessage(Find<QPushButton>("按钮5"));
  EXPECT_TRUE(message.shown);
  const std::vector<std::filesystem::path> files = ExportFiles(runDirectory_.path());
  ASSERT_EQ(files.size(), 1u);
  // The exported file holds the box's QString as UTF-8, which is what toStdString yields, not the
  // stored Text form.
  EXPECT_TRUE(FileBytes(files[0]) == text.toStdString()) << "the box's text in UTF-8";
}

TEST_F(WindowWithService, ShortCodeAndUnknownCodeGiveZero) {
  // A 4-character code is refused before any request, which the request count of zero proves.
  // "zzzzz" has the right length and reaches the service, but names nothing, so it also shows "0".
  EXPECT_EQ(Restore(QStringLiteral("abcd"), QString()), "0");
  EXPECT_EQ(linkd_.RequestCount(), 0) << "a 4-byte code is refused without a request";
  EXPECT_EQ(Restore(QStringLiteral("zzzzz"), QString()), "0");
  // Failed restores leave 按钮5 usable.
  EXPECT_TRUE(Find<QPushButton>("按钮5")->isEnabled());
}

TEST_F(WindowWithService, WrongKeyDoesNotGiveTheText) {
  const QString text = QStringLiteral("只给知道密匙的人看");
  const QString code = Shorten(text, QStringLiteral("right"));
  ASSERT_EQ(code.size(), 5);
  // Only inequality is required: a wrong key must not yield the text, whatever it shows instead.
  EXPECT_NE(Restore(code, QStringLiteral("wrong")), TextFromControl(text));
}

// A second service, at another address than the window's: what a pasted
// link names is restored from there, blanks around the link or code dropped.
class WindowWithTwoServices : public WindowWithService {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so the window is bound to linkd_, and other_ is a separate
    // service.
    WindowWithService::SetUp();
    ASSERT_TRUE(other_.Start()) << other_.ServiceLog();
    // If both fixtures shared a host, a link test could pass by reaching the window's own service.
    ASSERT_NE(other_.host(), linkd_.host());
  }

  LinkdFixture other_;
};

TEST_F(WindowWithTwoServices, APastedLinkRestoresFromItsOwnService) {
  QString text;
  for (int i = 0; i < 120; ++i) text += QStringLiteral("别处的第%1行\n").arg(i);
  const Text expected = TextFromControl(text);
  // Stored directly on other_ through ShortenText, bypassing the window. The link is then built by
  // hand from the host and the code.
  const TransferOutcome stored =
      ShortenText(ServiceAddress{other_.host()}, expected, "k3y", TransferOptions{});
  ASSERT_EQ(stored.failure, TransferFailure::kNone);
  const QString link =
      QString::fromStdString("http://" + other_.host() + "/") + ControlFromText(stored.text);
  const Text here = TextFromControl(QStringLiteral("这里的文本"));
  // A second record on the window's own service, under the same key, for the bare-code case.
  const TransferOutcome storedHere =
      ShortenText(ServiceAddress{linkd_.host()}, here, "k3y", TransferOptions{});
  ASSERT_EQ(storedHere.failure, TransferFailure::kNone);

  const struct {
    QString pasted;
    QString keyBox;
    Text restored;
  } cases[] = {
      {QStringLiteral("  \t") + link + QStringLiteral(" "), QStringLiteral("k3y"), expected},
      // Full-width spaces around it, and the key in the link's fragment,
      // which wins over the key box.
      {QStringLiteral("\u3000") + link + QStringLiteral("#k3y\u3000"), QStringLiteral("wrong"),
       expected},
      // A bare code belongs to the window's own service.
      {QStringLiteral(" ") + ControlFromText(storedHere.text) + QStringLiteral("\t "),
       QStringLiteral("k3y"), here},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted.toStdString());
    EXPECT_EQ(Restore(c.pasted, c.keyBox), c.restored);
    // An empty tooltip on 编辑框9 means the restore recorded no failure reason.
    EXPECT_TRUE(Find<QPlainTextEdit>("编辑框9")->toolTip().isEmpty())
        << Find<QPlainTextEdit>("编辑框9")->toolTip().toStdString();
  }
}

TEST_F(WindowWithTwoServices, ALinkThatCannotServeSaysWhy) {
  // A loopback port with nothing listening, for the connection failure case. The second case has a
  // port outside the valid range, and the third is an https link whose path plus query is not a
  // code.
  const int closedPort = testsupport::ClosedLoopbackPort();
  const struct {
    QString pasted;
    QString reason;
  } cases[] = {
      {QStringLiteral(" http://127.0.0.1:%1/Ab3dE ").arg(closedPort),
       QStringLiteral("无法连接链接服务（127.0.0.1:%1）").arg(closedPort)},
      {QStringLiteral("http://127.0.0.1:99999/Ab3dE"),
       QStringLiteral(
           "链接 http://127.0.0.1:99999/Ab3dE 指向的服务不能用：\"http://127.0.0.1:99999/\": "
           "端口“99999”不是 1 到 65535 之间的整数")},
      {QStringLiteral("https://links.example/Ab3dE?x=1#s3cret"),
       QStringLiteral("链接 https://links.example/Ab3dE?x=1 不能用：不是 Lumerin "
                      "的短链接：“Ab3dE?x=1”不是代码")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Restore(c.pasted, QStringLiteral("k")), "0");
    const QString reason = Find<QPlainTextEdit>("编辑框9")->toolTip();
    // startsWith leaves room for detail after the reason.
    EXPECT_TRUE(reason.startsWith(c.reason)) << reason.toStdString();
  }
  // A link that fails never falls back to the window's own service.
  EXPECT_EQ(linkd_.RequestCount(), 0) << "nothing goes to the window's own service";
}

// The code shortened through the window, copied as a link, restores in a
// window whose own service is another one.
TEST_F(WindowWithTwoServices, ACopiedLinkRestoresInAWindowOfAnotherService) {
  const QString text = QStringLiteral("复制为链接，再在别处还原\n");
  const QString code = Shorten(text, QStringLiteral("key"));
  ASSERT_EQ(code.size(), 5) << code.toStdString();
  // UseContextMenu opens 编辑框7's context menu and hands it to the lambda. The action is looked up
  // by its object name, and the ASSERT inside returns only from the lambda.
  testsupport::UseContextMenu(Find<QLineEdit>("编辑框7"), [](QMenu& menu) {
    auto* entry = menu.findChild<QAction*>(QStringLiteral("复制为链接"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
  });
  const QString link = QGuiApplication::clipboard()->text();
  // The copied link names the window's own service and the code.
  EXPECT_EQ(link, QString::fromStdString("http://" + linkd_.host() + "/") + code);

  TemporaryDirectory elsewhere;
  // The receiver's own service is other_, so a successful restore with zero requests on other_
  // shows that the link's host served it.
  MainWindow receiver(ServiceAddress{other_.host()}, elsewhere.path().string());
  testsupport::Find<QLineEdit>(receiver, QStringLiteral("编辑框10"))->setText(link);
  testsupport::Find<QLineEdit>(receiver, QStringLiteral("编辑框8"))->setText(QStringLiteral("key"));
  QTest::mouseClick(testsupport::Find<QPushButton>(receiver, QStringLiteral("按钮4")),
                    Qt::LeftButton);
  ASSERT_TRUE(WaitForJob(receiver));
  EXPECT_EQ(testsupport::Find<QPlainTextEdit>(receiver, QStringLiteral("编辑框9"))->toPlainText(),
            text);
  EXPECT_EQ(other_.RequestCount(), 0);
}

// Over https the window restores only from a service it trusts, and says in
// its words why it refuses the others; a link restores from its https
// service with the window's ca-file.
TEST(WindowOverHttps, TrustsOnlyItsCertificateAuthorityAndSaysWhy) {
  TemporaryDirectory directory;
  testsupport::PrivateCa ca((directory.path() / "ca").string());
  // PrivateCa builds a certificate authority in its folder. "stranger" is a second, unrelated one
  // that the secure service's certificate does not chain to.
  ASSERT_TRUE(ca.ok()) << ca.error();
  testsupport::PrivateCa stranger((directory.path() / "stranger").string());
  ASSERT_TRUE(stranger.ok()) << stranger.error();
  const testsupport::IssuedCertificate issued = ca.Issue("linkd", 0x3001);
  // Issue gives an empty certificate on failure, and ca.error explains why.
  ASSERT_FALSE(issued.certificate.empty()) << ca.error();
  // secure serves https with the issued certificate and key, while plain serves http only.
  LinkdFixture secure({"--tls-cert", issued.certificate, "--tls-key", issued.key});
  ASSERT_TRUE(secure.Start()) << secure.ServiceLog();
  LinkdFixture plain;
  ASSERT_TRUE(plain.Start()) << plain.ServiceLog();

  const Text text = TextFromControl(QStringLiteral("经 https 传来的文本"));
  // host, an empty second field, the scheme, and the CA file the window should trust.
  const ServiceAddress trusted{secure.host(), "", "https", ca.certificate()};
  const TransferOutcome stored = ShortenText(trusted, text, "k", TransferOptions{});
  ASSERT_EQ(stored.failure, TransferFailure::kNone);
  const QString code = ControlFromText(stored.text);

  const struct {
    ServiceAddress service;
    QString pasted;
    QString restored;  // the text, or the start of the reason
  } cases[] = {
      {trusted, code, ControlFromText(text)},
      {ServiceAddress{plain.host(), "", "http", ca.certificate()},
       QStringLiteral(" https://%1/%2 ").arg(QString::fromStdString(secure.host()), code),
       ControlFromText(text)},
      {ServiceAddress{secure.host(), "", "https", stranger.certificate()}, code,
       QStringLiteral("链接服务的证书不受信任：")},
      {ServiceAddress{plain.host(), "", "https", ca.certificate()}, code,
       QStringLiteral("无法与链接服务建立安全连接（它支持 https 吗？）：")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted.toStdString() + " at " + c.service.scheme + "://" + c.service.host);
    // A fresh window per case, so no connection or trust state carries over between cases.
    MainWindow window(c.service, directory.path().string());
    testsupport::Find<QLineEdit>(window, QStringLiteral("编辑框10"))->setText(c.pasted);
    testsupport::Find<QLineEdit>(window, QStringLiteral("编辑框8"))->setText(QStringLiteral("k"));
    QTest::mouseClick(testsupport::Find<QPushButton>(window, QStringLiteral("按钮4")),
                      Qt::LeftButton);
    ASSERT_TRUE(WaitForJob(window));
    const auto* restored = testsupport::Find<QPlainTextEdit>(window, QStringLiteral("编辑框9"));
    // "0" marks a refused restore. The tooltip must start with the window's reason and be longer
    // than it, carrying the TLS library's own detail.
    if (restored->toPlainText() == QStringLiteral("0")) {
      EXPECT_TRUE(restored->toolTip().startsWith(c.restored)) << restored->toolTip().toStdString();
      EXPECT_GT(restored->toolTip().size(), c.restored.size()) << "the TLS library's detail";
    } else {
      EXPECT_EQ(restored->toPlainText(), c.restored);
    }
  }
}

// Ann shortens the longest text and a short one through her window over
// https and copies each as a link; Ben, whose window is set to another
// service, restores both byte for byte from the links.
TEST(WindowOverHttps, WhatAnnShortensBenRestoresFromTheLinks) {
  TemporaryDirectory directory;
  testsupport::PrivateCa ca((directory.path() / "ca").string());
  ASSERT_TRUE(ca.ok()) << ca.error();
  const testsupport::IssuedCertificate issued = ca.Issue("linkd", 0x3002);
  ASSERT_FALSE(issued.certificate.empty()) << ca.error();
  // The shared service speaks https; bensOwn is the receiving window's own http service and must
  // stay untouched.
  LinkdFixture shared({"--tls-cert", issued.certificate, "--tls-key", issued.key});
  ASSERT_TRUE(shared.Start()) << shared.ServiceLog();
  LinkdFixture bensOwn;
  ASSERT_TRUE(bensOwn.Start()) << bensOwn.ServiceLog();

  // 134,999 bytes as the window stores them, every line break as CR LF.
  QString longest;
  // Whole lines are added until the stored size is within 80 units of 134999, then single 'x'
  // padding reaches it exactly. One line's stored size must stay at or below 80, or the loop can
  // overshoot and the ASSERT_EQ fails.
  for (int line = 0; TextFromControl(longest).size() < 134999 - 80; ++line) {
    longest += QStringLiteral("第%1行：会议纪要，三号房间，下午两点半实验室\n").arg(line);
  }
  while (TextFromControl(longest).size() < 134999) longest += QLatin1Char('x');
  ASSERT_EQ(TextFromControl(longest).size(), 134999u);

  MainWindow ann(ServiceAddress{shared.host(), "", "https", ca.certificate()},
                 (directory.path()).string());
  // The receiving window gets the same CA file, so it can verify the shared service when it
  // follows a link.
  MainWindow ben(ServiceAddress{bensOwn.host(), "", "http", ca.certificate()},
                 (directory.path()).string());
  for (const QString& text : {longest, QStringLiteral("一句短话")}) {
    testsupport::Find<QPlainTextEdit>(ann, QStringLiteral("编辑框1"))->setPlainText(text);
    testsupport::Find<QLineEdit>(ann, QStringLiteral("编辑框6"))->setText(QStringLiteral("约定"));
    QTest::mouseClick(testsupport::Find<QPushButton>(ann, QStringLiteral("按钮3")), Qt::LeftButton);
    // The longest text gets a 120000 ms wait, far more than the default job wait.
    ASSERT_TRUE(WaitForJob(ann, 120000));
    auto* code = testsupport::Find<QLineEdit>(ann, QStringLiteral("编辑框7"));
    ASSERT_EQ(code->text().size(), 5) << code->toolTip().toStdString();
    // The clipboard is cleared so a link left from the previous iteration cannot satisfy the
    // check.
    QGuiApplication::clipboard()->clear();
    testsupport::UseContextMenu(code, [](QMenu& menu) {
      menu.findChild<QAction*>(QStringLiteral("复制为链接"))->trigger();
    });
    const QString link = QGuiApplication::clipboard()->text();
    EXPECT_EQ(
        link,
        QStringLiteral("https://%1/%2").arg(QString::fromStdString(shared.host()), code->text()));

    testsupport::Find<QLineEdit>(ben, QStringLiteral("编辑框10"))->setText(link);
    testsupport::Find<QLineEdit>(ben, QStringLiteral("编辑框8"))->setText(QStringLiteral("约定"));
    QTest::mouseClick(testsupport::Find<QPushButton>(ben, QStringLiteral("按钮4")), Qt::LeftButton);
    ASSERT_TRUE(WaitForJob(ben, 120000));
    // Compared in stored Text form, so the check is byte for byte, CR LF line breaks included.
    EXPECT_TRUE(BoxText(*testsupport::Find<QPlainTextEdit>(ben, QStringLiteral("编辑框9"))) ==
                TextFromControl(text));
  }
  // Both restores went only to the host named in the link.
  EXPECT_EQ(bensOwn.RequestCount(), 0);
}

}  // namespace
}  // namespace lumerin
