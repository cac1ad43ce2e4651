// A small ANSI terminal model for tests. See terminal_model.h.
#include "support/terminal_model.h"

#include <algorithm>

namespace {

constexpr std::size_t CUT = std::string::npos;  // a step's answer when its bytes are not all in

// The pieces of a parameter text between separators.
std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == by) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// The k-th parameter as a number (capped far above any screen), or the fallback when absent
// or empty.
int num(const std::vector<std::string>& p, std::size_t k, int fallback) {
  if (k >= p.size() || p[k].empty()) return fallback;
  int v = 0;
  for (char c : p[k]) v = std::min(v * 10 + (c - '0'), 1000000);
  return v;
}

// A count or position parameter: absent, empty or 0 all mean 1, as on a real terminal.
int count(const std::vector<std::string>& p, std::size_t k) {
  return std::max(num(p, k, 1), 1);
}

}  // namespace

TerminalModel::TerminalModel(int columns, int rows, TerminalRules rules)
    : columns_(columns), rows_(rows), rules_(rules), cells_(columns * rows) {}

// ---- Feeding ----

void TerminalModel::feed(std::string_view bytes) {
  pending_ += bytes;
  std::size_t i = 0;
  while (i < pending_.size()) {
    const std::size_t next = step(i);
    if (next == CUT) break;
    i = next;
  }
  pending_.erase(0, i);
}

// Takes one control byte, escape sequence or character at i; returns where the next starts.
std::size_t TerminalModel::step(std::size_t i) {
  const auto c = static_cast<unsigned char>(pending_[i]);
  if (c == 0x1B) return escape(i);
  if (c == '\r') {
    col_ = 0, wrap_ = false;
  } else if (c == '\n') {
    down();
  } else if (c == '\b') {
    if (col_ > 0) --col_;
    wrap_ = false;
  } else if (c == '\a') {
    ++bells_;
  } else if (c == 0x0F) {
    // shift in: the normal character set, as it is anyway
  } else if (c < 0x20 || c == 0x7F) {
    error("control byte " + std::to_string(c));
  } else {
    return text(i);
  }
  return i + 1;
}

// Takes one character at i: one byte in Latin-1, a whole sequence in UTF-8.
std::size_t TerminalModel::text(std::size_t i) {
  const auto c = static_cast<unsigned char>(pending_[i]);
  if (!rules_.utf8) {
    if (c >= 0x80 && c < 0xA0) error("C1 byte " + std::to_string(c));
    print(pending_.substr(i, 1));
    return i + 1;
  }
  std::size_t n = 1;
  if (c >= 0x80)
    n = c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
  if (n == 0) return error("bad UTF-8 lead byte " + std::to_string(c)), i + 1;
  if (i + n > pending_.size()) return CUT;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(pending_[i + k]) & 0xC0) != 0x80)
      return error("bad UTF-8 sequence"), i + 1;
  }
  if (c == 0xC2 && static_cast<unsigned char>(pending_[i + 1]) < 0xA0) error("C1 code point");
  print(pending_.substr(i, n));
  return i + n;
}

// Takes an escape sequence at i; returns where the next byte is.
std::size_t TerminalModel::escape(std::size_t i) {
  if (i + 1 >= pending_.size()) return CUT;
  const char k = pending_[i + 1];
  if (k == '[') return csi(i);
  if (k == '(' || k == ')') {  // a character set designation: only the US set is known
    if (i + 2 >= pending_.size()) return CUT;
    if (pending_[i + 2] != 'B') error(std::string("ESC ") + k + pending_[i + 2]);
    return i + 3;
  }
  if (k == ']') {  // an operating system command, up to BEL or ST
    const std::size_t end = pending_.find_first_of("\a\\", i + 2);
    if (end == std::string::npos) return CUT;
    error("OSC");
    return end + 1;
  }
  if (k == '=') {
    keypad_ = true;
    ++keypad_sets_;
  } else if (k == '>') {
    keypad_ = false;
  } else if (k == 'M') {
    if (row_ > 0)
      --row_;
    else
      error("reverse index on the top row");
    wrap_ = false;
  } else {
    error(std::string("ESC ") + k);
  }
  return i + 2;
}

// Takes a control sequence at i (ESC [ already seen there); returns where the next byte is.
std::size_t TerminalModel::csi(std::size_t i) {
  const std::string& b = pending_;
  std::size_t j = i + 2;
  if (j >= b.size()) return CUT;
  char mark = 0;
  if (b[j] == '?' || b[j] == '>' || b[j] == '=') mark = b[j++];
  std::string params;
  while (j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';' || b[j] == ':'))
    params += b[j++];
  std::string between;
  while (j < b.size() && b[j] >= 0x20 && b[j] <= 0x2F) between += b[j++];
  if (j >= b.size()) return CUT;
  const char final = b[j];
  if (!between.empty() || final < 0x40 || final > 0x7E) {
    error("CSI " + params + between + "byte " + std::to_string(static_cast<unsigned char>(final)));
  } else {
    control_sequence(final, params, mark);
  }
  return j + 1;
}

// ---- Control sequences ----

// Acts on a complete control sequence.
void TerminalModel::control_sequence(char final, const std::string& params, char mark) {
  const std::vector<std::string> p = split(params, ';');
  wrap_ = wrap_ && final == 'm';
  if (mark == '?') return private_mode(final, p, params);
  if (mark != 0) return error(std::string("CSI ") + mark + params + final);
  if (move(final, p) || erase_sequence(final, p)) return;
  if (final == 'm') return sgr(p);
  if ((final == 'h' || final == 'l') && params == "34") return;  // screen's cursor visibility
  error("CSI " + params + final);
}

// Sets or resets the private modes the program uses.
void TerminalModel::private_mode(char final, const std::vector<std::string>& p,
                                 const std::string& params) {
  if (final == 'c') return;  // the console's cursor shape
  if (final != 'h' && final != 'l') return error("CSI ? " + params + final);
  const bool on = final == 'h';
  for (std::size_t k = 0; k < p.size(); ++k) {
    const int mode = num(p, k, 0);
    if (mode == 25)
      visible_ = on;
    else if (mode == 2004)
      paste_ = on;
    else if (mode == 1)
      cursor_keys_ = on;
    else if (mode != 12)  // the cursor's blinking
      error("CSI ? " + params + final);
  }
}

// Acts on a cursor move; false when final is none. A move off the screen is an error, and
// the cursor stops at the edge as on a real terminal.
bool TerminalModel::move(char final, const std::vector<std::string>& p) {
  switch (final) {
    case 'H':
    case 'f':
      row_ = count(p, 0) - 1, col_ = count(p, 1) - 1;
      break;
    case 'A':
      row_ -= count(p, 0);
      break;
    case 'B':
      row_ += count(p, 0);
      break;
    case 'C':
      col_ += count(p, 0);
      break;
    case 'D':
      col_ -= count(p, 0);
      break;
    case 'G':
    case '`':
      col_ = count(p, 0) - 1;
      break;
    case 'd':
      row_ = count(p, 0) - 1;
      break;
    default:
      return false;
  }
  if (row_ < 0 || row_ >= rows_ || col_ < 0 || col_ >= columns_) {
    error("cursor off the screen");
    row_ = std::clamp(row_, 0, rows_ - 1);
    col_ = std::clamp(col_, 0, columns_ - 1);
  }
  return true;
}

// Acts on an erase (in display, in line, characters); false when final is none.
bool TerminalModel::erase_sequence(char final, const std::vector<std::string>& p) {
  const int how = num(p, 0, 0);
  if (final == 'X') {
    erase(col_, col_ + count(p, 0), row_);
  } else if (final == 'K' && how <= 2) {
    erase(how == 0 ? col_ : 0, how == 1 ? col_ + 1 : columns_, row_);
  } else if (final == 'J' && how <= 3) {
    if (how == 0) erase(col_, columns_, row_);
    if (how == 1) erase(0, col_ + 1, row_);
    for (int r = 0; r < rows_; ++r) {
      if (how >= 2 || (how == 0 && r > row_) || (how == 1 && r < row_)) erase(0, columns_, r);
    }
    if (how >= 2) ++clears_;
  } else if (final == 'K' || final == 'J') {
    error("CSI " + std::to_string(how) + final);
  } else {
    return false;
  }
  return true;
}

// Acts on a rendition sequence's parameters.
void TerminalModel::sgr(const std::vector<std::string>& p) {
  for (std::size_t k = 0; k < p.size(); ++k) {
    const int v = num(split(p[k], ':'), 0, 0);
    if (v == 38 || v == 48) {
      if (!colour(p, k)) error("SGR colour " + p[k]);
    } else if (v == 0) {
      pen_ = Rendition{};
    } else if (v == 1 || v == 22) {
      pen_.bold = v == 1;
    } else if (v == 3 || v == 23) {
      pen_.italic = v == 3;
    } else if (v == 4 || v == 24) {
      pen_.underline = v == 4;
    } else if (v == 5 || v == 25) {
      pen_.blink = v == 5;
    } else if (v == 7 || v == 27) {
      pen_.reverse = v == 7;
    } else if (v == 10) {
      // the primary font
    } else if ((v >= 30 && v <= 37) || v == 39) {
      pen_.fg = v == 39 ? -1 : v - 30;
    } else if ((v >= 40 && v <= 47) || v == 49) {
      pen_.bg = v == 49 ? -1 : v - 40;
    } else if (v >= 90 && v <= 97) {
      pen_.fg = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      pen_.bg = v - 100 + 8;
    } else {
      error("SGR " + p[k]);
    }
  }
}

// Sets a palette or RGB colour from 38/48 at k, in the colon form (38:5:n, 38:2::r:g:b) or
// the semicolon form (38;5;n, 38;2;r;g;b), k moved past it; false when malformed.
bool TerminalModel::colour(const std::vector<std::string>& p, std::size_t& k) {
  std::vector<std::string> sub = split(p[k], ':');
  int& target = num(sub, 0, 0) == 38 ? pen_.fg : pen_.bg;
  if (sub.size() == 1) {  // the semicolon form: the pieces are the next parameters
    const std::size_t n = num(p, k + 1, 0) == 5 ? 3 : num(p, k + 1, 0) == 2 ? 5 : 0;
    if (n == 0 || k + n > p.size()) return false;
    sub.assign(p.begin() + static_cast<long>(k), p.begin() + static_cast<long>(k + n));
    if (n == 5) sub.insert(sub.begin() + 2, "");  // no colour space in this form
    k += n - 1;
  }
  std::vector<int> v;
  for (std::size_t i = 2; i < sub.size(); ++i) v.push_back(num(sub, i, 0));
  if (std::any_of(v.begin(), v.end(), [](int x) { return x > 255; })) return false;
  if (num(sub, 1, 0) == 5 && sub.size() == 3) {
    target = v[0];
  } else if (num(sub, 1, 0) == 2 && sub.size() == 6) {
    target = (v[1] << 16 | v[2] << 8 | v[3]) | 0x1000000;
  } else {
    return false;
  }
  return true;
}

// ---- The screen ----

// Blanks cells from..to-1 of a row, in the pen's background where the terminal has bce.
void TerminalModel::erase(int from, int to, int row) {
  Rendition blank;
  if (rules_.bce) blank.bg = pen_.bg;
  for (int c = std::max(from, 0); c < to && c < columns_; ++c)
    at_mut(c, row) = ModelCell{" ", blank};
}

// One row down, scrolling on the last row.
void TerminalModel::down() {
  if (row_ == rows_ - 1) {
    scrolled_ = true;
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(static_cast<std::size_t>(columns_ * rows_));
  } else {
    ++row_;
  }
  wrap_ = false;
}

// Puts a glyph at the cursor and moves on, wrapping as am and xenl say.
void TerminalModel::print(const std::string& glyph) {
  if (wrap_) {
    col_ = 0;
    down();
  }
  at_mut(col_, row_) = ModelCell{glyph, pen_};
  if (col_ < columns_ - 1) {
    ++col_;
  } else if (rules_.am && rules_.xenl) {
    wrap_ = true;
  } else if (rules_.am) {
    col_ = 0;
    down();
  }
}

// A writable cell; a write off the screen is an error.
ModelCell& TerminalModel::at_mut(int col, int row) {
  static ModelCell nowhere;
  if (col < 0 || row < 0 || col >= columns_ || row >= rows_)
    return error("write off the screen"), nowhere;
  return cells_[row * columns_ + col];
}

void TerminalModel::resize(int columns, int rows) {
  std::vector<ModelCell> cells(static_cast<std::size_t>(columns * rows));
  for (int r = 0; r < std::min(rows, rows_); ++r) {
    for (int c = 0; c < std::min(columns, columns_); ++c) cells[r * columns + c] = at(c, r);
  }
  cells_ = std::move(cells);
  columns_ = columns;
  rows_ = rows;
  col_ = std::min(col_, columns_ - 1);
  row_ = std::min(row_, rows_ - 1);
  wrap_ = false;
}

std::string TerminalModel::row_text(int row) const {
  std::string text;
  for (int col = 0; col < columns_; ++col) text += at(col, row).glyph;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int TerminalModel::find_row(std::string_view text) const {
  for (int row = 0; row < rows_; ++row) {
    if (row_text(row).find(text) != std::string::npos) return row;
  }
  return -1;
}

// ---- Errors ----

// Records what the model did not understand.
void TerminalModel::error(const std::string& what) {
  if (errors_.size() < 400) errors_ += what + "; ";
}

std::string TerminalModel::errors() const {
  return pending_.empty() ? errors_ : errors_ + "unfinished sequence; ";
}
