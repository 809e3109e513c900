/*
 * Fixes the rules for turning text into 32-bit integers, rounding doubles and formatting small
 * numbers. Bad text gives nullopt or a ConversionError, depending on the function called.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

struct IntCase {
  const char* text;
  std::optional<std::int32_t> value;
};

TEST(StrToInt, AcceptsDecimalAndHexFormsAndRejectsEverythingElse) {
  // Leading blanks are accepted, but not a tab or a trailing blank. The sign comes before the hex
  // prefix, and 0x80000000 is rejected rather than wrapped to a negative number.
  const IntCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"  42", 42},
      {"+7", 7},
      {"-5", -5},
      {"007", 7},
      {"$1F", 31},
      {"x1f", 31},
      {"X10", 16},
      {"0x2", 2},
      {"0X7fffffff", 2147483647},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"0x80000000", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"42 ", std::nullopt},
      {"2004-05", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"\t5", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str_to_int(c.text), c.value) << "text: '" << c.text << "'";
  }
  EXPECT_THROW(str_to_int_or_throw("2004-05"), ConversionError);
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(round_half_even(2.5), 2);
  EXPECT_EQ(round_half_even(3.5), 4);
  EXPECT_EQ(round_half_even(-2.5), -2);
  EXPECT_EQ(round_half_even(3.46), 3);
  EXPECT_EQ(round_half_even(0.4), 0);
  EXPECT_THROW(round_half_even(1.0 / 0.0), ConversionError);
}

TEST(Rounding, TwoStepRoundingGoesThroughOneDecimal) {
  // 183.46 becomes 183.5 and then 184, though rounding once gives 183. 182.52 becomes 182.5 and
  // then the even 182, where one step gives 183.
  EXPECT_EQ(round_half_even(round_one_decimal(183.46)), 184);
  EXPECT_EQ(round_half_even(round_one_decimal(182.52)), 182);
  EXPECT_EQ(round_half_even(round_one_decimal(0.55)), 1);
  EXPECT_EQ(round_half_even(round_one_decimal(2.44)), 2);
}

TEST(Texts, TwoDigitAndDurationTexts) {
  EXPECT_EQ(two_digits(7), "07");
  EXPECT_EQ(two_digits(0), "00");
  EXPECT_EQ(two_digits(123), "123");
  // 3725 is 3600 + 2 * 60 + 5. Hours do not wrap into days, so 360000 seconds gives 100.
  EXPECT_EQ(duration_text(3725), "01:02:05");
  EXPECT_EQ(duration_text(0), "00:00:00");
  EXPECT_EQ(duration_text(360000), "100:00:00");
}

}  // namespace
}  // namespace kestrune
