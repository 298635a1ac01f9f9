/*
 * Tests the rules for one-time codes directly on an OtpBook, without a server or real waiting. The
 * fixture owns a clock variable that the book reads through a callback, and tests move time by
 * adding seconds to it between issue and redeem. A code is issued for an address and then
 * redeemed, outlived, replaced, withdrawn or burnt by wrong tries. Every test starts with an empty
 * book and the default rules.
 */
#include "auth/otp_book.h"

#include <gtest/gtest.h>

namespace murmelo::server::auth {
namespace {

class OtpBookTest : public ::testing::Test {
 protected:
  // Asks for a code that must be granted. If the book answers TooSoon, std::get throws and the
  // test ends there.
  std::string issue(const std::string& email = "a@example.com") {
    const auto issued = book.issue(email, true);
    EXPECT_TRUE(std::holds_alternative<IssuedCode>(issued));
    return std::get<IssuedCode>(issued).code;
  }
  static std::string wrong(const std::string& code) { return code == "000000" ? "000001" : "000000"; }

  std::int64_t now = 1'000'000;
  // The callback reads now at each call, so changing the field is enough to move the book's time.
  OtpBook book{OtpRules{}, [this] { return now; }};
};

TEST_F(OtpBookTest, CodeIsSixDigitsAndWorksOnce) {
  const std::string code = issue();
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_TRUE(book.redeem("a@example.com", code).has_value());
  EXPECT_FALSE(book.redeem("a@example.com", code).has_value());
}

TEST_F(OtpBookTest, CodeBelongsToItsAddressOnly) {
  const std::string code = issue("a@example.com");
  EXPECT_FALSE(book.redeem("b@example.com", code).has_value());
  EXPECT_TRUE(book.redeem("a@example.com", code).has_value());
}

TEST_F(OtpBookTest, CodeExpiresAfterFiveMinutes) {
  const std::string code = issue();
  // The end is exclusive: at 300 seconds the code is gone, while at 299 it still works.
  now += 300;
  EXPECT_FALSE(book.redeem("a@example.com", code).has_value());
}

TEST_F(OtpBookTest, CodeJustBeforeExpiryWorks) {
  const std::string code = issue();
  now += 299;
  EXPECT_TRUE(book.redeem("a@example.com", code).has_value());
}

TEST_F(OtpBookTest, OneCodePerAddressPerMinute) {
  issue();
  // After 59 of the 60 seconds, one is left to wait. Another address is not held up, and one
  // second later the first may ask again.
  now += 59;
  const auto again = book.issue("a@example.com", true);
  ASSERT_TRUE(std::holds_alternative<TooSoon>(again));
  EXPECT_EQ(std::get<TooSoon>(again).wait_seconds, 1);
  EXPECT_TRUE(std::holds_alternative<IssuedCode>(book.issue("other@example.com", true)));
  now += 1;
  EXPECT_TRUE(std::holds_alternative<IssuedCode>(book.issue("a@example.com", true)));
}

TEST_F(OtpBookTest, NewCodeReplacesTheOldOne) {
  const std::string first = issue();
  now += 60;
  const std::string second = issue();
  // Equal codes are possible by chance; redeeming the first would then use up the second.
  if (first != second) {
    EXPECT_FALSE(book.redeem("a@example.com", first).has_value());
  }
  EXPECT_TRUE(book.redeem("a@example.com", second).has_value());
}

TEST_F(OtpBookTest, FiveWrongTriesBurnTheCode) {
  const std::string code = issue();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(book.redeem("a@example.com", wrong(code)).has_value());
  EXPECT_FALSE(book.redeem("a@example.com", wrong(code)).has_value());
  // The fifth burns it: the right code no longer helps.
  EXPECT_FALSE(book.redeem("a@example.com", code).has_value());
}

TEST_F(OtpBookTest, FourWrongTriesStillLeaveTheRightCodeGood) {
  const std::string code = issue();
  for (int i = 0; i < 4; ++i) book.redeem("a@example.com", wrong(code));
  EXPECT_TRUE(book.redeem("a@example.com", code).has_value());
}

TEST_F(OtpBookTest, WithdrawnCodeIsGoneAndTheAddressMayAskAgain) {
  const std::string code = issue();
  // The clock does not move here, so withdrawing has to lift the one minute wait as well as drop
  // the code.
  book.withdraw("a@example.com");
  EXPECT_FALSE(book.redeem("a@example.com", code).has_value());
  EXPECT_TRUE(std::holds_alternative<IssuedCode>(book.issue("a@example.com", true)));
}

TEST_F(OtpBookTest, RedeemTellsWhetherTheCodeMayCreateAUser) {
  const auto issued = book.issue("new@example.com", false);
  const auto redeemed = book.redeem("new@example.com", std::get<IssuedCode>(issued).code);
  ASSERT_TRUE(redeemed.has_value());
  // The flag given to issue comes back with the redeemed code.
  EXPECT_FALSE(redeemed->may_create_user);
}

}  // namespace
}  // namespace murmelo::server::auth
