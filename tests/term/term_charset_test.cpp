// The terminal's character set: UTF-8 and ASCII locales, single-byte codesets through iconv
// with stand-ins, the multi-byte fallback, and a Latin-1 locale made here with localedef.
// Over all 256 code page 865 bytes, no glyph may hold a control byte.
#include "term/term_charset.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A glyph as a string.
std::string glyph(const TermCharset& set, int byte) {
  return std::string(set.glyph[byte], set.glyph_length[byte]);
}

// Decodes a UTF-8 glyph into one code point; -1 when it is not exactly one well-formed one.
long decode_one(const std::string& s) {
  if (s.empty()) return -1;
  const auto b0 = static_cast<unsigned char>(s[0]);
  const std::size_t n = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (n == 0 || s.size() != n) return -1;
  long cp = n == 1 ? b0 : b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

// Every glyph of a single-byte set is one byte that is no C0, DEL or C1 control.
void expect_single_byte_without_controls(const TermCharset& set) {
  for (int b = 0; b < 256; ++b) {
    ASSERT_EQ(set.glyph_length[b], 1) << "byte " << b;
    const auto out = static_cast<unsigned char>(set.glyph[b][0]);
    EXPECT_FALSE(out < 0x20 || (out >= 0x7F && out < 0xA0)) << "byte " << b << " -> " << int{out};
  }
}

TEST(TermCharset, UtfEightAndPlainAsciiLocalesAreShownAsUtfEight) {
  for (const char* name : {"UTF-8", "utf8", "ANSI_X3.4-1968", "ASCII", "", (const char*)nullptr}) {
    SCOPED_TRACE(name == nullptr ? "(null)" : name);
    const TermCharset set = term_charset_for(name);
    EXPECT_TRUE(set.utf8);
    EXPECT_FALSE(set.ascii_only);
    EXPECT_EQ(glyph(set, 0x91), "\xC3\xA6");      // æ
    EXPECT_EQ(glyph(set, 0x9B), "\xC3\xB8");      // ø
    EXPECT_EQ(glyph(set, 0xBC), "\xE2\x95\x9D");  // ╝
    EXPECT_EQ(glyph(set, 0x01), "\xE2\x98\xBA");  // ☺
    EXPECT_EQ(glyph(set, 0x41), "A");
    EXPECT_EQ(glyph(set, 0x00), " ");
  }
}

TEST(TermCharset, UtfEightGlyphsAreSingleCodePointsThatAreNeverControls) {
  const TermCharset set = term_charset_for("UTF-8");
  for (int b = 0; b < 256; ++b) {
    const long cp = decode_one(glyph(set, b));
    ASSERT_GE(cp, 0x20) << "byte " << b;
    EXPECT_FALSE(cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) << "byte " << b << " -> " << cp;
  }
}

// Checks the Latin-1 set, however it was obtained.
void expect_latin1(const TermCharset& set) {
  EXPECT_FALSE(set.utf8);
  EXPECT_FALSE(set.ascii_only);
  expect_single_byte_without_controls(set);
  struct Out {
    int cp865;
    char latin1;
  };
  const Out outs[] = {
      {0x91, '\xE6'}, {0x9B, '\xF8'}, {0x86, '\xE5'}, {0x92, '\xC6'},  // æ ø å Æ
      {0x9D, '\xD8'}, {0x8F, '\xC5'}, {0x9A, '\xDC'}, {0x9C, '\xA3'},  // Ø Å Ü £
      {0xFF, '\xA0'}, {0x41, 'A'},    {0x20, ' '},    {0x00, ' '},     // no-break space
      {0xBC, '+'},    {0xBE, '+'},    {0xC4, '-'},    {0xCD, '-'},     // ╝ ╛ ─ ═
      {0xB3, '|'},    {0xBA, '|'},    {0xB0, '#'},    {0xDB, '#'},     // │ ║ ░ █
      {0x1B, '<'},    {0x07, '*'},    {0x7F, '^'},    {0xE0, 'a'},     // ← • ⌂ α
  };
  for (const Out& o : outs) EXPECT_EQ(glyph(set, o.cp865), std::string(1, o.latin1)) << o.cp865;
  struct In {
    int latin1;
    int cp865;
  };
  const In ins[] = {
      {0xE6, 0x91}, {0xF8, 0x9B}, {0xE5, 0x86}, {0xC6, 0x92}, {0xD8, 0x9D}, {0xC5, 0x8F},
      {0xE9, 0x82}, {0xDC, 0x9A}, {0xA3, 0x9C}, {'a', 'a'},   {' ', ' '},   {'~', '~'},
      {0xE3, 0},    {0x1B, 0},    {0x7F, 0},    {0x85, 0},    {0x9B, 0},  // ã; controls
  };
  for (const In& i : ins) EXPECT_EQ(set.to_cp865[i.latin1], i.cp865) << i.latin1;
}

TEST(TermCharset, LatinOneByNameConvertsWhatItHasAndStandsInForTheRest) {
  expect_latin1(term_charset_for("ISO-8859-1"));
}

// Runs a shell command; its exit status.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sets an environment variable for the test's lifetime, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(TermCharset, LatinOneLocaleMadeWithLocaledef) {
  namespace fs = std::filesystem;
  if (run("command -v localedef >/dev/null 2>&1") != 0) GTEST_SKIP() << "localedef is missing";
  std::string dir = fs::temp_directory_path().string() + "/term_charset_XXXXXX";
  std::string templ = dir;
  char* made = mkdtemp(templ.data());
  ASSERT_NE(made, nullptr);
  dir = made;
  // Named without its codeset, so that only the locale itself can tell it.
  const std::string locale = dir + "/nb_NO";
  // Exit status 1 means warnings only; the locale is made all the same.
  const int status = run("localedef -i nb_NO -f ISO-8859-1 " + locale + " >/dev/null 2>&1");
  if (status > 1 || !fs::exists(locale + "/LC_CTYPE")) {
    fs::remove_all(dir);
    GTEST_SKIP() << "localedef cannot make nb_NO.ISO-8859-1 (locale source or charmap missing)";
  }
  {
    const ScopedEnv locpath("LOCPATH", dir);
    const ScopedEnv all("LC_ALL", "nb_NO");
    expect_latin1(term_charset_for_locale());
    // The C library's own character types play no part, whatever they are set to.
    ASSERT_NE(setlocale(LC_CTYPE, ""), nullptr);
    expect_latin1(term_charset_for_locale());
    {
      // The environment changed since: its locale counts, not the C library's.
      const ScopedEnv utf8("LC_ALL", "C.UTF-8");
      EXPECT_TRUE(term_charset_for_locale().utf8);
    }
    setlocale(LC_CTYPE, "C");
  }
  fs::remove_all(dir);
}

TEST(TermCharset, LocaleNotInstalledFallsBackToTheCodesetOfItsName) {
  const ScopedEnv all("LC_ALL", "xx_NOWHERE.ISO-8859-1@euro");
  expect_latin1(term_charset_for_locale());
}

TEST(TermCharset, CodePage865ItselfKeepsItsGraphicsButNeverSendsAByteOfTheC1Range) {
  const TermCharset set = term_charset_for("IBM865");
  if (set.ascii_only) GTEST_SKIP() << "iconv lacks IBM865";
  expect_single_byte_without_controls(set);
  EXPECT_EQ(glyph(set, 0xBC), "\xBC");  // ╝ is itself
  EXPECT_EQ(glyph(set, 0xE1), "\xE1");  // ß
  EXPECT_EQ(glyph(set, 0x91), "a");     // æ is 91h there, which a terminal may read as C1
  EXPECT_EQ(set.to_cp865[0xBC], 0xBC);
  EXPECT_EQ(set.to_cp865[0x91], 0);
}

TEST(TermCharset, OtherSingleByteCodesetsNeverGetAControlByte) {
  for (const char* name : {"KOI8-R", "ISO-8859-15", "CP1252", "ISO-8859-5"}) {
    SCOPED_TRACE(name);
    const TermCharset set = term_charset_for(name);
    if (set.ascii_only) continue;  // this iconv lacks it
    EXPECT_FALSE(set.utf8);
    expect_single_byte_without_controls(set);
    EXPECT_EQ(glyph(set, 'A'), "A");
  }
}

TEST(TermCharset, MultiByteAndUnknownCodesetsGetAsciiStandIns) {
  for (const char* name : {"EUC-JP", "GB18030", "NO-SUCH-CODESET"}) {
    SCOPED_TRACE(name);
    const TermCharset set = term_charset_for(name);
    EXPECT_FALSE(set.utf8);
    EXPECT_TRUE(set.ascii_only);
    expect_single_byte_without_controls(set);
    EXPECT_EQ(glyph(set, 0x91), "a");
    EXPECT_EQ(glyph(set, 0xC9), "+");  // ╔
    EXPECT_EQ(glyph(set, 'z'), "z");
    for (int b = 0x80; b < 0x100; ++b) EXPECT_LT(static_cast<unsigned char>(set.glyph[b][0]), 0x80);
    EXPECT_EQ(set.to_cp865[0x71], 0x71);  // q
    EXPECT_EQ(set.to_cp865[0xE6], 0);
  }
}

// Text read in the character set: each glyph as its byte, and the first fault with what
// stood there; in UTF-8 every byte's glyph reads back as the byte, in Latin-1 not a stand-in's.
TEST(TermCharset, ReadsTextAsCodePage865AndSaysTheFirstFault) {
  struct Case {
    const char* codeset;
    std::string text;
    TermTextError error;
    std::string bytes;  // written before the fault
    uint32_t what;
  };
  const Case cases[] = {
      {"UTF-8", "<27>\xE2\x98\xBA \xC3\xA6\xC2\xA0", TermTextError::None, "<27>\x01 \x91\xFF", 0},
      {"UTF-8", "ab\tc", TermTextError::Control, "ab", 0x09},
      {"UTF-8", "a\xC2\x85", TermTextError::Control, "a", 0x85},
      {"UTF-8", "a\xE2\x82\xAC", TermTextError::NotInCodePage, "a", 0x20AC},
      {"UTF-8", "a\xFF", TermTextError::Malformed, "a", 0xFF},
      {"UTF-8", "a\xED\xA0\x80", TermTextError::Malformed, "a", 0xA0},  // a surrogate
      {"UTF-8", "a\xC3", TermTextError::Malformed, "a", 0},             // cut short
      {"ISO-8859-1", "<27>\xE6\xA0", TermTextError::None, "<27>\x91\xFF", 0},
      {"ISO-8859-1", "a\xA9", TermTextError::NotInCodePage, "a", 0xA9},  // (c)
      {"ISO-8859-1", "a\x85", TermTextError::Control, "a", 0x85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset + (": " + c.text));
    const TermCharset set = term_charset_for(c.codeset);
    char out[16];
    const TermTextRead read = term_charset_read(set, c.text.data(), c.text.size(), out);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(std::string(out, read.length), c.bytes);
    if (c.error != TermTextError::None && c.what != 0) {
      EXPECT_EQ(read.what, c.what);
    }
  }
  const TermCharset utf8 = term_charset_for("UTF-8");
  for (int b = 1; b < 256; ++b) EXPECT_TRUE(term_charset_exact(utf8, static_cast<uint8_t>(b))) << b;
  const TermCharset latin1 = term_charset_for("ISO-8859-1");
  EXPECT_TRUE(term_charset_exact(latin1, 0x91));  // æ
  EXPECT_TRUE(term_charset_exact(latin1, '+'));
  EXPECT_FALSE(term_charset_exact(latin1, 0xC5));  // ┼, drawn as '+'
  EXPECT_FALSE(term_charset_exact(latin1, 0x01));  // ☺, drawn as 'o'
}

}  // namespace
