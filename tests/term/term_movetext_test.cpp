// The texts of the moves and the erase against terminfo's own: over every entry of the
// database and entries of our own with every kind of form (decimal, %i, swapped numbers, a
// percent sign, padding, characters for numbers, arithmetic, conditions, widths), each text
// and its length exactly what tiparm makes of the capability.
#include "term/term_movetext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_terminfo.h"
#include "support/terminfo_database.h"
#include "term/term_caps.h"

namespace {

constexpr TermCap ONE_PARAMETER[] = {TermCap::Cuf, TermCap::Cub, TermCap::Cud, TermCap::Cuu,
                                     TermCap::Hpa, TermCap::Vpa, TermCap::Ech};

// Prints what the running test leaves out: "<test>: skipped: <reason>".
void print_skipped(const std::string& reason) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::printf("%s.%s: skipped: %s\n", test->test_suite_name(), test->name(), reason.c_str());
}

// What the module gives for a capability and parameters, and what terminfo gives; "(none)"
// for a missing one. Empty when they agree, text and length alike.
std::string mismatch(TermCap cap, int p1, int p2) {
  const char* expected = term_caps_format(cap, p1, p2);
  const std::string want = expected != nullptr ? expected : "(none)";
  char text[64];
  const int length = term_movetext_text(cap, p1, p2, text, sizeof text);
  const std::string got =
      length >= 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string("(none)");
  const int want_length = expected != nullptr ? static_cast<int>(want.size()) : -1;
  const int weighed = term_movetext_length(cap, p1, p2);
  // The least length bounds every text from below: a move weighed by it is never wrongly
  // left out, and a missing capability has none.
  const int least = term_movetext_least_length(cap);
  const bool least_holds = weighed >= 0 ? least >= 0 && least <= weighed : least <= 0;
  if (got == want && weighed == want_length && least_holds &&
      (length < 0 || std::strlen(text) == got.size())) {
    return "";
  }
  return std::string(term_caps_name(cap)) + "(" + std::to_string(p1) + "," + std::to_string(p2) +
         "): '" + got + "' length " + std::to_string(weighed) + " at least " +
         std::to_string(least) + ", terminfo '" + want + "'";
}

// The first disagreement over every count and position the writer may ask for: 0-132 for
// each capability with one parameter, and the cursor address on every row of a few columns
// and every column of a few rows. Empty when there is none.
std::string first_mismatch() {
  for (TermCap cap : ONE_PARAMETER) {
    for (int value = 0; value <= 132; ++value) {
      if (std::string m = mismatch(cap, value, 0); !m.empty()) return m;
    }
  }
  for (int row = 0; row <= 60; ++row) {
    for (int col : {0, 1, 8, 9, 10, 31, 32, 63, 79, 95, 96, 99, 100, 127, 131, 132}) {
      if (std::string m = mismatch(TermCap::Cup, row, col); !m.empty()) return m;
    }
  }
  for (int col = 0; col <= 132; ++col) {
    for (int row : {0, 9, 10, 24, 59}) {
      if (std::string m = mismatch(TermCap::Cup, row, col); !m.empty()) return m;
    }
  }
  return "";
}

// The texts of the capabilities this module formats, as one key: entries that share them
// are checked once.
std::string form_key() {
  std::string key;
  for (TermCap cap : ONE_PARAMETER) {
    const char* text = term_caps_string(cap);
    key += text != nullptr ? text : "\x01";
    key += '\0';
  }
  const char* cup = term_caps_string(TermCap::Cup);
  return key + (cup != nullptr ? cup : "\x01");
}

class TermMovetext : public testing::Test {
 protected:
  void TearDown() override {
    term_movetext_module_reset();
    term_caps_module_reset();
  }
};

TEST_F(TermMovetext, EveryEntryOfTheDatabaseGetsTerminfosOwnTextsAndLengths) {
  const std::vector<std::string> entries = terminfo_database_entries();
  if (entries.size() < 50) {
    print_skipped("no terminfo database of any size here (Debian package ncurses-term)");
    GTEST_SKIP() << "no terminfo database of any size here (Debian package ncurses-term)";
  }
  std::set<std::string> checked;
  for (const std::string& entry : entries) {
    if (!term_caps_load(entry.c_str(), nullptr)) continue;
    if (!checked.insert(form_key()).second) continue;
    term_movetext_init();
    EXPECT_EQ(first_mismatch(), "") << entry;
  }
  EXPECT_GT(checked.size(), 20u);  // the database holds many forms, not a handful
}

TEST_F(TermMovetext, FormsThatAreNotPlainDecimalComeOutAsTerminfoFormatsThem) {
  // Each entry's capabilities in other forms than ESC [ n C: offsets, order, literal percent
  // signs, padding, characters, arithmetic, conditions, widths, a number shown twice.
  ScratchTerminfo own(
      "dirirude-forms-a|moves in odd forms,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, hpa=\\E[%p1%{1}%+%dG, vpa=\\E[%p1%02dd,\n"
      "\tcuf=\\E[%p1%dC$<5>, cub=%%\\E[%p1%dD, cud=\\EY%p1%' '%+%c,\n"
      "\tcuu=\\E[%?%p1%{10}%<%t0%;%p1%dA, ech=\\E[%p1%dX%%,\n"
      "dirirude-forms-b|moves in more odd forms,\n"
      "\tcup=\\E[%p2%d;%p1%dH, hpa=\\E[%i%p1%dG, vpa=\\E[%p1%d%i;%p1%dd,\n"
      "\tcuf=\\E[%p1%d;%p1%dC, cub=\\E[%p2%dD, cud=\\E[%p1%xB, cuu=\\E[A,\n"
      "\tech=\\E[%p1%3dX,\n"
      "dirirude-forms-c|cursor address by characters, no other moves,\n"
      "\tcup=\\E=%p1%' '%+%c%p2%' '%+%c,\n");
  if (!own.ok()) {
    ADD_FAILURE() << "the test's own terminfo entries could not be built: " << own.error();
    return;
  }
  for (const char* entry : {"dirirude-forms-a", "dirirude-forms-b", "dirirude-forms-c"}) {
    SCOPED_TRACE(entry);
    ASSERT_TRUE(term_caps_load(entry, nullptr));
    term_movetext_init();
    EXPECT_EQ(first_mismatch(), "");
    // Padding is never sent, and an absent capability has neither text nor length.
    char text[64];
    if (std::string(entry) == "dirirude-forms-a") {
      EXPECT_EQ(term_movetext_text(TermCap::Cuf, 7, 0, text, sizeof text), 4);
      EXPECT_STREQ(text, "\x1b[7C");
      EXPECT_STREQ(term_movetext_text(TermCap::Cup, 4, 9, text, sizeof text) > 0 ? text : "",
                   "\x1b[5;10H");
    }
    if (std::string(entry) == "dirirude-forms-c") {
      EXPECT_EQ(term_movetext_length(TermCap::Cuf, 3), -1);
      EXPECT_EQ(term_movetext_text(TermCap::Hpa, 3, 0, text, sizeof text), -1);
      EXPECT_STREQ(text, "");
    }
  }
}

TEST_F(TermMovetext, ATextThatDoesNotFitTheBufferIsRefusedWhole) {
  const char* error = nullptr;
  if (!term_caps_load("xterm-256color", &error)) {
    print_skipped("terminfo entry xterm-256color is not installed");
    GTEST_SKIP() << "terminfo entry xterm-256color is not installed";
  }
  term_movetext_init();
  char text[9] = "unset";
  EXPECT_EQ(term_movetext_text(TermCap::Cup, 9, 9, text, 9), 8);  // ESC [ 1 0 ; 1 0 H and NUL
  EXPECT_STREQ(text, "\x1b[10;10H");
  EXPECT_EQ(term_movetext_text(TermCap::Cup, 9, 9, text, 8), -1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(term_movetext_length(TermCap::Cup, 9, 9), 8);  // the length needs no room
}

TEST_F(TermMovetext, FormsOfOneEntryAreNotUsedForTheNext) {
  for (const char* entry : {"xterm-256color", "vt52"}) {
    const char* error = nullptr;
    if (!term_caps_load(entry, &error)) {
      print_skipped(std::string("terminfo entry ") + entry + " is not installed");
      GTEST_SKIP() << "terminfo entry " << entry << " is not installed";
    }
    term_movetext_init();
    if (std::string(entry) == "xterm-256color") {
      EXPECT_EQ(term_movetext_length(TermCap::Cuf, 5), 4);
    }
  }
  EXPECT_EQ(term_movetext_length(TermCap::Cuf, 5), -1);  // vt52 moves one column at a time
  char text[16];
  ASSERT_EQ(term_movetext_text(TermCap::Cup, 12, 40, text, sizeof text), 4);
  EXPECT_STREQ(text, "\x1bY,H");
}

}  // namespace
