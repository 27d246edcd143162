#include "app/problem_words.h"

#include <QCoreApplication>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "localservice/local_service.h"

namespace lumerin {

namespace {

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What stands between `start` and `end` (to the message's end when `end` is
// empty), when `message` is made so; nullopt otherwise.
std::optional<std::string_view> Between(std::string_view message, std::string_view start,
                                        std::string_view end) {
  if (!message.starts_with(start)) return std::nullopt;
  message.remove_prefix(start.size());
  if (end.empty()) return message;
  if (!message.ends_with(end)) return std::nullopt;
  message.remove_suffix(end.size());
  return message;
}

// The socket's and the log's paths of "SOCKET; its log is LOG".
std::optional<std::pair<std::string_view, std::string_view>> SocketAndLog(std::string_view rest) {
  const std::size_t at = rest.rfind(kLogWords);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair(rest.substr(0, at), rest.substr(at + kLogWords.size()));
}

}  // namespace

// The translation context of the words.
class ProblemWords {
  Q_DECLARE_TR_FUNCTIONS(lumerin::ProblemWords)

 public:
  static QString ServiceStart(std::string_view message) {
    if (const auto socket = Between(message, kNoAnswerWords, kNoProgramWords)) {
      return tr("本机链接服务（%1）没有应答，也找不到能启动它的 lumerin-linkd："
                "本程序旁边、构建目录和 PATH 里都没有")
          .arg(Utf8(*socket));
    }
    if (const auto rest = Between(message, kStoppedWords, {})) {
      if (const auto paths = SocketAndLog(*rest)) {
        return tr("lumerin-linkd 刚启动就停止了（%1），日志在 %2")
            .arg(Utf8(paths->first), Utf8(paths->second));
      }
    }
    if (const auto rest = Between(message, kSilentWords, {})) {
      if (const auto paths = SocketAndLog(*rest)) {
        return tr("lumerin-linkd 已经启动，但在 %1 没有应答，日志在 %2")
            .arg(Utf8(paths->first), Utf8(paths->second));
      }
    }
    if (const auto reason = Between(message, kUnusableWords, {})) {
      return tr("本机链接服务无法使用：%1").arg(Utf8(*reason));
    }
    return tr("本机链接服务无法启动：%1").arg(Utf8(message));
  }

  static QString Link(std::string_view message) {
    return tr("这条链接无法使用：%1").arg(Utf8(message));
  }

  static QString Settings(std::string_view message) {
    return tr("设置无法使用：%1").arg(Utf8(message));
  }
};

QString ServiceStartProblem(const Status& failure) {
  return ProblemWords::ServiceStart(failure.message());
}

QString SettingsProblem(const Status& failure) { return ProblemWords::Settings(failure.message()); }

QString LinkProblem(const Status& failure) { return ProblemWords::Link(failure.message()); }

}  // namespace lumerin
