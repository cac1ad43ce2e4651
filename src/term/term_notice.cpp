// The size notice: its text, its wrapping, its drawing. See term_notice.h.
#include "term/term_notice.h"

#include <cstdio>
#include <cstring>

#include "pc/pc_cp865.h"
#include "term/term_caps.h"

namespace {

// The notice's sentences, and the most lines they can wrap into.
constexpr int SENTENCES = 3;
constexpr int MOST_LINES = 24;
// The most lines drawn: the notice never needs more on a terminal it fits.
constexpr int DRAWN_LINES = 8;

// Word-wraps one sentence to the width into lines (a word longer than the width is cut);
// returns the number of lines added, at most room.
int wrap_sentence(const char* sentence, int width, TermNoticeLine* lines, int room) {
  int count = 0;
  const char* p = sentence;
  while (*p != '\0' && count < room) {
    int length = static_cast<int>(std::strlen(p));
    if (length > width) {
      // Break at the last blank that fits; cut the word when none does.
      int cut = width;
      while (cut > 0 && p[cut] != ' ') --cut;
      length = cut > 0 ? cut : width;
    }
    std::memcpy(lines[count], p, static_cast<std::size_t>(length));
    lines[count][length] = '\0';
    ++count;
    p += length;
    while (*p == ' ') ++p;
  }
  return count;
}

}  // namespace

TermNeeded term_notice_needed(int screen_columns, int screen_rows) {
  TermNeeded needed;
  needed.columns = screen_columns;
  needed.rows = screen_rows > 24 ? screen_rows - 1 : screen_rows;
  return needed;
}

// The three sentences word-wrapped to the width; the key that leaves first when all of them
// do not fit.
int term_notice_lines(int columns, int rows, TermNeeded needed, TermNoticeLine* lines,
                      int max_lines) {
  TermNoticeLine text[SENTENCES];
  std::snprintf(text[0], sizeof text[0], "%s %dx%d.", "Vinduet er for lite:"_cp, columns, rows);
  std::snprintf(text[1], sizeof text[1], "%s %dx%d.", "DIRIRUDE trenger minst"_cp, needed.columns,
                needed.rows);
  std::snprintf(text[2], sizeof text[2], "%s", "Esc avslutter uten å lagre."_cp);
  const int width = columns < 1                      ? 1
                    : columns > TERM_NOTICE_LINE - 1 ? TERM_NOTICE_LINE - 1
                                                     : columns;
  const int limit = rows < max_lines ? rows : max_lines;
  TermNoticeLine all[MOST_LINES];
  int total = 0;
  for (const char* sentence : text)
    total += wrap_sentence(sentence, width, all + total, MOST_LINES - total);
  const int order[2][SENTENCES] = {{0, 1, 2}, {2, 0, 1}};
  const int* chosen = total > limit ? order[1] : order[0];
  int count = 0;
  for (int i = 0; i < SENTENCES; ++i) {
    count += wrap_sentence(text[chosen[i]], width, lines + count, limit - count);
  }
  return count;
}

int term_notice_draw(int columns, int rows, TermNeeded needed, const TermCharset& charset,
                     std::string& out) {
  TermNoticeLine lines[DRAWN_LINES];
  const int count = term_notice_lines(columns, rows, needed, lines, DRAWN_LINES);
  if (const char* sgr0 = term_caps_string(TermCap::Sgr0)) out += sgr0;
  if (const char* clear = term_caps_string(TermCap::Clear)) out += clear;
  if (const char* civis = term_caps_string(TermCap::Civis)) out += civis;
  for (int i = 0; i < count; ++i) {
    if (const char* cup = term_caps_format(TermCap::Cup, i, 0)) out += cup;
    for (const char* p = lines[i]; *p != '\0'; ++p) {
      const auto byte = static_cast<uint8_t>(*p);
      out.append(charset.glyph[byte], charset.glyph_length[byte]);
    }
  }
  return count;
}
