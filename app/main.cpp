// The window program: makes its own directory the current one, then creates
// MainWindow on the settings (settings/settings.h), shows it and runs it until
// it is closed. When the settings name this machine's own service, it is
// found or started meanwhile on a worker thread; only a failure to start it
// is shown. Each job checks on it again before it talks to it.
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
  // Settings that cannot be used leave the service of the environment, or
  // the per-user one, whose every job makes sure it runs.
  window.SetServicePreparation(lumerin::EnsureDefaultServiceFromEnvironment);
  window.SetJobTimeLimit(std::chrono::seconds(lumerin::kDefaultTimeoutSeconds));
  const lumerin::StatusOr<lumerin::LoadedSettings> settings =
      window.UseSettings(lumerin::SettingsSourcesFromEnvironment({}));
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
  if (!settings.ok() || settings->settings.service.local) {
    serviceStart.setFuture(QtConcurrent::run(settings.ok()
                                                 ? lumerin::EnsurePerUserServiceFromEnvironment
                                                 : lumerin::EnsureDefaultServiceFromEnvironment));
  }
  return QApplication::exec();
}
