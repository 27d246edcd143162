/*
 * Drives a MainWindow through Qt Test and checks its controls, layout, stacking, links, byte
 * counting, restore-then-export flow and export messages. The Window fixture builds each window
 * with an address where nothing listens, a temporary run directory and a documents path under a
 * temporary home. It reaches controls by object name through Find. Export tests first put a 4-byte
 * code into 编辑框10, click 按钮4 and wait for the job, because 按钮5 stays greyed until a restore has
 * run. They then read back the files in the run or documents directory and the message box the
 * export raised, which ClickAndAnswerMessage answers.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <limits>
#include <string>
#include <system_error>

#include "app/control_text.h"
#include "app/export.h"
#include "app/export_message.h"
#include "app/hyperlink_box.h"
#include "app/main_window_test_support.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/window/url_recorder.h"
#include "testsupport/window/window_test_support.h"

namespace lumerin {
namespace {

namespace fs = std::filesystem;
using testsupport::ClickAndAnswerMessage;
using testsupport::ExportFiles;
using testsupport::FileBytes;
using testsupport::Find;
using testsupport::ShownMessage;
using testsupport::TemporaryDirectory;
using testsupport::TypeText;

// Nothing listens here; the tests in this file never reach the service.
const ServiceAddress kNoService{"127.0.0.1:9"};

// The Chinese usage text, as the window shows it without a translation.
Text UsageTextBytes() {
  // EXPECT_TRUE rather than ASSERT_TRUE is used because gtest's fatal assertions only work in
  // functions returning void, and this one returns a Text.
  QFile file(QStringLiteral(":/usage/zh_CN.gb18030.txt"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The Text is built from a pointer and a length, so every byte of the resource is kept; its size
  // later feeds the expected count caption.
  return Text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The caption 标签1 shows for a count: for example, 6 gives the prefix followed by "6", the same
// string the CountsTheBytesOfTheText cases build with arg.
QString CountCaption(std::size_t bytes) {
  return QStringLiteral("文本长度：") + QString::number(bytes);
}

// What a control shows, whatever its kind.
QString ShownText(const QWidget* control) {
  // Each kind is tried in turn with qobject_cast and the first match decides; an unlisted kind
  // returns a marker that no table text equals, so its row fails visibly.
  if (auto* box = qobject_cast<const QPlainTextEdit*>(control)) return box->toPlainText();
  if (auto* box = qobject_cast<const QLineEdit*>(control)) return box->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<const QPushButton*>(control)) return button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  if (auto* link = qobject_cast<const HyperlinkBox*>(control)) return link->ShownText();
  return QStringLiteral("<unknown kind>");
}

class Window : public testing::Test {
 protected:
  // Members are built in declaration order, so both temporary directories exist before window_ is
  // constructed from their paths; window_ must stay declared after them.
  Window()
      : window_(kNoService, runDirectory_.path().string(), (home_.path() / "Documents").string()) {}

  template <typename Control>
  Control* Find(const char* name) {
    // The name is converted from UTF-8 because the object names are Chinese; callers use the
    // returned pointer directly, so the name must exist.
    return testsupport::Find<Control>(window_, QString::fromUtf8(name));
  }

  // A real mouse click is sent, so a disabled button ignores it, which
  // ExportIsUsableFromTheFirstRestoreOn relies on.
  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

  // 标签1 holds the count caption, so reading it shows whether a count has been taken.
  QString CountLabel() { return Find<QLabel>("标签1")->text(); }

  // A restore that gives "0" without asking the service: a 4-byte code.
  void RestoreWithShortCode() {
    // 编辑框10 is the code box that 按钮4 restores from.
    Find<QLineEdit>("编辑框10")->setText(QStringLiteral("abcd"));
    Click("按钮4");
    // A fatal failure here returns only from this helper, and the calling test goes on after it.
    ASSERT_TRUE(WaitForJob(window_));
  }

  // The program's own directory, where exports land in the default case.
  TemporaryDirectory runDirectory_;
  TemporaryDirectory home_;  // the documents folder is made in it when needed
  MainWindow window_;
};

// One expected control: object name, exact class name, parent's object name, geometry relative to
// the parent, shown text, enabled state and focus policy.
struct ControlRow {
  const char* name;
  const char* kind;
  const char* parent;
  QRect geometry;
  const char* text;  // nullptr: checked by a test of its own
  bool enabled;
  Qt::FocusPolicy focus;
};

// Short aliases keep the table's columns narrow; edit boxes and buttons take tab and click focus.
constexpr Qt::FocusPolicy kTabStop = Qt::StrongFocus;
constexpr Qt::FocusPolicy kTabOnly = Qt::TabFocus;  // the hyperlink boxes
constexpr Qt::FocusPolicy kNoFocus = Qt::NoFocus;

TEST_F(Window, ControlsMatchTheirTable) {
  // The expected caption comes from the usage resource's byte size, since 标签1's text at start-up
  // depends on that file.
  const QString count = CountCaption(UsageTextBytes().size());
  // Geometry of grouped controls is relative to their group box, so 编辑框6 at x 96 inside 分组框1 at x
  // 8 sits 104 pixels from the window's left edge.
  const ControlRow rows[] = {
      {"编辑框1", "QPlainTextEdit", "MainWindow", {0, 0, 648, 288}, nullptr, true, kTabStop},
      {"标签1", "QLabel", "MainWindow", {8, 296, 248, 24}, nullptr, true, kNoFocus},
      {"按钮1", "QPushButton", "MainWindow", {176, 296, 56, 24}, "清空文本", true, kTabStop},
      {"按钮2", "QPushButton", "MainWindow", {232, 296, 56, 24}, "读取字数", true, kTabStop},
      {"分组框1", "QGroupBox", "MainWindow", {8, 328, 280, 96}, "文本缩短", true, kNoFocus},
      {"分组框2", "QGroupBox", "MainWindow", {296, 288, 352, 160}, "文本还原", true, kNoFocus},
      {"超级链接框1",
       "lumerin::HyperlinkBox",
       "MainWindow",
       {32, 432, 96, 24},
       "项目说明",
       true,
       kTabOnly},
      {"超级链接框2",
       "lumerin::HyperlinkBox",
       "MainWindow",
       {152, 432, 96, 24},
       "链接服务",
       true,
       kTabOnly},
      {"标签6", "QLabel", "分组框1", {8, 20, 64, 24}, "文本密匙：", true, kNoFocus},
      {"编辑框6", "QLineEdit", "分组框1", {96, 20, 80, 20}, "", true, kTabStop},
      {"按钮3", "QPushButton", "分组框1", {184, 16, 80, 24}, "缩短", true, kTabStop},
      {"标签7", "QLabel", "分组框1", {8, 60, 80, 24}, "缩短后的文本：", true, kNoFocus},
      {"编辑框7", "QLineEdit", "分组框1", {96, 60, 80, 20}, "", true, kTabStop},
      {"标签8", "QLabel", "分组框2", {8, 20, 64, 24}, "文本密匙：", true, kNoFocus},
      {"编辑框8", "QLineEdit", "分组框2", {80, 20, 80, 20}, "", true, kTabStop},
      {"标签10", "QLabel", "分组框2", {168, 16, 88, 24}, "缩短后的文本：", true, kNoFocus},
      {"编辑框10", "QLineEdit", "分组框2", {256, 16, 80, 20}, "", true, kTabStop},
      {"按钮4", "QPushButton", "分组框2", {16, 48, 80, 24}, "还原", true, kTabStop},
      {"标签9", "QLabel", "分组框2", {112, 48, 80, 24}, "还原后的文本：", true, kNoFocus},
      {"按钮5", "QPushButton", "分组框2", {208, 48, 120, 24}, "导出还原文本(txt)", false, kTabStop},
      {"编辑框9", "QPlainTextEdit", "分组框2", {8, 76, 336, 76}, "", true, kTabStop},
  };
  // Counts named widgets but leaves out Qt's internal children whose names start with qt_, so any
  // extra named control fails the test even if the table never mentions it.
  int controls = 0;
  for (QWidget* widget : window_.findChildren<QWidget*>()) {
    if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_"))) {
      ++controls;
    }
  }
  EXPECT_EQ(controls, std::size(rows)) << "named controls besides those of the table";

  for (const ControlRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A missing control ends the whole test, since every later check in the row would dereference
    // it.
    auto* control = Find<QWidget>(row.name);
    ASSERT_NE(control, nullptr);
    // className gives the fully qualified meta-object name, which is why the HyperlinkBox rows
    // carry the lumerin:: prefix.
    EXPECT_STREQ(control->metaObject()->className(), row.kind);
    ASSERT_NE(control->parentWidget(), nullptr);
    EXPECT_EQ(control->parentWidget()->objectName(), QString::fromUtf8(row.parent));
    EXPECT_EQ(control->geometry(), row.geometry);
    // A nullptr text skips the comparison for 编辑框1 and 标签1, whose contents come from the usage
    // resource and are checked in other tests.
    if (row.text != nullptr) {
      EXPECT_EQ(ShownText(control), QString::fromUtf8(row.text));
    }
    EXPECT_EQ(control->isEnabled(), row.enabled);
    EXPECT_EQ(control->focusPolicy(), row.focus);
    // isVisibleTo is judged relative to the window, so it holds although the window itself is not
    // yet shown.
    EXPECT_TRUE(control->isVisibleTo(&window_));
    EXPECT_EQ(control->font().family(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(control->font().pixelSize(), 12);
    EXPECT_EQ(control->font().weight(), QFont::Normal);
    // QFontInfo reports the family actually resolved, so either the requested family or one
    // fallback family is accepted.
    const QString drawnIn = QFontInfo(control->font()).family();
    EXPECT_TRUE(drawnIn == QStringLiteral("微软雅黑") ||
                drawnIn == QStringLiteral("WenQuanYi Micro Hei"))
        << drawnIn.toStdString();
  }
  // 标签1 must already show the usage text's byte count after construction, without 按钮2 being
  // clicked.
  EXPECT_EQ(CountLabel(), count);
}

TEST_F(Window, WindowIsFixedCentredAndHiddenUntilShown) {
  EXPECT_EQ(window_.objectName(), QStringLiteral("MainWindow"));
  EXPECT_TRUE(window_.windowTitle().startsWith(QStringLiteral("Lumerin - 作者：Oskavel - [")));
  EXPECT_TRUE(window_.windowTitle().endsWith(QLatin1Char(']')));
  // The title must have something between the brackets: it has to be longer than the form with
  // empty brackets.
  EXPECT_GT(window_.windowTitle().size(), QStringLiteral("Lumerin - 作者：Oskavel - []").size());

  // Equal minimum and maximum sizes fix the window at 649 by 457.
  EXPECT_EQ(window_.size(), QSize(649, 457));
  EXPECT_EQ(window_.minimumSize(), window_.maximumSize());
  const Qt::WindowFlags flags = window_.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Integer division centres a 655 by 491 rectangle on the primary screen; a 1920 by 1080 screen
  // at the origin gives (632, 294).
  EXPECT_EQ(window_.pos(), QPoint(screen.x() + (screen.width() - 655) / 2,
                                  screen.y() + (screen.height() - 491) / 2));
  EXPECT_TRUE(window_.autoFillBackground());
  // The background is filled with the palette's button colour.
  EXPECT_EQ(window_.palette().color(QPalette::Window), window_.palette().color(QPalette::Button));

  // The window stays hidden until show is called, and showing it must not change its size.
  EXPECT_FALSE(window_.isVisible());
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  EXPECT_EQ(window_.size(), QSize(649, 457));
}

// The object names of the named widget children of `parent`, bottom first.
QStringList SiblingOrder(const QWidget* parent) {
  // QObject::children lists sibling widgets in stacking order, because raising a widget moves it
  // to the end, so the first name is the bottom of the stack.
  QStringList names;
  for (const QObject* child : parent->children()) {
    if (child->isWidgetType() && !child->objectName().isEmpty()) names.append(child->objectName());
  }
  return names;
}

// Prepending reverses a topmost-first list, e.g. {a, b, c} becomes c, b, a, so the expectations
// can be written from the top of the stack down.
QStringList BottomFirst(std::initializer_list<const char*> topmostFirst) {
  QStringList names;
  for (const char* name : topmostFirst) names.prepend(QString::fromUtf8(name));
  return names;
}

TEST_F(Window, ControlsAreStackedInTheirOrder) {
  EXPECT_EQ(SiblingOrder(&window_), BottomFirst({"超级链接框2", "超级链接框1", "按钮2", "按钮1",
                                                 "分组框2", "分组框1", "标签1", "编辑框1"}));
  EXPECT_EQ(SiblingOrder(Find<QGroupBox>("分组框2")),
            BottomFirst(
                {"按钮5", "标签9", "标签10", "编辑框10", "编辑框8", "标签8", "按钮4", "编辑框9"}));
  EXPECT_EQ(SiblingOrder(Find<QGroupBox>("分组框1")),
            BottomFirst({"编辑框6", "标签6", "按钮3", "标签7", "编辑框7"}));
  // Where 标签1 runs under 按钮1, the button takes the click.
  EXPECT_EQ(window_.childAt(180, 300), Find<QPushButton>("按钮1"));
}

TEST_F(Window, ControlsHaveTheirLook) {
  for (const char* name : {"编辑框1", "编辑框9"}) {
    SCOPED_TRACE(name);
    auto* box = Find<QPlainTextEdit>(name);
    // Both plain-text boxes wrap at the widget width with no horizontal scroll bar; the vertical
    // policy is only required not to be always off.
    EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(box->frameShadow(), QFrame::Sunken);
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(box->maximumBlockCount(), 0) << "no limit";
  }
  for (const char* name : {"编辑框6", "编辑框7", "编辑框8", "编辑框10"}) {
    SCOPED_TRACE(name);
    auto* box = Find<QLineEdit>(name);
    EXPECT_TRUE(box->hasFrame());
    EXPECT_EQ(box->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(box->maxLength(), std::numeric_limits<int>::max());
  }
  for (const char* name : {"编辑框1", "编辑框9", "编辑框6", "编辑框7", "编辑框8", "编辑框10"}) {
    const QPalette palette = Find<QWidget>(name)->palette();
    EXPECT_EQ(palette.color(QPalette::Base), QColor(Qt::white)) << name;
    EXPECT_EQ(palette.color(QPalette::Text), QColor(Qt::black)) << name;
  }
  for (const char* name : {"标签1", "标签6", "标签7", "标签8", "标签9", "标签10"}) {
    auto* label = Find<QLabel>(name);
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter) << name;
    EXPECT_FALSE(label->wordWrap()) << name;
    EXPECT_FALSE(label->autoFillBackground()) << name;
    // 标签1 is drawn in red and every other label in black.
    const QColor colour = std::string_view(name) == "标签1" ? QColor(255, 0, 0) : QColor(0, 0, 0);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), colour) << name;
  }
  for (const char* name : {"按钮1", "按钮2", "按钮3", "按钮4", "按钮5"}) {
    auto* button = Find<QPushButton>(name);
    // None of the five buttons is the default or auto-default button.
    EXPECT_FALSE(button->isDefault()) << name;
    EXPECT_FALSE(button->autoDefault()) << name;
  }
  EXPECT_EQ(Find<HyperlinkBox>("超级链接框1")->TextColour(), QColor(0, 0, 255));
}

TEST_F(Window, LinksLeadToTheProjectsOwnPages) {
  // The project link must point at a README.md that exists on the local disk.
  const QUrl readme = Find<HyperlinkBox>("超级链接框1")->Target();
  EXPECT_TRUE(readme.isLocalFile());
  EXPECT_TRUE(readme.toLocalFile().endsWith(QStringLiteral("/README.md")));
  EXPECT_TRUE(QFile::exists(readme.toLocalFile()));
}

// 链接服务 opens the home page of a service a browser can reach; the per-user
// service on its Unix socket keeps its health address.
TEST(WindowServiceLink, OpensTheServicesHomePage) {
  // Each case pairs a service address with the URL a press on 超级链接框2 must open.
  const struct {
    ServiceAddress service;
    const char* opened;
  } cases[] = {
      {ServiceAddress{"127.0.0.1:9"}, "http://127.0.0.1:9/"},
      {ServiceAddress{"links.example:8443", "", "https"}, "https://links.example:8443/"},
      {ServiceAddress{"localhost", "/run/user/1000/lumerin/linkd.sock"},
       "http://localhost/healthz"},
  };
  TemporaryDirectory runDirectory;
  for (const auto& c : cases) {
    // The recorder is set up for the scheme of the expected URL; exactly one opening must be
    // recorded per press.
    testsupport::UrlRecorder browser(QUrl(QString::fromUtf8(c.opened)).scheme());
    MainWindow window(c.service, runDirectory.path().string());
    // A press alone, without a release, is enough to open the link.
    QTest::mousePress(testsupport::Find<HyperlinkBox>(window, QStringLiteral("超级链接框2")),
                      Qt::LeftButton);
    ASSERT_EQ(browser.opened.size(), 1u) << c.opened;
    EXPECT_EQ(browser.opened[0], QUrl(QString::fromUtf8(c.opened)));
  }
}

// "复制为链接" in 编辑框7's context menu puts the code's share link on the
// clipboard; it is greyed for what is no code.
TEST(WindowCopyAsLink, OffersTheShareLinkOfACode) {
  // A service reached through a Unix socket; its share link uses localhost with no port, as the
  // last case shows.
  const ServiceAddress local{"localhost", "/run/user/1000/lumerin/linkd.sock"};
  // Cases cover a plain code, a code whose surrounding spaces are trimmed in the link, "0", an
  // empty box and a code with an inner space; the last three give a greyed entry.
  const struct {
    ServiceAddress service;
    const char* box;
    const char* link;  // nullptr: greyed
  } cases[] = {
      {ServiceAddress{"127.0.0.1:7400"}, "Ab3dE", "http://127.0.0.1:7400/Ab3dE"},
      {ServiceAddress{"links.example", "", "https"}, " Xy7Qp ", "https://links.example/Xy7Qp"},
      {ServiceAddress{"127.0.0.1:7400"}, "0", nullptr},
      {ServiceAddress{"127.0.0.1:7400"}, "", nullptr},
      {ServiceAddress{"127.0.0.1:7400"}, "Ab 3dE", nullptr},
      // The per-user service's links restore on this machine.
      {local, "Ab3dE", "http://localhost/Ab3dE"},
  };
  TemporaryDirectory runDirectory;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    MainWindow window(c.service, runDirectory.path().string());
    auto* box = testsupport::Find<QLineEdit>(window, QStringLiteral("编辑框7"));
    box->setText(QString::fromUtf8(c.box));
    // The clipboard is seeded so that a greyed entry can be seen to leave it unchanged.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    bool offered = false;
    // The callback runs while the menu is open; a missing entry leaves offered false, which fails
    // the check below.
    testsupport::UseContextMenu(box, [&](QMenu& menu) {
      auto* entry = menu.findChild<QAction*>(QStringLiteral("复制为链接"));
      if (entry == nullptr) return;
      offered = true;
      EXPECT_EQ(entry->text(), QStringLiteral("复制为链接"));
      EXPECT_EQ(entry->isEnabled(), c.link != nullptr);
      // Only an enabled entry is triggered, as a user cannot pick a greyed one.
      if (entry->isEnabled()) entry->trigger();
    });
    EXPECT_TRUE(offered);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              c.link != nullptr ? QString::fromUtf8(c.link) : QStringLiteral("before"));
  }
}

TEST_F(Window, StartsWithTheUsageTextCounted) {
  const Text usage = UsageTextBytes();
  // A text of many lines, longer than one part record holds, so that
  // shortening it at once shows the parts' progress.
  EXPECT_GT(usage.size(), 2000u);
  // BoxText gives the box's contents in the window's stored encoding, compared byte for byte with
  // the resource.
  EXPECT_EQ(BoxText(*Find<QPlainTextEdit>("编辑框1")), usage);
  EXPECT_EQ(CountLabel(), CountCaption(usage.size()));
}

TEST_F(Window, CountsTheBytesOfTheText) {
  const struct {
    const char* typed;  // "\n" is the Enter key
    int bytes;
  } cases[] = {{"", 0}, {"abc", 3}, {"中\n文", 6}, {"\n\n", 4}, {"灯塔abc", 7}};
  auto* box = Find<QPlainTextEdit>("编辑框1");
  for (const auto& c : cases) {
    // The box is cleared for each case so the typed text is counted alone.
    box->clear();
    TypeText(box, QString::fromUtf8(c.typed));
    Click("按钮2");
    EXPECT_EQ(CountLabel(), QStringLiteral("文本长度：%1").arg(c.bytes)) << c.typed;
  }
}

TEST_F(Window, CountChangesOnlyWhenAskedFor) {
  const QString atStartUp = CountLabel();
  auto* box = Find<QPlainTextEdit>("编辑框1");
  TypeText(box, QStringLiteral("更多的字"));
  // Typing, clearing with 按钮1 and restoring all leave 标签1 as it was; only 按钮2 recounts.
  EXPECT_EQ(CountLabel(), atStartUp) << "typing";

  Click("按钮1");
  EXPECT_TRUE(box->toPlainText().isEmpty());
  EXPECT_EQ(CountLabel(), atStartUp) << "clearing";
  RestoreWithShortCode();
  EXPECT_EQ(CountLabel(), atStartUp) << "restoring";

  Click("按钮2");
  // After the clear above, the recount gives 0.
  EXPECT_EQ(CountLabel(), QStringLiteral("文本长度：0"));
}

TEST_F(Window, ClearEmptiesOnlyTheText) {
  Find<QLineEdit>("编辑框6")->setText(QStringLiteral("密匙"));
  Find<QPlainTextEdit>("编辑框9")->setPlainText(QStringLiteral("还原"));
  // 按钮1 empties 编辑框1 only; the key box and the result box keep their text.
  Click("按钮1");
  EXPECT_TRUE(Find<QPlainTextEdit>("编辑框1")->toPlainText().isEmpty());
  EXPECT_EQ(Find<QLineEdit>("编辑框6")->text(), QStringLiteral("密匙"));
  EXPECT_EQ(Find<QPlainTextEdit>("编辑框9")->toPlainText(), QStringLiteral("还原"));
}

TEST_F(Window, ExportIsUsableFromTheFirstRestoreOn) {
  auto* exportButton = Find<QPushButton>("按钮5");
  EXPECT_FALSE(exportButton->isEnabled());
  TypeText(Find<QPlainTextEdit>("编辑框9"), QStringLiteral("typed"));
  // Typing into 编辑框9 does not enable the export button.
  EXPECT_FALSE(exportButton->isEnabled()) << "typing into the result box";
  Click("按钮5");
  EXPECT_TRUE(ExportFiles(runDirectory_.path()).empty()) << "a greyed button ignores clicks";

  RestoreWithShortCode();
  // A 4-byte code restores to "0" without asking the service.
  EXPECT_EQ(Find<QPlainTextEdit>("编辑框9")->toPlainText(), QStringLiteral("0"));
  EXPECT_TRUE(exportButton->isEnabled());
  // Clearing does not grey the button again, and a second restore keeps it enabled.
  Click("按钮1");
  RestoreWithShortCode();
  EXPECT_TRUE(exportButton->isEnabled());
}

TEST_F(Window, KeepsAndCountsAPastedHalfMegabyte) {
  // The same line in UTF-8 for the clipboard and in GB18030 with CR LF.
  const QString line = QStringLiteral("灯塔abc\n");
  const Text lineBytes =
      "\xB5\xC6\xCB\xFE"
      "abc\r\n";
  // 500 KiB divided by one stored line's 9 bytes, truncated, gives 56888 lines and 511992 expected
  // bytes.
  const int lines = 500 * 1024 / static_cast<int>(lineBytes.size());
  QString pasted;
  Text expected;
  for (int i = 0; i < lines; ++i) {
    pasted += line;
    expected += lineBytes;
  }
  auto* box = Find<QPlainTextEdit>("编辑框1");
  box->clear();
  QGuiApplication::clipboard()->setText(pasted);
  // Pasting from the clipboard takes the same path as a user's paste.
  box->paste();
  Click("按钮2");

  EXPECT_EQ(CountLabel(), CountCaption(expected.size()));
  // EXPECT_TRUE of == rather than EXPECT_EQ keeps half a megabyte out of the failure message.
  EXPECT_TRUE(BoxText(*box) == expected) << "the pasted text is kept whole";
}

// Sets the result box and exports it, answering the message box.
class WindowExport : public Window {
 protected:
  // Restoring first enables 按钮5; replacing the result box afterwards makes the export write the
  // given text instead of the restored "0".
  ShownMessage Export(const QString& restored) {
    RestoreWithShortCode();
    Find<QPlainTextEdit>("编辑框9")->setPlainText(restored);
    return ClickAndAnswerMessage(Find<QPushButton>("按钮5"));
  }
};

// The message of an export into the program's directory: the fixed
// confirmation and its signature line, then the file's path on a line of its
// own.
void ExpectSuccessMessage(const ShownMessage& message, const fs::path& file) {
  EXPECT_TRUE(message.shown);
  EXPECT_EQ(message.caption, QStringLiteral("信息："));
  // The confirmation, signature line and full file path are joined by newlines.
  EXPECT_EQ(message.text, QStringLiteral("txt导出成功，在当前软件运行目录下。\nBy：Oskavel\n") +
                              QString::fromStdString(file.string()));
  // The box must have no icon and only an OK button, be application-modal and have no owner.
  EXPECT_TRUE(message.noIcon);
  EXPECT_TRUE(message.onlyOk);
  EXPECT_TRUE(message.applicationModal);
  EXPECT_TRUE(message.ownerless);
}

// The one export file in `directory`.
fs::path OnlyExportFile(const fs::path& directory) {
  // More or fewer than one file fails the check; returning an empty path when there is none lets
  // later checks fail instead of indexing an empty vector.
  const std::vector<fs::path> files = ExportFiles(directory);
  EXPECT_EQ(files.size(), 1u) << directory;
  return files.empty() ? fs::path() : files[0];
}

TEST_F(WindowExport, WritesTheBoxAsUtf8WithItsLineBreaks) {
  // Timestamps taken before and after the export bound the file name; the name built from either
  // one is accepted.
  const LocalDateTime before = CurrentLocalDateTime();
  const ShownMessage message = Export(QStringLiteral("灯塔\n第二行\n"));
  const LocalDateTime after = CurrentLocalDateTime();

  const fs::path file = OnlyExportFile(runDirectory_.path());
  ExpectSuccessMessage(message, file);
  // The box's line breaks are written as bare LF in UTF-8, unlike the GB18030 with CR LF used when
  // counting.
  EXPECT_EQ(FileBytes(file), "灯塔\n第二行\n");
  const std::string directory = runDirectory_.path().string();
  EXPECT_TRUE(file == ExportFilePath(directory, DateTimeText(before)) ||
              file == ExportFilePath(directory, DateTimeText(after)))
      << file;
  EXPECT_EQ(Find<QPlainTextEdit>("编辑框9")->toPlainText(), QStringLiteral("灯塔\n第二行\n"));
  EXPECT_TRUE(Find<QPushButton>("按钮5")->isEnabled());
  // Exporting into the run directory must not create the documents folder.
  EXPECT_FALSE(fs::exists(home_.path() / "Documents"));
}

TEST_F(WindowExport, WritesAFailedRestoreAndAnEmptyBoxAsTheyStand) {
  RestoreWithShortCode();
  ShownMessage message = ClickAndAnswerMessage(Find<QPushButton>("按钮5"));
  fs::path file = OnlyExportFile(runDirectory_.path());
  ExpectSuccessMessage(message, file);
  // The restore's "0" is exported as it stands.
  EXPECT_EQ(FileBytes(file), "0");
  // The first file is removed so that OnlyExportFile sees just the second export.
  fs::remove(file);

  message = Export(QString());
  file = OnlyExportFile(runDirectory_.path());
  ExpectSuccessMessage(message, file);
  // An empty box still gives a file, of zero bytes.
  EXPECT_EQ(fs::file_size(file), 0u);
}

// A window whose program directory is `runDirectory`, with a 4-byte restore
// done so that 按钮5 is usable.
class ExportingWindow {
 public:
  // Does what RestoreWithShortCode does, outside a fixture; a failed wait is only recorded, and
  // the window is still built.
  ExportingWindow(const fs::path& runDirectory, const fs::path& documents)
      : window_(kNoService, runDirectory.string(), documents.string()) {
    Find<QLineEdit>(window_, QStringLiteral("编辑框10"))->setText(QStringLiteral("abcd"));
    QTest::mouseClick(Find<QPushButton>(window_, QStringLiteral("按钮4")), Qt::LeftButton);
    EXPECT_TRUE(WaitForJob(window_));
  }

  ShownMessage Export() {
    return ClickAndAnswerMessage(Find<QPushButton>(window_, QStringLiteral("按钮5")));
  }

 private:
  MainWindow window_;
};

TEST(MainWindowExport, WritesIntoADirectoryWithAChineseName) {
  // A run directory with a Chinese name must still receive the file and give the success message.
  TemporaryDirectory runDirectory("程序目录");
  TemporaryDirectory home;
  ExportingWindow window(runDirectory.path(), home.path() / "Documents");
  const ShownMessage message = window.Export();
  ExpectSuccessMessage(message, OnlyExportFile(runDirectory.path()));
}

TEST(MainWindowExport, GoesToTheDocumentsFolderFromABuildTree) {
  TemporaryDirectory tree;
  fs::create_directories(tree.path() / "build" / "app");
  // A CMakeCache.txt in the parent of the run directory makes the export go to the documents
  // folder, which is created even though it is nested and has a Chinese name.
  ASSERT_TRUE(WriteWholeFile((tree.path() / "build" / "CMakeCache.txt").string(), {}).ok());
  const fs::path documents = tree.path() / "home" / "文档";
  ExportingWindow window(tree.path() / "build" / "app", documents);

  const ShownMessage message = window.Export();
  const fs::path file = OnlyExportFile(documents);
  // This message names the folder in its first line instead of using the fixed run-directory
  // wording.
  EXPECT_EQ(message.text, QStringLiteral("txt导出成功，在文件夹 %1 下。\nBy：Oskavel\n%2")
                              .arg(QString::fromStdString(documents.string()),
                                   QString::fromStdString(file.string())));
  EXPECT_EQ(FileBytes(file), "0");
  // Nothing is written into the run directory in this case.
  EXPECT_TRUE(ExportFiles(tree.path() / "build" / "app").empty());
}

TEST(MainWindowExport, TellsWhyTheFileCouldNotBeWritten) {
  TemporaryDirectory parent;
  // The run directory is never created, so the export turns to the documents path.
  const fs::path missing = parent.path() / "gone";
  // A file where the documents folder would have to be made.
  ASSERT_TRUE(WriteWholeFile((parent.path() / "home").string(), {}).ok());
  const fs::path documents = parent.path() / "home" / "Documents";
  // The documents folder's parent home is a plain file, so the folder cannot be made and the
  // reason is the not-a-directory wording.
  ExportingWindow window(missing, documents);

  const ShownMessage message = window.Export();
  EXPECT_TRUE(message.shown);
  // A failure: a warning box, where a written export gets an information box.
  EXPECT_EQ(message.caption, QStringLiteral("警告："));
  EXPECT_TRUE(message.warningIcon);
  EXPECT_EQ(message.text, QStringLiteral("导出失败：无法写入\n%1\n路径中有一项不是文件夹")
                              .arg(QString::fromStdString(documents.string())));
  EXPECT_TRUE(message.applicationModal);
  EXPECT_TRUE(message.ownerless);
  // The failed export must not create the run directory either.
  EXPECT_FALSE(fs::exists(missing));
}

TEST(MainWindowExport, FailureReasonsAreWordsOfTheUsersLanguage) {
  // Each listed errno must map to a non-empty reason that does not contain the system's own
  // message for that errno.
  for (const int errorNumber : {EACCES, EPERM, EROFS, ENOSPC, EDQUOT, ENOENT, ENOTDIR, EISDIR,
                                ENAMETOOLONG, EIO, EBUSY, ETXTBSY, EMFILE, ENFILE, EXDEV}) {
    const QString reason = FileErrorReason(errorNumber);
    EXPECT_FALSE(reason.isEmpty()) << errorNumber;
    EXPECT_FALSE(
        reason.contains(QString::fromStdString(std::system_category().message(errorNumber))))
        << reason.toStdString();
  }
  // EXDEV falls back to a generic wording that carries the number.
  EXPECT_EQ(FileErrorReason(EXDEV), QStringLiteral("系统错误 %1").arg(EXDEV));
}

}  // namespace
}  // namespace lumerin
