#include "runtime/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/object.hpp"
#include "tildefmt/check.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt::testing {
namespace {

// Valid UTF-8 decodes to its code points; invalid input is refused at the
// byte where its first bad sequence starts. The host's decoder and the
// control-string checker's decoder agree on every row.
TEST(Utf8, DecodesValidTextAndRefusesEveryInvalidForm) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<char32_t> codes;  // when valid
    long invalid_at;              // -1: valid
  };
  const std::vector<Case> cases = {
      {"ASCII", "ab~", {U'a', U'b', U'~'}, -1},
      {"two to four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", {0xE9, 0x20AC, 0x1F600}, -1},
      {"the edges",
       "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
       {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF},
       -1},
      {"overlong two bytes", "a\xc0\xaf", {}, 1},
      {"overlong two bytes, C1", "\xc1\xbf", {}, 0},
      {"overlong three bytes", "ab\xe0\x80\xaf", {}, 2},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", {}, 0},
      {"first surrogate", "x\xed\xa0\x80", {}, 1},
      {"last surrogate", "\xed\xbf\xbf", {}, 0},
      {"above U+10FFFF", "\xf4\x90\x80\x80", {}, 0},
      {"five-byte lead", "\xf8\x88\x80\x80\x80", {}, 0},
      {"lone continuation", "a\x80", {}, 1},
      {"cut short", "ab\xe2\x82", {}, 2},
      {"bad continuation", "\xe2\x28\xa1", {}, 0},
      {"FE and FF", "\xfe\xff", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char32_t> got;
    std::string error;
    try {
      utf8_decode(c.bytes, [&got](char32_t ch) { got.push_back(ch); });
    } catch (const Error& e) {
      error = e.what();
    }
    ControlCheck check = check_control(c.bytes);
    if (c.invalid_at < 0) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(got, c.codes);
      EXPECT_TRUE(check.clean());
      std::string round;
      for (char32_t ch : got) utf8_append(round, ch);
      EXPECT_EQ(round, c.bytes);
    } else {
      EXPECT_EQ(error, "invalid UTF-8 at byte " + std::to_string(c.invalid_at));
      ASSERT_EQ(check.problem_count, 1U);
      EXPECT_EQ(check.problems[0].text().view(), error);
    }
  }
}

// A string's text appended to C++ text as UTF-8 is the text it was made
// from, wherever the first non-ASCII character falls: long ASCII text is
// copied in blocks, and the encoding takes over mid-way.
TEST(Utf8, StringTextAppendsAsTheUtf8ItWasMadeFrom) {
  for (std::size_t at :
       {std::size_t{0}, std::size_t{9}, std::size_t{16383}, std::size_t{16384}, std::size_t{40000}}) {
    for (const char* odd : {"\xc3\xa9", "\xe2\x82\xac"}) {  // narrow (Latin-1) and wide
      SCOPED_TRACE(::testing::Message() << "non-ASCII at " << at << ", " << odd);
      std::string text = std::string(at, 'a') + odd + std::string(20000, 'b') + odd;
      Value s = make_string(text);
      std::string out = "prefix ";
      detail::as<detail::String>(s)->append_utf8_to(out);
      EXPECT_EQ(out, "prefix " + text);
    }
  }
  std::string ascii(50000, 'c');
  std::string out;
  detail::as<detail::String>(make_string(ascii))->append_utf8_to(out);
  EXPECT_EQ(out, ascii);
}

}  // namespace
}  // namespace tildefmt::testing
