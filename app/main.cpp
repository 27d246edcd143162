// The window program: makes its own directory the current one, then creates,
// shows and runs MainWindow until it is closed. Meanwhile the embedded default
// service is found or started on a worker thread; only a failure to start it
// is shown. Each job checks on it again before it talks to it, and ends once
// the `timeout` setting has passed.
#include <unistd.h>

#include <QApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/problem_words.h"
#include "app/translation.h"
#include "base/run_directory.h"
#include "base/version.h"
#include "linkstore/service_address.h"
#include "localservice/local_service.h"
#include "settings/settings.h"

int main(int argc, char** argv) {
  if (argc == 2 &&
      (std::string_view(argv[1]) == "--version" || std::string_view(argv[1]) == "--help")) {
    if (std::string_view(argv[1]) == "--help") {
      std::printf(
          "usage: lumerin [--version | --help]\nOpens the Lumerin window; see lumerin(1).\n");
    } else {
      std::printf("lumerin %.*s\n", static_cast<int>(lumerin::kLumerinVersion.size()),
                  lumerin::kLumerinVersion.data());
    }
    return 0;
  }
  const std::string runDirectory = lumerin::RunDirectory();
  // An empty run directory is the root (the program lies in "/").
  if (chdir(runDirectory.empty() ? "/" : runDirectory.c_str()) != 0) {
    std::perror("lumerin: cannot enter the program's directory");
  }
  QApplication application(argc, argv);
  const auto translation = lumerin::InstallTranslation(QLocale());
  lumerin::MainWindow window(lumerin::ServiceAddressFromEnvironment(), runDirectory);
  // Every job makes sure the per-user service runs, so one that stopped
  // while the window was open is started again.
  window.SetServicePreparation(lumerin::EnsureDefaultServiceFromEnvironment);
  const lumerin::StatusOr<lumerin::LoadedSettings> settings =
      lumerin::LoadSettings(lumerin::SettingsSourcesFromEnvironment({}));
  window.SetJobTimeLimit(std::chrono::seconds(settings.ok() ? settings->settings.timeoutSeconds
                                                            : lumerin::kDefaultTimeoutSeconds));
  window.show();
  if (!settings.ok()) {
    lumerin::ShowWarning(lumerin::SettingsProblem(settings.status()));
  } else {
    for (const std::string& warning : settings->warnings) {
      std::fprintf(stderr, "lumerin: %s\n", warning.c_str());
    }
  }

  QFutureWatcher<lumerin::Status> serviceStart;
  QObject::connect(&serviceStart, &QFutureWatcher<lumerin::Status>::finished, &window,
                   [&serviceStart] {
                     const lumerin::Status status = serviceStart.result();
                     if (!status.ok()) lumerin::ShowWarning(lumerin::ServiceStartProblem(status));
                   });
  serviceStart.setFuture(QtConcurrent::run(lumerin::EnsureDefaultServiceFromEnvironment));
  return QApplication::exec();
}
