// lumerin-window-probe: the start-up of the window program, instrumented for
// tools/bench_window.sh. It starts exactly as `lumerin` does and prints, one
// "name value" pair a line:
//   shown_at_ns      the CLOCK_REALTIME time of the window's first paint
//   idle_rss_kb      the resident memory one second after that
//   count_500kb_ms   the fastest of five counts (按钮2) of a 500 KB text
// and, given a file name, saves a picture of the window to it (taken from the
// screen, so under Xvfb it is what a user would see).
//   lumerin-window-probe [SCREENSHOT.png]
// With --shorten it then shortens a text of 134999 bytes through the service
// of LUMERIN_SERVICE (按钮3, as a user would) and prints
//   shorten_ms       the time from the click to the code in 编辑框7
//   stall_max_ms     the longest time the window's thread did not serve a
//                    1 ms heartbeat timer meanwhile
//   shorten_code     what 编辑框7 then shows
//   lumerin-window-probe --shorten
// With --grab-screen it shows no window and saves the whole screen, window
// frames included, to FILE (for pictures of another program's window).
//   lumerin-window-probe --grab-screen FILE
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "app/translation.h"
#include "base/run_directory.h"
#include "linkstore/service_address.h"

namespace {

long long RealtimeNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// VmRSS of this process in kB, or -1.
long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Prints the time of the first paint of the window it watches, once.
class FirstPaintWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!painted_ && event->type() == QEvent::Paint) {
      painted_ = true;
      std::printf("shown_at_ns %lld\n", RealtimeNanoseconds());
      std::fflush(stdout);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool painted_ = false;
};

double FastestCountMilliseconds(lumerin::MainWindow& window) {
  auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"));
  auto* countButton = window.findChild<QPushButton*>(QStringLiteral("按钮2"));
  // 23 bytes a line in GB18030 with CR LF: 9 Chinese characters, 3 letters.
  const QString line = QStringLiteral("灯塔的账本第一页。abc\n");
  QString text;
  for (int i = 0; i < 500 * 1024 / 23; ++i) text += line;
  box->setPlainText(text);
  double fastest = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    countButton->click();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    fastest = std::min(fastest, took.count());
  }
  return fastest;
}

// Shortens 134999 bytes through 按钮3 and prints the figures named above.
void MeasureLongShortening(lumerin::MainWindow& window) {
  auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"));
  const QString line = QStringLiteral("灯塔的账本第一页。abc\n");  // 23 bytes as Text
  QString text;
  for (int i = 0; i < 134999 / 23; ++i) text += line;
  text += QString(134999 % 23, QLatin1Char('x'));
  box->setPlainText(text);
  window.findChild<QLineEdit*>(QStringLiteral("编辑框6"))->setText(QStringLiteral("probe"));

  QElapsedTimer sinceBeat;
  qint64 longestStall = 0;
  QTimer heartbeat;
  heartbeat.setInterval(1);
  QObject::connect(&heartbeat, &QTimer::timeout,
                   [&] { longestStall = std::max(longestStall, sinceBeat.restart()); });
  QEventLoop loop;
  QObject::connect(&window, &lumerin::MainWindow::JobFinished, &loop, &QEventLoop::quit);
  QElapsedTimer took;
  took.start();
  sinceBeat.start();
  heartbeat.start();
  window.findChild<QPushButton*>(QStringLiteral("按钮3"))->click();
  // The click returns at once; the wait runs the window's event loop.
  longestStall = std::max(longestStall, sinceBeat.restart());
  loop.exec();
  heartbeat.stop();
  std::printf("shorten_ms %lld\n", took.elapsed());
  std::printf("stall_max_ms %lld\n", longestStall);
  std::printf("shorten_code %s\n",
              window.findChild<QLineEdit*>(QStringLiteral("编辑框7"))->text().toUtf8().constData());
  std::fflush(stdout);
}

int GrabScreen(const QString& file) {
  const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
  if (!picture.save(file)) {
    std::fprintf(stderr, "cannot save the screenshot\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string runDirectory = lumerin::RunDirectory();
  if (chdir(runDirectory.empty() ? "/" : runDirectory.c_str()) != 0) {
    std::perror("lumerin-window-probe: cannot enter the program's directory");
  }
  QApplication application(argc, argv);
  const auto translation = lumerin::InstallTranslation(QLocale());
  QStringList arguments = QApplication::arguments().mid(1);
  if (arguments.size() == 2 && arguments[0] == QStringLiteral("--grab-screen")) {
    return GrabScreen(arguments[1]);
  }
  const bool shorten = arguments.removeAll(QStringLiteral("--shorten")) > 0;
  const QString screenshot = arguments.isEmpty() ? QString() : arguments[0];

  lumerin::MainWindow window(lumerin::ServiceAddressFromEnvironment(), runDirectory);
  FirstPaintWatch watch;
  window.installEventFilter(&watch);
  window.show();

  QTimer::singleShot(1000, &window, [&window, &screenshot, shorten] {
    std::printf("idle_rss_kb %ld\n", ResidentKilobytes());
    if (!screenshot.isEmpty()) {
      const QPixmap picture = window.screen()->grabWindow(window.winId());
      if (!picture.save(screenshot)) std::fprintf(stderr, "cannot save the screenshot\n");
    }
    std::printf("count_500kb_ms %.2f\n", FastestCountMilliseconds(window));
    std::fflush(stdout);
    if (shorten) MeasureLongShortening(window);
    QApplication::quit();
  });
  return QApplication::exec();
}
