/*
 * Checks TransferReason's words for every failure kind in both languages: Chinese while no
 * translator is installed, English once InstallTranslation has installed one. Each test that
 * installs English holds the translator in a unique_ptr, so it is removed when that test ends and
 * the Chinese expectations of the other tests still hold.
 */
#include "app/transfer_reason.h"

#include <gtest/gtest.h>

#include <QSet>
#include <memory>

#include "app/translation.h"
#include "web/http_client.h"

namespace lumerin {
namespace {

// Every failure kind but kNone, which has no reason; the tests below walk this list in both
// languages.
constexpr TransferFailure kFailures[] = {
    TransferFailure::kTooLong,
    TransferFailure::kServiceUnreachable,
    TransferFailure::kTimedOut,
    TransferFailure::kServiceBusy,
    TransferFailure::kServiceError,
    TransferFailure::kNoRecord,
    TransferFailure::kNotOurRecord,
    TransferFailure::kPartMissing,
    TransferFailure::kPartNotStored,
    TransferFailure::kCodeListTooLong,
    TransferFailure::kNotACode,
    TransferFailure::kCancelled,
    TransferFailure::kDamagedRecord,
    TransferFailure::kWrongKey,
    TransferFailure::kAuthenticationRefused,
    TransferFailure::kLongUrlRefused,
};

// The detail is where the service's message or the byte excess travels into the reason.
TransferOutcome Failed(TransferFailure failure, std::string detail = {}) {
  TransferOutcome outcome;
  outcome.text = "0";
  outcome.failure = failure;
  outcome.detail = std::move(detail);
  return outcome;
}

// True when any UTF-16 code unit is at or above 0x2E80, where the CJK blocks begin; English words
// and an ASCII detail all lie below it, so a hit means a fixed phrase stayed untranslated.
bool HasChinese(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x2E80) return true;
  }
  return false;
}

// Reasons are built with no detail and no host; the set catches two failures that share words, and
// kNone must give the empty string.
TEST(TransferReason, EveryFailureHasWordsOfItsOwn) {
  QSet<QString> seen;
  for (const TransferFailure failure : kFailures) {
    const QString reason = TransferReason(Failed(failure));
    EXPECT_FALSE(reason.isEmpty()) << static_cast<int>(failure);
    EXPECT_FALSE(seen.contains(reason)) << reason.toStdString();
    seen.insert(reason);
  }
  EXPECT_TRUE(TransferReason(Failed(TransferFailure::kNone)).isEmpty());
}

TEST(TransferReason, CarriesTheServicesMessageAndTheExcess) {
  EXPECT_EQ(TransferReason(Failed(TransferFailure::kServiceError, "database is gone")),
            QStringLiteral("链接服务报错：database is gone"));
  // The detail "12" is the excess in bytes, placed inside the sentence rather than after it.
  EXPECT_EQ(TransferReason(Failed(TransferFailure::kTooLong, "12")),
            QStringLiteral("文本超长 12 字节（最多只能缩短 134999 字节）"));
  TransferOutcome garbled;
  garbled.text = "\x81";
  garbled.notValidText = true;
  EXPECT_EQ(TransferReason(garbled),
            QStringLiteral("还原出的内容不是有效文本：密匙可能不对，或记录已损坏"));
}

TEST(TransferReason, SpeaksEnglishOutsideChineseLocales) {
  const std::unique_ptr<QTranslator> english = InstallTranslation(QLocale(QLocale::English));
  // A null translator means nothing was installed, and the loop would then check the Chinese
  // words.
  ASSERT_NE(english, nullptr);
  for (const TransferFailure failure : kFailures) {
    const QString reason = TransferReason(Failed(failure, "detail"));
    EXPECT_FALSE(HasChinese(reason)) << reason.toStdString();
  }
  TransferOutcome garbled;
  garbled.notValidText = true;
  EXPECT_EQ(TransferReason(garbled),
            QStringLiteral("The restored bytes are not valid text: the key may be wrong or the "
                           "record damaged"));
}

// The reasons that name the service or carry the TLS library's detail, in
// each language: the fixed words translated, the host and the detail kept.
TEST(TransferReason, NamesTheHostAndTellsUntrustedServicesInEachLanguage) {
  // A kServiceError whose detail starts with one of the fixed phrases from http_client.h; the
  // expected strings show that the phrase picks the sentence and only the TLS text after it is
  // kept.
  const auto notTrusted = [](std::string_view words) {
    TransferOutcome outcome = Failed(TransferFailure::kServiceError,
                                     std::string(words) + "SSL peer certificate was not OK");
    outcome.notTrusted = true;
    return outcome;
  };
  // The host appears in parentheses only for unreachable and timed-out services, and only when it
  // is not empty; the service's own error never names it.
  const struct {
    TransferOutcome outcome;
    std::string_view host;
    const char* chinese;
    const char* english;
  } cases[] = {
      {Failed(TransferFailure::kServiceUnreachable), "links.example:8443",
       "无法连接链接服务（links.example:8443）",
       "The link service cannot be reached (links.example:8443)"},
      {Failed(TransferFailure::kTimedOut), "127.0.0.1:7312", "链接服务应答超时（127.0.0.1:7312）",
       "The link service did not answer in time (127.0.0.1:7312)"},
      {Failed(TransferFailure::kServiceUnreachable), "", "无法连接链接服务",
       "The link service cannot be reached"},
      {notTrusted(kUntrustedCertificateWords), "links.example",
       "链接服务的证书不受信任：SSL peer certificate was not OK",
       "The link service's certificate is not trusted: SSL peer certificate was not OK"},
      {notTrusted(kNoSecureConnectionWords), "links.example",
       "无法与链接服务建立安全连接（它支持 https 吗？）：SSL peer certificate was not OK",
       "No secure connection could be made to the link service (does it speak https?): SSL peer "
       "certificate was not OK"},
      {Failed(TransferFailure::kServiceError, "database is gone"), "links.example",
       "链接服务报错：database is gone", "The link service answered an error: database is gone"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TransferReason(c.outcome, c.host), QString::fromUtf8(c.chinese));
  }
  // The same cases again, now with the English translator installed until this test ends.
  const std::unique_ptr<QTranslator> english = InstallTranslation(QLocale(QLocale::English));
  ASSERT_NE(english, nullptr);
  for (const auto& c : cases) {
    EXPECT_EQ(TransferReason(c.outcome, c.host), QString::fromUtf8(c.english));
  }
}

}  // namespace
}  // namespace lumerin
