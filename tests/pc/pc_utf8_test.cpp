// The UTF-8 codec: well-formed and malformed sequences whole and byte by byte, the encoder
// over every code point, and the same rules at compile time.
#include "pc/pc_utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

constexpr char32_t R = UTF8_REPLACEMENT;

struct Case {
  const char* name;
  std::string_view bytes;
  int length;                // utf8_length: the character's bytes, 0 for more, -1 for malformed
  char32_t cp;               // the character, when length > 0
  const char* steps;         // utf8_step per byte fed in turn: More, Done, Bad
  std::u32string_view text;  // the whole text through utf8_next
};

// clang-format off
const Case CASES[] = {
    {"ASCII",                 "A",                  1, U'A',     "D",    U"A"},
    {"NUL",                   {"\0", 1},            1, 0,        "D",    {U"\0", 1}},
    {"two bytes, lowest",     "\xC2\x80",           2, 0x80,     "MD",   U"\u0080"},
    {"two bytes, æ",          "\xC3\xA6",           2, 0xE6,     "MD",   U"æ"},
    {"two bytes, highest",    "\xDF\xBF",           2, 0x7FF,    "MD",   U"\u07FF"},
    {"three bytes, lowest",   "\xE0\xA0\x80",       3, 0x800,    "MMD",  U"\u0800"},
    {"three bytes, €",        "\xE2\x82\xAC",       3, 0x20AC,   "MMD",  U"€"},
    {"below the surrogates",  "\xED\x9F\xBF",       3, 0xD7FF,   "MMD",  U"\uD7FF"},
    {"above the surrogates",  "\xEE\x80\x80",       3, 0xE000,   "MMD",  U"\uE000"},
    {"three bytes, highest",  "\xEF\xBF\xBF",       3, 0xFFFF,   "MMD",  U"\uFFFF"},
    {"four bytes, lowest",    "\xF0\x90\x80\x80",   4, 0x10000,  "MMMD", U"\U00010000"},
    {"four bytes, highest",   "\xF4\x8F\xBF\xBF",   4, 0x10FFFF, "MMMD", U"\U0010FFFF"},
    {"character then more",   "\xC3\xA6" "A",       2, 0xE6,     "MDD",  U"æA"},
    {"overlong NUL",          "\xC0\x80",           -1, 0,       "BB",   U"\uFFFD\uFFFD"},
    {"overlong two bytes",    "\xC1\xBF",           -1, 0,       "BB",   U"\uFFFD\uFFFD"},
    {"overlong three bytes",  "\xE0\x9F\xBF",       -1, 0,       "MBB",  U"\uFFFD\uFFFD\uFFFD"},
    {"overlong four bytes",   "\xF0\x8F\xBF\xBF",   -1, 0,       "MBBB", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"first surrogate",       "\xED\xA0\x80",       -1, 0,       "MBB",  U"\uFFFD\uFFFD\uFFFD"},
    {"last surrogate",        "\xED\xBF\xBF",       -1, 0,       "MBB",  U"\uFFFD\uFFFD\uFFFD"},
    {"just above U+10FFFF",   "\xF4\x90\x80\x80",   -1, 0,       "MBBB", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"lead above F4h",        "\xF5\x80\x80\x80",   -1, 0,       "BBBB", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"byte FFh",              "\xFF",               -1, 0,       "B",    U"\uFFFD"},
    {"stray continuation",    "\x80" "A",           -1, 0,       "BD",   U"\uFFFDA"},
    {"stray last continuation", "\xBF",             -1, 0,       "B",    U"\uFFFD"},
    {"truncated two bytes",   "\xC3",               0, 0,        "M",    U"\uFFFD"},
    {"truncated three bytes", "\xE2\x82",           0, 0,        "MM",   U"\uFFFD\uFFFD"},
    {"truncated four bytes",  "\xF0\x9F\x98",       0, 0,        "MMM",  U"\uFFFD\uFFFD\uFFFD"},
    {"lead then ASCII",       "\xC3" "A",           -1, 0,       "MB",   U"\uFFFDA"},
    {"lead then a lead",      "\xE2\xC3\xA6",       -1, 0,       "MBB",  U"\uFFFDæ"},
};
// clang-format on

// The letter of a step in the table's steps column.
char step_letter(Utf8Step step) {
  switch (step) {
    case Utf8Step::More:
      return 'M';
    case Utf8Step::Done:
      return 'D';
    case Utf8Step::Bad:
      return 'B';
  }
  return '?';
}

TEST(Utf8, SequencesWholeAndByteByByte) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    char32_t cp = 0;
    EXPECT_EQ(utf8_length(c.bytes, &cp), c.length);
    if (c.length > 0) {
      EXPECT_EQ(cp, c.cp);
    }

    Utf8Decoder d;
    std::string steps;
    std::u32string done;
    for (const char b : c.bytes) {
      const Utf8Step step = utf8_step(d, static_cast<uint8_t>(b));
      steps += step_letter(step);
      if (step == Utf8Step::Done) done += d.value;
    }
    EXPECT_EQ(steps, c.steps);
    if (c.length > 0) {
      ASSERT_FALSE(done.empty());
      EXPECT_EQ(done[0], c.cp);
    }

    std::u32string text;
    for (std::size_t i = 0; i < c.bytes.size();) text += utf8_next(c.bytes, i);
    EXPECT_EQ(text, c.text);
  }
}

// A bad byte leaves the decoder at its start: the next character decodes whole.
TEST(Utf8, ABadByteStartsTheDecoderAfresh) {
  Utf8Decoder d;
  EXPECT_EQ(utf8_step(d, 0xE2), Utf8Step::More);
  EXPECT_EQ(utf8_step(d, 0x41), Utf8Step::Bad);
  EXPECT_EQ(utf8_step(d, 0xC3), Utf8Step::More);
  EXPECT_EQ(utf8_step(d, 0xA6), Utf8Step::Done);
  EXPECT_EQ(d.value, U'æ');
}

TEST(Utf8, EncoderWritesTheShortestFormOfEveryCodePoint) {
  const struct {
    char32_t cp;
    std::string_view bytes;
  } cases[] = {
      {0x00, {"\0", 1}},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string out;
    utf8_append(out, c.cp);
    EXPECT_EQ(out, c.bytes) << std::hex << static_cast<uint32_t>(c.cp);
  }
  // Every code point but the surrogates reads back as itself from its own bytes.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp == 0xD800) cp = 0xE000;
    char bytes[4];
    const int n = utf8_encode(cp, bytes);
    char32_t back = 0;
    ASSERT_EQ(utf8_length(std::string_view(bytes, static_cast<std::size_t>(n)), &back), n)
        << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(back, cp);
  }
}

// The decoder and the encoder at compile time, as the code page literals use them.
// The character at the start of s, or U+FFFD when it is malformed or unfinished.
constexpr char32_t decoded(std::string_view s) {
  char32_t cp = 0;
  return utf8_length(s, &cp) > 0 ? cp : R;
}
// The bytes of cp, written into out.
constexpr std::string_view encoded(char32_t cp, char (&out)[4]) {
  return {out, static_cast<std::size_t>(utf8_encode(cp, out))};
}
static_assert(decoded("\xC3\xA6") == 0xE6);
static_assert(decoded("\xF4\x8F\xBF\xBF") == 0x10FFFF);
static_assert(decoded("\xC0\x80") == R);
static_assert(decoded("\xED\xA0\x80") == R);
static_assert(decoded("\xF4\x90\x80\x80") == R);
static_assert(decoded("\x80") == R);
static_assert([] {
  char out[4] = {};
  return encoded(0x20AC, out) == "\xE2\x82\xAC";
}());

}  // namespace
