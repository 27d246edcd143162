// The window for users who do not read Chinese, use the keyboard only, or
// listen to a screen reader.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app/control_text.h"
#include "app/hyperlink_box.h"
#include "app/main_window.h"
#include "app/main_window_test_support.h"
#include "app/translation.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/window/window_test_support.h"
#include "text/ansi_conversion.h"

namespace lumerin {
namespace {

using testsupport::ClickAndAnswerMessage;
using testsupport::Find;
using testsupport::ShownMessage;
using testsupport::TemporaryDirectory;

// The window is built against this address in every test here; the first language test expects it
// inside the title's bracket.
const ServiceAddress kNoService{"127.0.0.1:9"};

// True when `text` holds a Chinese character or a full-width sign.
bool HasChinese(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Each UTF-16 unit is tested against two Unicode blocks. 0x2E80 to 0x9FFF spans the CJK
    // radicals, punctuation, kana and unified ideographs; 0xFF00 to 0xFFEF holds the half- and
    // full-width forms. So '文' (0x6587) and the full-width colon '：' (0xFF1A) both count, while a
    // curly quote '“' (0x201C) does not.
    if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
  }
  return false;
}

// Every named control of `window` (the 21 of the window description).
QList<QWidget*> Controls(const QWidget& window) {
  QList<QWidget*> controls;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    // Unnamed widgets are left out, and so are Qt's own inner widgets, whose object names start
    // with "qt_". What remains is the set the window named itself, which the language test expects
    // to be 21.
    if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_"))) {
      controls.append(widget);
    }
  }
  return controls;
}

// What `control` shows and what a screen reader says for it.
QStringList WordsOf(const QWidget* control) {
  // The accessible name and tool tip apply to every widget. The casts below add the visible
  // caption for the four kinds that show one; a cast that fails adds nothing.
  QStringList words{control->accessibleName(), control->toolTip()};
  if (auto* label = qobject_cast<const QLabel*>(control)) words << label->text();
  if (auto* button = qobject_cast<const QPushButton*>(control)) words << button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) words << group->title();
  if (auto* link = qobject_cast<const HyperlinkBox*>(control)) words << link->ShownText();
  return words;
}

QString AccessibleName(QWidget* control) {
  // Asks the accessibility layer for the name a screen reader is given, rather than reading the
  // accessibleName property as WordsOf does. A widget with no accessibility interface reads as an
  // empty name.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
  return accessible == nullptr ? QString() : accessible->text(QAccessible::Name);
}

TEST(WindowLanguage, ChineseLocaleKeepsTheCaptionsAsWritten) {
  // A Chinese locale gets no translator, because the captions are already written in Chinese, so
  // nullptr is the expected answer.
  EXPECT_EQ(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China)), nullptr);
  TemporaryDirectory runDirectory;
  MainWindow window(kNoService, runDirectory.path().string());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Lumerin - 作者：Oskavel - [127.0.0.1:9]"));
  EXPECT_EQ(Find<QPushButton>(window, QStringLiteral("按钮3"))->text(), QStringLiteral("缩短"));
  EXPECT_TRUE(Find<QLabel>(window, QStringLiteral("标签1"))
                  ->text()
                  .startsWith(QStringLiteral("文本长度：")));
}

TEST(WindowLanguage, OtherLocalesSeeNoChinese) {
  const std::unique_ptr<QTranslator> english =
      InstallTranslation(QLocale(QLocale::English, QLocale::UnitedStates));
  // The translator is held in `english` until the test ends, so both the window and the export
  // message below are built while it is installed.
  ASSERT_NE(english, nullptr);
  TemporaryDirectory runDirectory;
  MainWindow window(kNoService, runDirectory.path().string());

  EXPECT_FALSE(HasChinese(window.windowTitle())) << window.windowTitle().toStdString();
  const QList<QWidget*> controls = Controls(window);
  // Checking the count ties the language check to the full set of 21 controls. A control that
  // Controls failed to find would fail here instead of slipping past the Chinese check.
  EXPECT_EQ(controls.size(), 21);
  for (const QWidget* control : controls) {
    for (const QString& words : WordsOf(control)) {
      EXPECT_FALSE(HasChinese(words))
          << control->objectName().toStdString() << ": " << words.toStdString();
    }
  }
  EXPECT_TRUE(Find<QLabel>(window, QStringLiteral("标签1"))
                  ->text()
                  .startsWith(QStringLiteral("Text length: ")));

  // The restore of a 4-byte code ends at once; the export's message then
  // speaks English too, apart from the file's own name.
  Find<QLineEdit>(window, QStringLiteral("编辑框10"))->setText(QStringLiteral("abcd"));
  QTest::mouseClick(Find<QPushButton>(window, QStringLiteral("按钮4")), Qt::LeftButton);
  ASSERT_TRUE(WaitForJob(window));
  // Clicking 按钮5 raises a message box. The helper answers it and returns what it showed, so its
  // caption and each line of its text can be checked.
  const ShownMessage message =
      ClickAndAnswerMessage(Find<QPushButton>(window, QStringLiteral("按钮5")));
  ASSERT_TRUE(message.shown);
  EXPECT_FALSE(HasChinese(message.caption)) << message.caption.toStdString();
  for (const QString& line : message.text.split(QLatin1Char('\n'))) {
    // Lines naming the export file are skipped, since the file's own name stays Chinese in every
    // locale.
    if (!line.contains(QStringLiteral("Lumerin导出数据"))) {
      EXPECT_FALSE(HasChinese(line)) << line.toStdString();
    }
  }
}

// The usage text 编辑框1 opens with, for a window in each language: it names
// the captions that window shows, in that window's language, and tells of the
// service setting, share links and where exports go.
TEST(WindowLanguage, UsageTextSpeaksTheWindowsLanguage) {
  // Each case pairs a locale with whether its window speaks Chinese. That flag picks the quote
  // marks that captions are cited with. Each case also lists the other words its usage text must
  // carry.
  const struct {
    QLocale locale;
    bool chinese;
    QStringList mentions;  // beyond the window's captions
  } cases[] = {
      {QLocale(QLocale::Chinese, QLocale::China),
       true,
       {QStringLiteral("“设置…”"), QStringLiteral("“复制为链接”"),
        QStringLiteral("~/.config/lumerin/lumerin.conf"), QStringLiteral("service = local"),
        QStringLiteral("seal = strong"), QStringLiteral("“文档”文件夹"),
        QStringLiteral("LUMERIN_SERVICE")}},
      {QLocale(QLocale::English, QLocale::UnitedKingdom),
       false,
       {QStringLiteral("\"Settings…\""), QStringLiteral("\"Copy as link\""),
        QStringLiteral("~/.config/lumerin/lumerin.conf"), QStringLiteral("service = local"),
        QStringLiteral("seal = strong"), QStringLiteral("Documents folder"),
        QStringLiteral("LUMERIN_SERVICE")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    // The translation is installed before the window is built, so its captions and usage text come
    // out in this locale. The translator is dropped at the end of each pass, before the next
    // locale is installed.
    const std::unique_ptr<QTranslator> translation = InstallTranslation(c.locale);
    TemporaryDirectory runDirectory;
    MainWindow window(kNoService, runDirectory.path().string());
    const Text usage = BoxText(*Find<QPlainTextEdit>(window, QStringLiteral("编辑框1")));
    // BoxText gives the box's bytes as the program handles them: valid GB18030 with CR LF line
    // breaks, which the checks below hold to.
    ASSERT_TRUE(IsValidGb18030(usage));
    const auto lineFeeds = std::count(usage.begin(), usage.end(), '\n');
    EXPECT_GT(lineFeeds, 30);
    // Equal counts alone would still pass with a stray CR somewhere and an LF lacking one. The
    // loop below also demands that each LF directly follows a CR, which together with equal counts
    // leaves no lone CR either.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\r'), lineFeeds);
    for (std::size_t at = usage.find('\n'); at != std::string::npos;
         at = usage.find('\n', at + 1)) {
      ASSERT_TRUE(at > 0 && usage[at - 1] == '\r') << "every line break is CR LF";
    }
    const QString text = ControlFromText(usage);
    // The label's number must be the usage text's byte count, the same measure 按钮2 writes into
    // 标签1, not its character count.
    EXPECT_TRUE(Find<QLabel>(window, QStringLiteral("标签1"))
                    ->text()
                    .endsWith(QString::number(usage.size())));

    for (const QWidget* control : Controls(window)) {
      QString caption;
      if (auto* button = qobject_cast<const QPushButton*>(control)) caption = button->text();
      if (auto* group = qobject_cast<const QGroupBox*>(control)) caption = group->title();
      if (auto* link = qobject_cast<const HyperlinkBox*>(control)) caption = link->ShownText();
      if (!caption.isEmpty()) {
        // Every caption the window shows must appear quoted in the usage text: curly quotes in
        // Chinese, straight double quotes in English. For example, the Chinese text must contain
        // “缩短” for 按钮3.
        EXPECT_TRUE(text.contains(c.chinese ? QStringLiteral("“%1”").arg(caption)
                                            : QStringLiteral("\"%1\"").arg(caption)))
            << control->objectName().toStdString() << ": " << caption.toStdString();
      }
    }
    for (const QString& mention : c.mentions) {
      EXPECT_TRUE(text.contains(mention)) << mention.toStdString();
    }
    if (!c.chinese) {
      // Only the export file's own name is Chinese.
      QString outsideFileNames = text;
      // The pattern removes the export file's name together with any non-space characters that
      // follow it, so the whole name goes before the Chinese check.
      outsideFileNames.remove(QRegularExpression(QStringLiteral("Lumerin导出数据\\S*")));
      EXPECT_FALSE(HasChinese(outsideFileNames));
    }
  }
}

class WindowAccess : public testing::Test {
 protected:
  // runDirectory_ is declared before window_, so it is built first and its path exists when the
  // window is constructed. It is also destroyed after the window.
  WindowAccess() : window_(kNoService, runDirectory_.path().string()) {}

  QWidget* Find(const char* name) {
    return testsupport::Find<QWidget>(window_, QString::fromUtf8(name));
  }

  TemporaryDirectory runDirectory_;
  MainWindow window_;
};

TEST_F(WindowAccess, EveryControlHasANameAndEveryLabelItsBox) {
  QStringList boxNames;
  for (QWidget* control : Controls(window_)) {
    const QString name = AccessibleName(control);
    EXPECT_FALSE(name.isEmpty()) << control->objectName().toStdString();
    // Only the edit boxes must differ from one another, so a screen reader user can tell which box
    // has focus.
    if (qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control)) {
      EXPECT_FALSE(boxNames.contains(name)) << "two boxes read alike: " << name.toStdString();
      boxNames << name;
    }
  }
  // Each label is the buddy of the box it describes, which ties the label's text to that box for a
  // screen reader.
  const struct {
    const char* label;
    const char* box;
  } buddies[] = {{"标签1", "编辑框1"}, {"标签6", "编辑框6"},   {"标签7", "编辑框7"},
                 {"标签8", "编辑框8"}, {"标签10", "编辑框10"}, {"标签9", "编辑框9"}};
  for (const auto& pair : buddies) {
    EXPECT_EQ(qobject_cast<QLabel*>(Find(pair.label))->buddy(), Find(pair.box)) << pair.label;
  }
}

TEST_F(WindowAccess, TabReachesTheLinksAfterTheLastBox) {
  window_.show();
  // Keyboard focus only moves within the active window, so the window is shown, activated and
  // waited for before any Tab is sent.
  QApplication::setActiveWindow(&window_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  Find("编辑框9")->setFocus();
  // Tab must leave 编辑框9 rather than be typed into it, and must then reach the two hyperlink boxes
  // in order.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Find("超级链接框1"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Find("超级链接框2"));
}

}  // namespace
}  // namespace lumerin
