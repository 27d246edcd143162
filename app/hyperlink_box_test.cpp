/*
 * Drives HyperlinkBox with synthetic events. The tests check its colour, the text it shows, its
 * cursor and focus policy, and which addresses reach the desktop. UrlRecorder keeps the opened
 * addresses for the lumerin-test scheme, and the tests rely on Refuse making later opens fail
 * until Accept. The colour expectations follow the order TextColour uses: hover first, then the
 * result of the last attempt.
 */
#include "app/hyperlink_box.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QEnterEvent>
#include <QObject>
#include <QTest>
#include <QUrl>
#include <vector>

#include "testsupport/window/url_recorder.h"

namespace lumerin {
namespace {

using testsupport::UrlRecorder;

// Sends the enter event straight to the widget at local point (5, 5), so no real pointer has to
// move.
void MoveMouseIn(QWidget& box) {
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(&box, &enter);
}

void MoveMouseOut(QWidget& box) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&box, &leave);
}

TEST(HyperlinkBox, ColourTellsHoverAndTheLastAttempt) {
  UrlRecorder desktop(QStringLiteral("lumerin-test"));
  const QUrl target(QStringLiteral("lumerin-test://host/page"));
  HyperlinkBox box(QStringLiteral("链接"), target, nullptr);
  box.resize(96, 24);

  EXPECT_EQ(box.TextColour(), QColor(0, 0, 255));
  MoveMouseIn(box);
  EXPECT_EQ(box.TextColour(), QColor(51, 153, 255));
  QTest::mouseClick(&box, Qt::LeftButton);
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0], target);
  // The open succeeded, but hover still decides the colour until the leave event.
  EXPECT_EQ(box.TextColour(), QColor(51, 153, 255)) << "hover wins while the mouse is over";
  MoveMouseOut(box);
  EXPECT_EQ(box.TextColour(), QColor(128, 0, 0));

  desktop.Refuse();
  QTest::mouseClick(&box, Qt::LeftButton);
  // The refused attempt sets opened_ back to false, so the visited red is gone.
  EXPECT_EQ(box.TextColour(), QColor(0, 0, 255)) << "a failed attempt makes it blue again";

  desktop.Accept();
  QTest::mouseClick(&box, Qt::RightButton);
  QTest::mouseClick(&box, Qt::MiddleButton);
  // The right and middle clicks reach only the base handler, so the count stays at the one earlier
  // open.
  EXPECT_EQ(desktop.opened.size(), 1u) << "only the left button opens";
  EXPECT_EQ(box.TextColour(), QColor(0, 0, 255));
}

TEST(HyperlinkBox, InvalidTargetFailsWithoutTheDesktop) {
  // The unclosed bracket makes the URL invalid, and no recorder is installed. The test expects the
  // open to fail and the caption to stay blue.
  HyperlinkBox box(QStringLiteral("链接"), QUrl(QStringLiteral("http://[bad")), nullptr);
  box.resize(96, 24);
  QTest::mouseClick(&box, Qt::LeftButton);
  EXPECT_EQ(box.TextColour(), QColor(0, 0, 255));
}

TEST(HyperlinkBox, ShowsTheCaptionOrElseTheTarget) {
  const QUrl target(QStringLiteral("http://127.0.0.1:7312/healthz"));
  EXPECT_EQ(HyperlinkBox(QStringLiteral("链接服务"), target, nullptr).ShownText(),
            QStringLiteral("链接服务"));
  // With an empty caption, ShownText falls back to the target's display string.
  EXPECT_EQ(HyperlinkBox(QString(), target, nullptr).ShownText(),
            QStringLiteral("http://127.0.0.1:7312/healthz"));
}

TEST(HyperlinkBox, IsAHandThatTabReaches) {
  HyperlinkBox box(QStringLiteral("链接"), QUrl(QStringLiteral("http://127.0.0.1/")), nullptr);
  EXPECT_EQ(box.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(box.focusPolicy(), Qt::TabFocus);
}

TEST(HyperlinkBox, EnterAndSpaceOpenTheTarget) {
  UrlRecorder desktop(QStringLiteral("lumerin-test"));
  const QUrl target(QStringLiteral("lumerin-test://host/keys"));
  HyperlinkBox box(QStringLiteral("链接"), target, nullptr);
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_A}) {
    QTest::keyClick(&box, key);
  }
  // Return, Enter and Space each open the target once; the letter goes to the base handler, which
  // leaves three copies.
  EXPECT_EQ(desktop.opened, std::vector<QUrl>(3, target)) << "not the letter key";
  EXPECT_EQ(box.TextColour(), QColor(128, 0, 0));
}

}  // namespace
}  // namespace lumerin
