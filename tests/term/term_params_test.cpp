// The parameter language evaluated without terminfo, against terminfo's own tiparm: texts of
// our own with every part it takes (and the parts it must leave to terminfo), and every
// entry of the database's colour and cursor texts over the values the writer asks for.
#include "term/term_params.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/terminfo_database.h"
#include "term/term_caps.h"

extern "C" char* tiparm(const char* text, ...);

namespace {

// Prints what the running test leaves out: "<test>: skipped: <reason>".
void print_skipped(const std::string& reason) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::printf("%s.%s: skipped: %s\n", test->test_suite_name(), test->name(), reason.c_str());
}

// The evaluation of a text, or "(declined)".
std::string evaluated(const char* text, int p1, int p2) {
  char out[64];
  const int length = term_params_format(text, p1, p2, out, sizeof out);
  return length >= 0 ? std::string(out, static_cast<std::size_t>(length)) : "(declined)";
}

TEST(TermParams, TextsOfEveryPartItTakesComeOutAsTerminfoMakesThem) {
  const char* const texts[] = {
      "\x1b[%p1%dm",          // a plain number
      "\x1b[%i%p1%d;%p2%dH",  // %i, two numbers
      "\x1b[%p2%d;%p1%dH%%",  // swapped, a percent sign
      "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",  // else-if chains
      "\x1b[%?%p1%{8}%<%t4%p1%d%e48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m",
      "%?%p1%{3}%>%t%?%p1%{5}%=%tfive%eover%;%ethree or less%;!",  // nested conditionals
      "%p1%p2%*%d %p1%p2%+%d %p1%p2%-%d %p1%{3}%m%d %p1%p2%|%d %p1%p2%^%d",
      "%p1%p2%A%d %p1%p2%O%d %p1%!%d %p1%~%d %'A'%p1%+%d",
      "%?%p1%t%'%'%d%;.",  // a quoted percent sign skipped whole in a part not taken
      "no parameters at all",
  };
  for (const char* text : texts) {
    for (int p1 : {0, 1, 3, 5, 7, 8, 9, 15, 16, 100, 255, 0x123456}) {
      for (int p2 : {0, 2, 79}) {
        const std::string want = tiparm(text, p1, p2);
        EXPECT_EQ(evaluated(text, p1, p2), want) << text << " with " << p1 << ", " << p2;
      }
    }
  }
}

TEST(TermParams, PartsLeftToTerminfoAndTextsThatDoNotFitAreDeclined) {
  const char* const texts[] = {
      "\x1bY%p1%' '%+%c",  // a character
      "%p1%s",             // a string
      "%p1%Pa%ga%d",       // variables
      "%p1%02d",           // a width
      "%p1%x",             // another base
      "%p3%d",             // a third parameter
      "%i%i%p1%d",         // a second %i
      "%?%p1%{9}%>%t1",    // a conditional left open
      "%d",                // nothing on the stack
      "%p1%{0}%/%d",       // a division by zero
      "%",                 // a lone percent sign
  };
  for (const char* text : texts) EXPECT_EQ(evaluated(text, 5, 6), "(declined)") << text;
  char small[5];  // ESC [ 1 m and the closing NUL
  EXPECT_EQ(term_params_format("\x1b[%p1%dm", 10, 0, small, sizeof small), -1);
  EXPECT_EQ(term_params_format("\x1b[%p1%dm", 1, 0, small, sizeof small), 4);
  EXPECT_STREQ(small, "\x1b[1m");
}

// Over the whole database: wherever the text is evaluated here, it is terminfo's to the byte;
// and the common entries' colours are evaluated here at all.
TEST(TermParams, EveryEntryOfTheDatabaseGetsTerminfosOwnTexts) {
  const std::vector<std::string> entries = terminfo_database_entries();
  if (entries.size() < 50) {
    print_skipped("no terminfo database of any size here (Debian package ncurses-term)");
    GTEST_SKIP() << "no terminfo database of any size here (Debian package ncurses-term)";
  }
  const TermCap caps[] = {TermCap::Setaf, TermCap::Setab, TermCap::Setf, TermCap::Setb,
                          TermCap::Cup,   TermCap::Hpa,   TermCap::Vpa,  TermCap::Cuf,
                          TermCap::Cub,   TermCap::Cud,   TermCap::Cuu,  TermCap::Ech};
  std::set<std::string> texts;
  int evaluated_here = 0;
  for (const std::string& entry : entries) {
    if (!term_caps_load(entry.c_str(), nullptr)) continue;
    for (TermCap cap : caps) {
      const char* text = term_caps_string(cap);
      if (text == nullptr || !texts.insert(text).second) continue;
      for (int p1 : {0, 1, 7, 8, 9, 15, 16, 24, 79, 80, 131, 255, 0x010101, 0xAA5500, 0xFFFFFF}) {
        char out[64];
        const int length = term_params_format(text, p1, 7, out, sizeof out);
        if (length < 0) continue;
        ++evaluated_here;
        const char* want = term_caps_format(cap, p1, 7);
        ASSERT_NE(want, nullptr) << entry << " " << term_caps_name(cap);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), want)
            << entry << " " << term_caps_name(cap) << " with " << p1;
      }
    }
  }
  term_caps_module_reset();
  EXPECT_GT(evaluated_here, 1000);
  for (const char* entry : {"xterm-256color", "linux", "xterm-direct"}) {
    if (!term_caps_load(entry, nullptr)) continue;
    char out[64];
    EXPECT_GT(term_params_format(term_caps_string(TermCap::Setaf), 11, 0, out, sizeof out), 0)
        << entry;
  }
  term_caps_module_reset();
}

}  // namespace
