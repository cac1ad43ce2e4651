// A small ANSI terminal screen model for tests. See vt_screen.h.
#include "support/vt_screen.h"

#include <algorithm>
#include <cstdlib>

// Turns the bytes a program writes into a grid of cells. feed() is a state machine whose state
// lives in members, so a sequence or a UTF-8 glyph split between two calls is picked up where it
// stopped. Finished glyphs go to put_glyph(), control bytes to control() and CSI sequences to
// csi(), which hands colours and attributes on to sgr(). These share the cursor, the pen and
// wrap_pending_. cells_ is indexed row first and keeps rows_ rows of columns_ cells, which the
// unchecked indexing relies on.
VtScreen::VtScreen(int columns, int rows) : columns_(columns), rows_(rows) {
  cells_.assign(static_cast<std::size_t>(rows), std::vector<VtCell>(columns));
}

// Cuts or adds rows at the bottom and columns at the right, without reflow: going from 80 to 40
// columns drops columns 40 to 79. Both sizes must be at least 1, or the cursor ends up at -1.
void VtScreen::resize(int columns, int rows) {
  cells_.resize(static_cast<std::size_t>(rows), std::vector<VtCell>(columns));
  // Rows just added have the new width already; this is for the ones that were kept.
  for (auto& row : cells_) row.resize(static_cast<std::size_t>(columns));
  columns_ = columns;
  rows_ = rows;
  if (cursor_col >= columns_) cursor_col = columns_ - 1;
  if (cursor_row >= rows_) cursor_row = rows_ - 1;
  wrap_pending_ = false;
}

std::string VtScreen::row_text(int row) const {
  std::string text;
  // A glyph may be several bytes long, so an offset into the text is a column only while the row
  // is ASCII.
  for (const VtCell& c : cells_[row]) text += c.glyph;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Rows are searched one by one, so text that wraps onto the next row is not found. An empty text
// matches row 0.
int VtScreen::find_row(std::string_view text) const {
  for (int row = 0; row < rows_; ++row) {
    if (row_text(row).find(text) != std::string::npos) return row;
  }
  return -1;
}

void VtScreen::feed(std::string_view bytes) {
  for (const char ch : bytes) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for controls in the
    // tests below.
    const auto byte = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::Text:
        if (byte == 0x1B) {
          state_ = State::Escape;
          // Cleared here for both later uses: the "(" mark of a character set choice and the
          // parameters of a CSI sequence.
          sequence_.clear();
        } else if (byte < 0x20 || byte == 0x7F) {
          control(byte);
        } else if (byte < 0x80) {
          put_glyph(std::string(1, ch));
        } else {
          // The lead byte tells how many bytes follow: 0xE2 gives 2, so E2 95 9D becomes one glyph
          // in one cell.
          const int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
          if (more < 0) {
            ++unknown;  // a lone continuation byte, or a C1 control
          } else {
            utf8_.assign(1, ch);
            utf8_left_ = more;
            state_ = State::Utf8;
          }
        }
        break;
      case State::Utf8:
        utf8_ += ch;
        if (--utf8_left_ == 0) {
          put_glyph(utf8_);
          state_ = State::Text;
        }
        break;
      case State::Escape:
        if (byte == '[') {
          state_ = State::Csi;
        } else if (byte == ']') {
          state_ = State::Osc;
          // Counted at the start, so a whole OSC string adds one, however long it is.
          ++unknown;
        } else if (byte == '(' || byte == ')') {
          // The state stays Escape, so the next byte reaches the else branch, where this mark
          // makes it be swallowed.
          sequence_ = "(";  // a character set choice follows: one more byte
        } else {
          state_ = State::Text;
          if (sequence_ == "(") break;  // ESC ( B: the US set, as it is anyway
          if (byte == '=') {
            app_keypad = true;
          } else if (byte == '>') {
            app_keypad = false;
          } else {
            ++unknown;
          }
        }
        break;
      case State::Osc:
        if (byte == 0x07 || byte == '\\') state_ = State::Text;
        break;
      case State::Csi:
        // A byte in this range ends the sequence; what comes before it is collected as parameters.
        if (byte >= 0x40 && byte <= 0x7E) {
          char mark = 0;
          std::string body = sequence_;
          if (!body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '=')) {
            mark = body[0];
            body.erase(0, 1);
          }
          std::vector<int> params;
          std::size_t start = 0;
          // An empty field becomes -1, also after a last separator: "1;;5" gives 1, -1, 5 and "1;"
          // gives 1, -1. An empty body gives no parameters at all.
          while (start <= body.size() && !body.empty()) {
            const std::size_t end = body.find_first_of(";:", start);
            const std::string part = body.substr(start, end - start);
            params.push_back(part.empty() ? -1 : std::atoi(part.c_str()));
            if (end == std::string::npos) break;
            start = end + 1;
          }
          state_ = State::Text;
          csi(mark, params, static_cast<char>(byte));
        } else {
          sequence_ += ch;
        }
        break;
    }
  }
}

// Writes a glyph at the cursor in the pen's rendition, wrapping as xterm does (at the next
// glyph after the last column).
void VtScreen::put_glyph(const std::string& glyph) {
  // The wrap waits for a glyph, so filling the bottom row to its last column does not scroll the
  // screen yet.
  if (wrap_pending_) {
    wrap_pending_ = false;
    cursor_col = 0;
    if (cursor_row + 1 < rows_) {
      ++cursor_row;
    } else {
      // Scrolls by dropping the top row; the cursor stays on the last row, and the new row has
      // default colours, not the pen's.
      cells_.erase(cells_.begin());
      cells_.push_back(std::vector<VtCell>(columns_));
    }
  }
  VtCell c = pen;
  c.glyph = glyph;
  cells_[cursor_row][cursor_col] = c;
  if (cursor_col + 1 < columns_) {
    ++cursor_col;
  } else {
    wrap_pending_ = true;
  }
}

void VtScreen::control(unsigned char byte) {
  // Any control cancels the waiting wrap, so CR LF after a full row moves down one row, not two.
  wrap_pending_ = false;
  switch (byte) {
    case '\r':
      cursor_col = 0;
      break;
    case '\n':
      // LF keeps the column; only CR goes back to column 0.
      if (cursor_row + 1 < rows_) {
        ++cursor_row;
      } else {
        cells_.erase(cells_.begin());
        cells_.push_back(std::vector<VtCell>(columns_));
      }
      break;
    case '\b':
      if (cursor_col > 0) --cursor_col;
      break;
    case 0x07:
      ++bells;
      break;
    default:
      ++unknown;
  }
}

// Blanks count cells from a position on its row, in the pen's background.
void VtScreen::erase(int col, int row, int count) {
  // Stops at the right edge, so callers can pass columns_ as the count to mean the rest of the
  // row.
  for (int c = col; c < columns_ && c < col + count; ++c) {
    VtCell blank;
    blank.bg = pen.bg;
    cells_[row][c] = blank;
  }
}

void VtScreen::csi(char mark, const std::vector<int>& params, char final) {
  // A missing, empty or zero parameter gives the fallback, so CSI A and CSI 0 A both move up one
  // row.
  auto param = [&](std::size_t i, int fallback) {
    return i < params.size() && params[i] > 0 ? params[i] : fallback;
  };
  if (mark == '?') {
    for (int p : params) {
      const bool on = final == 'h';
      if (p == 25)
        cursor_visible = on;
      else if (p == 2004)
        bracketed_paste = on;
      else if (p == 1)
        app_cursor_keys = on;
      else
        ++unknown;
    }
    return;
  }
  if (mark != 0) {
    ++unknown;
    return;
  }
  // A colour change between the last column and the next glyph must not lose the wrap, so SGR
  // leaves it waiting.
  if (final != 'm') wrap_pending_ = false;
  switch (final) {
    case 'H':
    case 'f':
      // Positions are 1-based on the wire and clipped to the screen: with 24 rows, CSI 99;5H gives
      // row 23, column 4.
      cursor_row = std::min(param(0, 1), rows_) - 1;
      cursor_col = std::min(param(1, 1), columns_) - 1;
      break;
    case 'A':
      cursor_row = std::max(0, cursor_row - param(0, 1));
      break;
    case 'B':
      cursor_row = std::min(rows_ - 1, cursor_row + param(0, 1));
      break;
    case 'C':
      cursor_col = std::min(columns_ - 1, cursor_col + param(0, 1));
      break;
    case 'D':
      cursor_col = std::max(0, cursor_col - param(0, 1));
      break;
    case 'G':
    case '`':
      cursor_col = std::min(param(0, 1), columns_) - 1;
      break;
    case 'd':
      cursor_row = std::min(param(0, 1), rows_) - 1;
      break;
    case 'J':
      if (param(0, 0) == 2 || param(0, 0) == 3) {
        // The cursor stays where it is; only the cells change.
        for (int r = 0; r < rows_; ++r) erase(0, r, columns_);
        ++clears;
      } else if (param(0, 0) == 0) {
        erase(cursor_col, cursor_row, columns_);
        for (int r = cursor_row + 1; r < rows_; ++r) erase(0, r, columns_);
      } else {
        ++unknown;
      }
      break;
    case 'K':
      if (param(0, 0) == 0)
        erase(cursor_col, cursor_row, columns_);
      else
        ++unknown;
      break;
    case 'X':
      erase(cursor_col, cursor_row, param(0, 1));
      break;
    case 'm':
      sgr(params);
      break;
    default:
      ++unknown;
  }
}

void VtScreen::sgr(const std::vector<int>& params) {
  if (params.empty()) {
    pen = VtCell{};
    return;
  }
  // Parameters apply from left to right, so 0;1 resets the pen and then sets bold.
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i] < 0 ? 0 : params[i];
    if (p == 0)
      pen = VtCell{};
    else if (p == 1)
      pen.bold = true;
    else if (p == 5)
      pen.blink = true;
    else if (p == 7)
      pen.reverse = true;
    else if (p == 22)
      pen.bold = false;
    else if (p == 25)
      pen.blink = false;
    else if (p == 27)
      pen.reverse = false;
    else if (p >= 30 && p <= 37)
      pen.fg = std::to_string(p - 30);
    else if (p == 39)
      pen.fg.clear();
    else if (p >= 40 && p <= 47)
      pen.bg = std::to_string(p - 40);
    else if (p == 49)
      pen.bg.clear();
    else if (p >= 90 && p <= 97)
      pen.fg = std::to_string(p - 90 + 8);
    else if (p >= 100 && p <= 107)
      pen.bg = std::to_string(p - 100 + 8);
    else if ((p == 38 || p == 48) && i + 1 < params.size()) {
      std::string& target = p == 38 ? pen.fg : pen.bg;
      if (params[i + 1] == 5 && i + 2 < params.size()) {
        target = std::to_string(params[i + 2]);
        // Skips the colour's own parameters, so that the 5 and 1 of 38;5;1 are not taken for blink
        // and bold.
        i += 2;
      } else if (params[i + 1] == 2 && i + 4 < params.size()) {
        target = "2;" + std::to_string(params[i + 2]) + ";" + std::to_string(params[i + 3]) + ";" +
                 std::to_string(params[i + 4]);
        i += 4;
      } else {
        ++unknown;
      }
    } else {
      ++unknown;
    }
  }
}
