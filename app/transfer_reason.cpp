/*
 * Turns a TransferOutcome into one sentence for the person, chosen by its failure and by the
 * notValidText and notTrusted flags. kNone gives an empty string unless the restored text was not
 * valid. The helper class gives the words a translation context of their own, so every tr() here
 * is looked up under lumerin::TransferReasonWords. Its helpers append the service's detail or host
 * after the fixed words.
 */
#include "app/transfer_reason.h"

#include <QCoreApplication>

#include "linkstore/record_format.h"
#include "web/http_client.h"

namespace lumerin {

// The translation context of the reasons.
class TransferReasonWords {
  Q_DECLARE_TR_FUNCTIONS(lumerin::TransferReasonWords)

 public:
  // `words`, then the service's own message when it gave one.
  static QString WithDetail(const QString& words, const std::string& detail) {
    // The separator is itself translated, so a translation can put its own punctuation between the
    // words and the detail.
    return detail.empty() ? words : words + tr("：") + QString::fromStdString(detail);
  }

  // `words`, then the service's host in brackets when it is known.
  static QString WithHost(const QString& words, std::string_view host) {
    if (host.empty()) return words;
    return words +
           tr("（%1）").arg(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())));
  }

  // A connection refused as not secure (http_client.h): the fixed words in
  // the user's language, the TLS library's detail as it is.
  static QString NotTrusted(std::string_view detail) {
    // Keeps what follows the fixed prefix: a detail made of kNoSecureConnectionWords followed by
    // "handshake failed" gives "handshake failed".
    const auto rest = [&detail](std::string_view words) {
      return QString::fromStdString(std::string(detail.substr(words.size())));
    };
    if (detail.starts_with(kUntrustedCertificateWords)) {
      return tr("链接服务的证书不受信任：%1").arg(rest(kUntrustedCertificateWords));
    }
    if (detail.starts_with(kNoSecureConnectionWords)) {
      return tr("无法与链接服务建立安全连接（它支持 https 吗？）：%1")
          .arg(rest(kNoSecureConnectionWords));
    }
    // A detail with neither prefix is shown as a plain service error, the detail unchanged.
    return WithDetail(tr("链接服务报错"), std::string(detail));
  }
};

QString TransferReason(const TransferOutcome& outcome, std::string_view host) {
  const std::string& detail = outcome.detail;
  switch (outcome.failure) {
    case TransferFailure::kNone:
      // kNone is success. Only a restored text that is not valid text turns it into words.
      return outcome.notValidText
                 ? TransferReasonWords::tr("还原出的内容不是有效文本：密匙可能不对，或记录已损坏")
                 : QString();
    case TransferFailure::kTooLong:
      // detail carries the excess as text. With detail "120" and maxTextBytes 4000, %1 becomes 120
      // and %2 becomes 4000.
      return TransferReasonWords::tr("文本超长 %1 字节（最多只能缩短 %2 字节）")
          .arg(QString::fromStdString(detail))
          .arg(outcome.maxTextBytes);
    case TransferFailure::kServiceUnreachable:
      return TransferReasonWords::WithHost(TransferReasonWords::tr("无法连接链接服务"), host);
    case TransferFailure::kTimedOut:
      return TransferReasonWords::WithHost(TransferReasonWords::tr("链接服务应答超时"), host);
    case TransferFailure::kServiceBusy:
      return TransferReasonWords::tr("链接服务繁忙，请稍后再试");
    case TransferFailure::kServiceError:
      // A service error raised because the connection was not secure gets its own words through
      // NotTrusted.
      if (outcome.notTrusted) return TransferReasonWords::NotTrusted(detail);
      return TransferReasonWords::WithDetail(TransferReasonWords::tr("链接服务报错"), detail);
    case TransferFailure::kNoRecord:
      return TransferReasonWords::tr("链接服务没有这个代码的记录");
    case TransferFailure::kNotOurRecord:
      return TransferReasonWords::tr("这个代码的记录不是本工具存的");
    case TransferFailure::kPartMissing:
      // For a missing part, notValidText blames the key or a damaged record rather than the
      // service.
      return outcome.notValidText
                 ? TransferReasonWords::tr("找不到各部分：密匙可能不对，或记录已损坏")
                 : TransferReasonWords::WithDetail(
                       TransferReasonWords::tr("链接服务缺少文本的一部分"), detail);
    case TransferFailure::kPartNotStored:
      return TransferReasonWords::WithDetail(
          TransferReasonWords::tr("文本的一部分没能存入链接服务"), detail);
    case TransferFailure::kCodeListTooLong:
      return TransferReasonWords::tr("文本分成的部分太多，这个链接服务的代码放不下");
    case TransferFailure::kNotACode:
      return TransferReasonWords::WithDetail(TransferReasonWords::tr("链接服务给出的不是代码"),
                                             detail);
    case TransferFailure::kCancelled:
      return TransferReasonWords::tr("已取消");
    case TransferFailure::kDamagedRecord:
      return TransferReasonWords::WithDetail(TransferReasonWords::tr("这个代码的记录已损坏"),
                                             detail);
    case TransferFailure::kAuthenticationRefused:
      return TransferReasonWords::WithDetail(TransferReasonWords::tr("短链服务拒绝了身份验证"),
                                             detail);
    case TransferFailure::kLongUrlRefused:
      return TransferReasonWords::WithDetail(TransferReasonWords::tr("短链服务拒绝了长网址"),
                                             detail);
    case TransferFailure::kWrongKey:
      return TransferReasonWords::tr("密匙不对");
  }
  // Reached only for a failure value outside the listed ones.
  return QString();
}

}  // namespace lumerin
