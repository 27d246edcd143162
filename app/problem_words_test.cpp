/*
 * Checks the problem words first in the source words, which are Chinese, and then after installing
 * the English translation. The first test feeds hand-built failures made from the service start's
 * own word constants, covering each ServiceStart shape, a settings reason and both link shapes.
 * The other two tests take failures from the real EnsureLocalService and LoadSettings, so they
 * show that the messages those layers give still fit the known shapes.
 */
#include "app/problem_words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/translation.h"
#include "localservice/local_service.h"
#include "settings/settings.h"
#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using testsupport::TemporaryDirectory;

// Wraps a message as an error Status, the only thing the problem functions read.
Status Failure(const std::string& message) { return Status::Error(message); }

// Each failure of the per-user service's start and of the settings, in each
// language: the fixed words translated, paths and origins kept as they are.
TEST(ProblemWords, TellsServiceAndSettingsFailuresInEachLanguage) {
  // These paths only need to come back unchanged in both languages; no file is made at them.
  const std::string socket = "/run/user/1000/lumerin/linkd.sock";
  const std::string log = "/home/ann/.local/share/lumerin/linkd.log";
  // Each case pairs a problem function with a failure and its expected words in both languages, so
  // one table serves both passes.
  const struct {
    QString (*words)(const Status&);
    Status failure;
    const char* chinese;
    const char* english;
  } cases[] = {
      {ServiceStartProblem,
       Failure(std::string(kNoAnswerWords) + socket + std::string(kNoProgramWords)),
       "本机链接服务（/run/user/1000/lumerin/linkd.sock）没有应答，也找不到能启动它的 "
       "lumerin-linkd：本程序旁边、构建目录和 PATH 里都没有",
       "No link service answers on this machine (/run/user/1000/lumerin/linkd.sock), and "
       "lumerin-linkd was found neither beside this program, nor in its build tree, nor on PATH"},
      {ServiceStartProblem,
       Failure(std::string(kStoppedWords) + socket + std::string(kLogWords) + log),
       "lumerin-linkd 刚启动就停止了（/run/user/1000/lumerin/linkd.sock），日志在 "
       "/home/ann/.local/share/lumerin/linkd.log",
       "lumerin-linkd stopped right after its start (/run/user/1000/lumerin/linkd.sock); its log "
       "is /home/ann/.local/share/lumerin/linkd.log"},
      {ServiceStartProblem,
       Failure(std::string(kSilentWords) + socket + std::string(kLogWords) + log),
       "lumerin-linkd 已经启动，但在 /run/user/1000/lumerin/linkd.sock 没有应答，日志在 "
       "/home/ann/.local/share/lumerin/linkd.log",
       "lumerin-linkd was started but does not answer at /run/user/1000/lumerin/linkd.sock; its "
       "log is /home/ann/.local/share/lumerin/linkd.log"},
      {ServiceStartProblem, Failure(std::string(kUnusableWords) + "/run/user/1000: mode 0777"),
       "本机链接服务无法使用：/run/user/1000: mode 0777",
       "The link service on this machine cannot be used: /run/user/1000: mode 0777"},
      {ServiceStartProblem, Failure("cannot start a process: Resource temporarily unavailable"),
       "本机链接服务无法启动：cannot start a process: Resource temporarily unavailable",
       "The link service on this machine could not be started: cannot start a process: Resource "
       "temporarily unavailable"},
      {SettingsProblem, Failure("/home/ann/.config/lumerin/lumerin.conf:3: \"x\" has no value"),
       "设置无法使用：/home/ann/.config/lumerin/lumerin.conf:3: “x”没有值",
       "The settings cannot be used: /home/ann/.config/lumerin/lumerin.conf:3: \"x\" has no value"},
      {LinkProblem,
       Failure("the link https://links.example:0/Ab3dE names no usable service: "
               "\"https://links.example:0/\": the port \"0\" is not a number from 1 to 65535"),
       "链接 https://links.example:0/Ab3dE 指向的服务不能用：\"https://links.example:0/\": "
       "端口“0”不是 1 到 65535 之间的整数",
       "The link https://links.example:0/Ab3dE names no usable service: "
       "\"https://links.example:0/\": the port \"0\" is not a number from 1 to 65535"},
      {LinkProblem,
       Failure("the link https://links.example/a-b is not a short link Lumerin made: \"a-b\" is "
               "not a code"),
       "链接 https://links.example/a-b 不能用：不是 Lumerin 的短链接：“a-b”不是代码",
       "The link https://links.example/a-b cannot be used: not a short link Lumerin made: \"a-b\" "
       "is not a code"},
  };
  // With no translator installed, tr() returns the source strings, which are the Chinese words.
  for (const auto& c : cases) EXPECT_EQ(c.words(c.failure), QString::fromUtf8(c.chinese));
  // The translator is held in the unique_ptr to the end of the test, after the Chinese pass has
  // already run.
  const std::unique_ptr<QTranslator> english = InstallTranslation(QLocale(QLocale::English));
  // A null result would leave the Chinese words in place and make every English check fail, so the
  // test stops here instead.
  ASSERT_NE(english, nullptr);
  for (const auto& c : cases) EXPECT_EQ(c.words(c.failure), QString::fromUtf8(c.english));
}

// The real start of a per-user service with no lumerin-linkd anywhere gives
// the words for it, naming the socket.
TEST(ProblemWords, KnowsTheRealFailureOfAStartWithoutAProgram) {
  // A fresh folder means nothing answers on the socket, and with an empty search path and no
  // program in the own directory there is nothing to start.
  TemporaryDirectory folder;
  const LocalServiceSetup setup{.socketPath = (folder.path() / "run" / "linkd.sock").string(),
                                .dataDirectory = (folder.path() / "data").string(),
                                .ownDirectory = folder.path().string(),
                                .searchPath = "",
                                .environment = {}};
  const Status failure = EnsureLocalService(setup);
  ASSERT_FALSE(failure.ok());
  // The expected words carry the exact socket path from the setup, so the path must pass through
  // untouched.
  EXPECT_EQ(ServiceStartProblem(failure),
            QStringLiteral("本机链接服务（%1）没有应答，也找不到能启动它的 lumerin-linkd："
                           "本程序旁边、构建目录和 PATH 里都没有")
                .arg(QString::fromStdString(setup.socketPath)));
}

// The reasons of real settings files, as LoadSettings gives them, in each
// language: the origin and the quoted values kept, the fixed words told.
TEST(ProblemWords, TellsTheReasonsOfRealSettingsFilesInEachLanguage) {
  TemporaryDirectory folder;
  const std::string path = (folder.path() / "lumerin.conf").string();
  const struct {
    const char* file;
    const char* chinese;
    const char* english;
  } cases[] = {
      {"service = https://links.example:99999\n", "端口“99999”不是 1 到 65535 之间的整数",
       "the port \"99999\" is not a number from 1 to 65535"},
      {"service = ftp://links.example\n", "不认识的协议“ftp”（请用 http:// 或 https://）",
       "unknown scheme \"ftp\" (use http:// or https://)"},
      {"service = https://links.example/path\n", "主机后面的“/path”是路径；只写主机和端口",
       "\"/path\" after the host is a path; name only the host and port"},
      {"parallel = 99\n", "“99”不是 1 到 16 之间的整数", "\"99\" is not a number from 1 to 16"},
      {"seal = tight\n", "“tight”不是这几个之一：compatible, strong",
       "\"tight\" is not one of compatible, strong"},
      {"service\n", "应为“键 = 值”", "expected \"key = value\""},
      {"timeout =\n", "“timeout”没有值", "\"timeout\" has no value"},
  };
  // The Chinese pass runs first with no translator; the English pass installs one that lives only
  // for the loop body.
  for (const bool english : {false, true}) {
    const std::unique_ptr<QTranslator> translation =
        english ? InstallTranslation(QLocale(QLocale::English)) : nullptr;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.file);
      // Truncation leaves each case's single line as the whole file, which is why every origin
      // ends in ":1: ".
      std::ofstream(path, std::ios::trunc) << c.file;
      // Only the user file is given, so the failure can come from that file alone and not from
      // options, environment or a site file.
      const StatusOr<LoadedSettings> loaded = LoadSettings(
          SettingsSources{.options = {}, .environment = {}, .userFile = path, .siteFile = {}});
      ASSERT_FALSE(loaded.ok());
      const QString words = SettingsProblem(loaded.status());
      const QString lead = english ? QStringLiteral("The settings cannot be used: ")
                                   : QStringLiteral("设置无法使用：");
      // Start and end are checked separately because the middle holds the temporary path, which
      // differs on each run.
      EXPECT_TRUE(words.startsWith(lead + QString::fromStdString(path) + QStringLiteral(":1: ")))
          << words.toStdString();
      EXPECT_TRUE(words.endsWith(QString::fromUtf8(english ? c.english : c.chinese)))
          << words.toStdString();
    }
  }
}

}  // namespace
}  // namespace lumerin
