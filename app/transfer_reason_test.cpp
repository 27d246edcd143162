#include "app/transfer_reason.h"

#include <gtest/gtest.h>

#include <QSet>
#include <memory>

#include "app/translation.h"

namespace lumerin {
namespace {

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

TransferOutcome Failed(TransferFailure failure, std::string detail = {}) {
  TransferOutcome outcome;
  outcome.text = "0";
  outcome.failure = failure;
  outcome.detail = std::move(detail);
  return outcome;
}

bool HasChinese(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x2E80) return true;
  }
  return false;
}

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

}  // namespace
}  // namespace lumerin
