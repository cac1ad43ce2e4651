// The capability table against real terminfo entries: strings without padding, numbers,
// flags, absent capabilities, lookups by name, and missing entries.
#include "term/term_caps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_terminfo.h"
#include "support/terminfo_database.h"

// Last: terminfo's header defines capability names (bell, lines, ...) as macros.
#include <term.h>

namespace {

// Loads an entry, or skips the test when this machine's terminfo lacks it.
#define LOAD_OR_SKIP(name)                                              \
  do {                                                                  \
    const char* load_error = nullptr;                                   \
    if (!term_caps_load(name, &load_error)) {                           \
      GTEST_SKIP() << "terminfo entry " << name << " is not installed"; \
    }                                                                   \
  } while (0)

// Loads real terminfo entries and compares what the capability functions report with the strings,
// numbers and flags expected of them. The loaded table is shared by the whole process, so
// TearDown() empties it after each test; the lookup made before any load depends on that. Absence
// has a form for each kind: null for a string, which str() shows as "-", -1 for a number and false
// for a flag.
class TermCaps : public testing::Test {
 protected:
  void TearDown() override { term_caps_module_reset(); }
};

// A string capability as text, "-" when absent.
std::string str(TermCap cap) {
  // Null must be caught here, since a std::string cannot be built from it.
  const char* text = term_caps_string(cap);
  return text == nullptr ? "-" : text;
}

TEST_F(TermCaps, Xterm256ColorHasItsStringsNumbersAndFlags) {
  // The skip returns from the function it stands in, so the macro belongs in the test body itself,
  // not in a helper that returns a value.
  LOAD_OR_SKIP("xterm-256color");
  EXPECT_EQ(str(TermCap::Cup), "\x1b[%i%p1%d;%p2%dH");
  EXPECT_EQ(str(TermCap::Ech), "\x1b[%p1%dX");
  EXPECT_EQ(str(TermCap::Civis), "\x1b[?25l");
  EXPECT_EQ(str(TermCap::Be), "\x1b[?2004h");
  EXPECT_EQ(str(TermCap::Bd), "\x1b[?2004l");
  EXPECT_EQ(str(TermCap::Cud1), "\n");
  EXPECT_EQ(term_caps_number(TermCap::Colors), 256);
  EXPECT_TRUE(term_caps_flag(TermCap::Bce));
  EXPECT_TRUE(term_caps_flag(TermCap::Am));
  EXPECT_TRUE(term_caps_flag(TermCap::Xenl));
  EXPECT_FALSE(term_caps_flag(TermCap::Rgb));
  EXPECT_TRUE(term_caps_can_address());
  EXPECT_TRUE(term_caps_colours16());
  EXPECT_FALSE(term_caps_direct_colour());
  // The %i in cup adds one to both parameters, so row 4, column 9 counted from 0 is sent as 5;10.
  EXPECT_EQ(std::string(term_caps_format(TermCap::Cup, 4, 9)), "\x1b[5;10H");
  // Colours 8 to 15 are sent as 90 to 97: 11 is 90 + 3.
  EXPECT_EQ(std::string(term_caps_format(TermCap::Setaf, 11)), "\x1b[93m");
}

TEST_F(TermCaps, PaddingIsDroppedAndMissingCapabilitiesAreAbsent) {
  LOAD_OR_SKIP("vt100");
  EXPECT_EQ(str(TermCap::Cup), "\x1b[%i%p1%d;%p2%dH");  // "$<5>" in the entry
  EXPECT_EQ(str(TermCap::Clear), "\x1b[H\x1b[J");       // "$<50>"
  EXPECT_EQ(str(TermCap::Sgr0), "\x1b[m\x0f");          // "$<2>"
  EXPECT_EQ(str(TermCap::Civis), "-");
  EXPECT_EQ(str(TermCap::Setaf), "-");
  EXPECT_EQ(str(TermCap::Ech), "-");
  EXPECT_EQ(str(TermCap::Be), "-");
  EXPECT_FALSE(term_caps_has(TermCap::Civis));
  // Formatting an absent capability gives null, not an empty string.
  EXPECT_EQ(term_caps_format(TermCap::Setaf, 1), nullptr);
  EXPECT_EQ(term_caps_number(TermCap::Colors), -1);
  EXPECT_FALSE(term_caps_flag(TermCap::Bce));
  EXPECT_TRUE(term_caps_can_address());
  EXPECT_FALSE(term_caps_colours16());
}

TEST_F(TermCaps, KindsDoNotMix) {
  LOAD_OR_SKIP("xterm-256color");
  // Asking for a capability as the wrong kind gives the same answer as an absent one, though this
  // entry has both colors and cup.
  EXPECT_EQ(term_caps_string(TermCap::Colors), nullptr);
  EXPECT_EQ(term_caps_number(TermCap::Cup), -1);
  EXPECT_FALSE(term_caps_flag(TermCap::Cup));
  EXPECT_STREQ(term_caps_name(TermCap::Cup), "cup");
  EXPECT_STREQ(term_caps_name(TermCap::Be), "BE");
  EXPECT_STREQ(term_caps_name(TermCap::Xenl), "xenl");
}

TEST_F(TermCaps, DirectColourNeedsTheRgbFlagAndTwentyFourBits) {
  LOAD_OR_SKIP("xterm-direct");
  EXPECT_TRUE(term_caps_flag(TermCap::Rgb));
  EXPECT_EQ(term_caps_number(TermCap::Colors), 1 << 24);
  EXPECT_TRUE(term_caps_direct_colour());
  // 0x0000AA splits into red 0, green 0 and blue 170; the empty field between the colons is the
  // colour space.
  EXPECT_EQ(std::string(term_caps_format(TermCap::Setaf, 0x0000AA)), "\x1b[38:2::0:0:170m");
}

TEST_F(TermCaps, EachLoadReplacesTheTable) {
  // An entry of our own with neither ech nor bce, between two loads of one that has both.
  ScratchTerminfo own(
      "dirirude-plain|addressable terminal without ech or bce,\n"
      "\tam, cols#80, lines#25, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH, smkx=\\E[?1h,\n");
  ASSERT_TRUE(own.ok()) << own.error();
  LOAD_OR_SKIP("linux");
  EXPECT_EQ(str(TermCap::Ech), "\x1b[%p1%dX");
  EXPECT_TRUE(term_caps_flag(TermCap::Bce));
  EXPECT_EQ(term_caps_number(TermCap::Colors), 8);
  EXPECT_EQ(str(TermCap::Smkx), "-");
  ASSERT_TRUE(term_caps_load("dirirude-plain", nullptr));
  EXPECT_EQ(str(TermCap::Ech), "-");
  EXPECT_FALSE(term_caps_flag(TermCap::Bce));
  EXPECT_EQ(term_caps_number(TermCap::Colors), -1);
  EXPECT_EQ(str(TermCap::Smkx), "\x1b[?1h");
  LOAD_OR_SKIP("linux");
  EXPECT_EQ(str(TermCap::Ech), "\x1b[%p1%dX");
  EXPECT_TRUE(term_caps_flag(TermCap::Bce));
  EXPECT_EQ(str(TermCap::Smkx), "-");
}

TEST_F(TermCaps, LookupFindsKeyStringsOfTheLoadedEntry) {
  EXPECT_EQ(term_caps_lookup("kcuu1"), nullptr);  // nothing loaded
  LOAD_OR_SKIP("xterm-256color");
  ASSERT_NE(term_caps_lookup("kcuu1"), nullptr);
  EXPECT_STREQ(term_caps_lookup("kcuu1"), "\x1bOA");
  EXPECT_STREQ(term_caps_lookup("knp"), "\x1b[6~");
  EXPECT_EQ(term_caps_lookup("kf99"), nullptr);
  EXPECT_EQ(term_caps_lookup("no-such-capability"), nullptr);
}

TEST_F(TermCaps, MissingEntryFailsWithAMessage) {
  const char* error = nullptr;
  EXPECT_FALSE(term_caps_load("no-such-terminal-xyz", &error));
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("no-such-terminal-xyz"), std::string::npos) << error;
  // After the failed load every query answers as for an absent capability.
  EXPECT_FALSE(term_caps_has(TermCap::Cup));
  EXPECT_EQ(term_caps_string(TermCap::Cup), nullptr);
  EXPECT_FALSE(term_caps_can_address());
}

TEST_F(TermCaps, DumbTerminalCannotAddressTheCursor) {
  LOAD_OR_SKIP("dumb");
  EXPECT_FALSE(term_caps_can_address());
  // A string that is present shows that the entry was loaded, so the false above does not come
  // from an empty table.
  EXPECT_EQ(str(TermCap::Bel), "\a");
}

// libtinfo's answer for a string capability by name, or nullptr.
const char* by_name(const char* capname) {
  const char* value = tigetstr(const_cast<char*>(capname));
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// True for a text the table holds as it is: no padding, and shorter than the 256 bytes beyond
// which it counts as absent (a few printers' long parameter strings).
bool kept_whole(const char* text) {
  return std::strstr(text, "$<") == nullptr && std::strlen(text) < 256;
}

// The names to ask each entry for: every standard string, the extended ones the program reads
// (the xterm names of modified keys and the keypad's, bracketed paste), and a few no entry has.
std::vector<std::string> string_names() {
  std::vector<std::string> names;
  for (int i = 0; strnames[i] != nullptr; ++i) names.emplace_back(strnames[i]);
  for (const char* stem :
       {"kUP", "kDN", "kLFT", "kRIT", "kHOM", "kEND", "kPRV", "kNXT", "kIC", "kDC"}) {
    names.emplace_back(stem);
    for (int p = 2; p <= 8; ++p) names.push_back(stem + std::to_string(p));
  }
  for (const char* name :
       {"kpADD", "kpSUB", "kpMUL", "kpDIV", "kpCMA", "kpDOT",  "kpZRO", "kp1",
        "kp5",   "kp9",   "kpNUM", "BE",    "BD",    "PS",     "PE",    "Ms",
        "Se",    "Ss",    "kf99",  "kUP9",  "RGB",   "colors", "am",    "no-such-capability"}) {
    names.emplace_back(name);
  }
  return names;
}

// The table, read by term.h's indices and the entry's extended names in one pass, against
// libtinfo's look-up by name, on every installed entry: each capability of the table, and any
// string by name (padded strings are left to the tests above).
TEST_F(TermCaps, EveryEntrysCapabilitiesByIndexAreLibtinfosByName) {
  const std::vector<std::string> entries = terminfo_database_entries();
  if (entries.empty()) {
    std::printf(
        "TermCaps.EveryEntrysCapabilitiesByIndexAreLibtinfosByName: skipped: no "
        "terminfo database on this system (Debian package ncurses-base)\n");
    GTEST_SKIP() << "no terminfo database on this system";
  }
  const std::vector<std::string> names = string_names();
  int loaded = 0;
  for (const std::string& entry : entries) {
    if (!term_caps_load(entry.c_str(), nullptr)) continue;
    ++loaded;
    for (int i = 0; i < static_cast<int>(TermCap::Count); ++i) {
      const auto cap = static_cast<TermCap>(i);
      char name[16] = {};
      std::strncpy(name, term_caps_name(cap), sizeof name - 1);
      const std::string where = entry + " " + name;
      if (cap < TermCap::Colors) {  // the strings come first, then the numbers, then the flags
        const char* text = by_name(name);
        if (text == nullptr) {
          EXPECT_FALSE(term_caps_has(cap)) << where;
        } else if (kept_whole(text)) {
          EXPECT_STREQ(term_caps_string(cap), text) << where;
        }
      } else if (cap < TermCap::Am) {
        const int number = tigetnum(name);
        EXPECT_EQ(term_caps_number(cap), number >= 0 ? number : -1) << where;
      } else {
        EXPECT_EQ(term_caps_flag(cap), tigetflag(name) > 0) << where;
      }
    }
    for (const std::string& name : names) {
      const char* text = by_name(name.c_str());
      if (text != nullptr && !kept_whole(text)) continue;
      const char* found = term_caps_lookup(name.c_str());
      if (text == nullptr) {
        EXPECT_EQ(found, nullptr) << entry << " " << name;
      } else {
        EXPECT_STREQ(found, text) << entry << " " << name;
      }
    }
  }
  std::printf("%d entries of %zu names\n", loaded, entries.size());
  EXPECT_GT(loaded, 0);
}

}  // namespace
