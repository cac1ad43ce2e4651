// The size the terminal needs and the size notice's text (the host and its session are tested
// on a pseudo-terminal, in tests/pty).
#include "term/term_notice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The notice for a terminal size, as code page 865 lines.
std::vector<std::string> notice(int columns, int rows) {
  TermNoticeLine lines[12];
  const int count = term_notice_lines(columns, rows, term_notice_needed(80, 25), lines, 12);
  return {lines, lines + count};
}

TEST(TermNoticeSize, A25RowScreenNeeds24RowsAndItsColumns) {
  EXPECT_EQ(term_notice_needed(80, 25).columns, 80);
  EXPECT_EQ(term_notice_needed(80, 25).rows, 24);
  EXPECT_EQ(term_notice_needed(80, 50).rows, 49);
  EXPECT_EQ(term_notice_needed(40, 24).rows, 24);
}

TEST(TermNotice, NamesTheSizeItHasTheSizeNeededAndTheKeyThatLeaves) {
  const std::vector<std::string> lines = notice(60, 20);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Vinduet er for lite: 60x20.");
  EXPECT_EQ(lines[1], "DIRIRUDE trenger minst 80x24.");
  EXPECT_EQ(lines[2], "Esc avslutter uten \x86 lagre.");  // å in code page 865
}

TEST(TermNotice, WrapsToANarrowTerminalAndPutsTheWayOutFirstWhenRowsAreFew) {
  struct Case {
    int columns, rows;
    const char* first;  // the first line
  };
  const Case cases[] = {
      {20, 10, "Vinduet er for lite:"},
      {12, 10, "Vinduet er"},
      {30, 2, "Esc avslutter uten \x86 lagre."},
      {10, 1, "Esc"},
      {4, 30, "Esc"},  // words longer than the row are cut; more lines than fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const std::vector<std::string> lines = notice(c.columns, c.rows);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(static_cast<int>(lines.size()), c.rows);
    EXPECT_EQ(lines[0], c.first);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(static_cast<int>(line.size()), c.columns) << line;
      joined += line;
    }
    if (c.rows >= 10 && c.columns >= 10) {
      EXPECT_NE(joined.find("80x24"), std::string::npos) << joined;
      EXPECT_NE(joined.find("Esc"), std::string::npos) << joined;
    }
  }
}

}  // namespace
