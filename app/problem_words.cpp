/*
 * Turns the English failure messages of the service start, the settings and pasted links into the
 * user's language by matching them against known shapes. ServiceStart tests each known prefix, and
 * suffix where there is one, in turn with Between. For the start messages that name a log,
 * SocketAndLog splits the rest at the log words. Link matches two regular expressions, and both
 * Link and Settings pass the reason part through Reasons, which rewrites only the first known
 * reason it finds and keeps the rest of the text. A message matching no shape is shown whole
 * behind generic words.
 */
#include "app/problem_words.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "localservice/local_service.h"

namespace lumerin {

namespace {

// Uses the view's data and size, so the view need not end in a NUL.
QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What stands between `start` and `end` (to the message's end when `end` is
// empty), when `message` is made so; nullopt otherwise.
std::optional<std::string_view> Between(std::string_view message, std::string_view start,
                                        std::string_view end) {
  // For example, Between("ab:xy;", "ab:", ";") drops "ab:" to leave "xy;", then drops ";" and
  // gives "xy".
  if (!message.starts_with(start)) return std::nullopt;
  message.remove_prefix(start.size());
  // An empty end accepts any tail, so only the prefix is checked.
  if (end.empty()) return message;
  if (!message.ends_with(end)) return std::nullopt;
  message.remove_suffix(end.size());
  return message;
}

// The socket's and the log's paths of "SOCKET; its log is LOG".
std::optional<std::pair<std::string_view, std::string_view>> SocketAndLog(std::string_view rest) {
  // rfind takes the last occurrence, so the split lands on the separator even if the socket path
  // itself holds those words, as long as the log path does not.
  const std::size_t at = rest.rfind(kLogWords);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair(rest.substr(0, at), rest.substr(at + kLogWords.size()));
}

}  // namespace

// The translation context of the words.
class ProblemWords {
  // Gives the class tr() with its own translation context, which the public functions below reach
  // through the static methods.
  Q_DECLARE_TR_FUNCTIONS(lumerin::ProblemWords)

 public:
  static QString ServiceStart(std::string_view message) {
    // The socket path is whatever lies between the no-answer prefix and the no-program suffix.
    if (const auto socket = Between(message, kNoAnswerWords, kNoProgramWords)) {
      return tr("本机链接服务（%1）没有应答，也找不到能启动它的 lumerin-linkd："
                "本程序旁边、构建目录和 PATH 里都没有")
          .arg(Utf8(*socket));
    }
    // A stopped or silent message without the log words falls through to the later checks and, in
    // the end, to the generic words.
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
    // The reason after the unusable words stays in the system's own words, unlike Reasons' fixed
    // phrases.
    if (const auto reason = Between(message, kUnusableWords, {})) {
      return tr("本机链接服务无法使用：%1").arg(Utf8(*reason));
    }
    // Any other message is kept whole, for example "cannot start a process: …", behind the
    // could-not-be-started words.
    return tr("本机链接服务无法启动：%1").arg(Utf8(message));
  }

  // The failures of ReadPastedCode (service_links.h): "the link LINK names
  // no usable service: REASON" and "the link LINK is REASON".
  static QString Link(std::string_view message) {
    // \S* stops at the first blank, so the captured link is the single word after "the link "; the
    // text after the fixed words goes to Reasons.
    const QRegularExpressionMatch service =
        QRegularExpression(QStringLiteral("^the link (\\S*) names no usable service: (.*)$"))
            .match(Utf8(message));
    if (service.hasMatch()) {
      return tr("链接 %1 指向的服务不能用：%2")
          .arg(service.captured(1), Reasons(service.captured(2)));
    }
    const QRegularExpressionMatch link =
        QRegularExpression(QStringLiteral("^the link (\\S*) is (.*)$")).match(Utf8(message));
    if (link.hasMatch()) {
      return tr("链接 %1 不能用：%2").arg(link.captured(1), Reasons(link.captured(2)));
    }
    // A message of neither shape is shown whole behind generic words.
    return tr("这条链接无法使用：%1").arg(Utf8(message));
  }

  // `told` with the first known reason of the settings (settings/settings.h,
  // service_location.h) or of a short link (ReadPastedLink) in the user's
  // language: its fixed words replaced, the values it quotes, origins
  // ("FILE:LINE: ", "--service: ") and the system's own words kept. A reason
  // not known here stays as it is.
  static QString Reasons(QString told) {
    // A quoted value is captured without its quotes, so the translated words can put their own
    // quotation marks around %1.
    const QString quoted = QStringLiteral("\"([^\"]*)\"");
    const struct {
      QString pattern;
      QString words;
    } reasons[] = {
        {QStringLiteral("the port ") + quoted + QStringLiteral(" is not a number from 1 to 65535"),
         tr("端口“%1”不是 1 到 65535 之间的整数")},
        {quoted + QStringLiteral(" is not a number from (\\d+) to (\\d+)"),
         tr("“%1”不是 %2 到 %3 之间的整数")},
        {quoted + QStringLiteral(" is not one of (.*)$"), tr("“%1”不是这几个之一：%2")},
        {QStringLiteral("unknown scheme ") + quoted +
             QStringLiteral(" \\(use http:// or https://\\)"),
         tr("不认识的协议“%1”（请用 http:// 或 https://）")},
        {QStringLiteral("a user name or password does not belong in it"),
         tr("这里不能写用户名或密码")},
        {quoted + QStringLiteral(" after the host is a path; name only the host and port"),
         tr("主机后面的“%1”是路径；只写主机和端口")},
        {QStringLiteral("it names no host"), tr("没有写主机")},
        {QStringLiteral("its IPv6 address is malformed"), tr("IPv6 地址的格式不对")},
        {QStringLiteral("its host name is too long"), tr("主机名太长")},
        {quoted + QStringLiteral(" is not a host name"), tr("“%1”不是主机名")},
        {QStringLiteral("the service is empty \\(use local or a URL\\)"),
         tr("服务是空的（请写 local 或一个网址）")},
        {QStringLiteral("the service holds a blank or a control character"),
         tr("服务里有空白或控制字符")},
        {QStringLiteral("cannot be read: (.*)$"), tr("无法读取：%1")},
        {QStringLiteral("not a regular file"), tr("不是普通文件")},
        {QStringLiteral(
             "holds a secret, so it must be your own with mode 0600 \\(chmod 600 (.*)\\)$"),
         tr("存有机密，所以必须归你所有、权限为 0600（chmod 600 %1）")},
        {QStringLiteral("expected \"key = value\""), tr("应为“键 = 值”")},
        {QStringLiteral("a value without a key"), tr("有值却没有键")},
        {quoted + QStringLiteral(" is not a setting's name"), tr("“%1”不是设置项的名字")},
        {quoted + QStringLiteral(" has no value"), tr("“%1”没有值")},
        {QStringLiteral("a NUL byte"), tr("含有 NUL 字节")},
        {QStringLiteral("longer than (\\d+) KiB"), tr("超过 %1 KiB")},
        {QStringLiteral("not a short link: it must read http\\(s\\)://host/code"),
         tr("不是短链接：应为 http(s)://主机/代码")},
        {QStringLiteral("not a short link Lumerin made: ") + quoted +
             QStringLiteral(" is not a code"),
         tr("不是 Lumerin 的短链接：“%1”不是代码")},
    };
    // Patterns are unanchored and tried in table order, and only the first match is rewritten, so
    // order matters: "the port \"0\" is not a number from 1 to 65535" would also match the general
    // number-range pattern and come out half translated if the port pattern did not come first.
    for (const auto& reason : reasons) {
      const QRegularExpressionMatch match = QRegularExpression(reason.pattern).match(told);
      if (!match.hasMatch()) continue;
      // One multi-argument arg(), so a value holding "%1" stays as it is.
      const QString words =
          match.lastCapturedIndex() == 0   ? reason.words
          : match.lastCapturedIndex() == 1 ? reason.words.arg(match.captured(1))
          : match.lastCapturedIndex() == 2
              ? reason.words.arg(match.captured(1), match.captured(2))
              : reason.words.arg(match.captured(1), match.captured(2), match.captured(3));
      // Only the matched span is replaced: for "x.conf:3: \"x\" has no value" the match starts at
      // offset 10, so "x.conf:3: " stays and "“x”没有值" replaces the rest.
      told = told.left(match.capturedStart()) + words + told.mid(match.capturedEnd());
      break;
    }
    // A reason that matches none of the patterns comes back unchanged.
    return told;
  }

  static QString Settings(std::string_view message) {
    // The whole message, origin included, goes to Reasons, which translates only the matched
    // reason and leaves the origin in front of it.
    return tr("设置无法使用：%1").arg(Reasons(Utf8(message)));
  }
};

// Each public function hands the Status message to the matching ProblemWords method.
QString ServiceStartProblem(const Status& failure) {
  return ProblemWords::ServiceStart(failure.message());
}

QString SettingsProblem(const Status& failure) { return ProblemWords::Settings(failure.message()); }

QString LinkProblem(const Status& failure) { return ProblemWords::Link(failure.message()); }

}  // namespace lumerin
