// A small ANSI terminal for tests: enough of a VT100/xterm to replay what the writer (or the
// host) sends and see the screen it leaves: glyphs, colours, renditions, cursor, modes. Every
// byte it does not know, and every control byte that is not one of the writer's own moves,
// is recorded as an error, so a test can insist on none. The wrap, erase and colour rules
// follow the loaded terminfo entry's am, xenl and bce.
#pragma once

#include <string>
#include <vector>

#include "term/term_caps.h"

namespace term_model {

// How a model cell is drawn: colours as the terminal got them (-1 its own; palette numbers;
// RGB values with bit 24 set), and attributes.
struct Rendition {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, underline = false, reverse = false, italic = false;
  bool operator==(const Rendition&) const = default;
};

// One cell of the model's screen.
struct ModelCell {
  std::string glyph = " ";
  Rendition look;
};

// The terminal: a screen of cells, a cursor, a pen and the modes the writer sets.
class Model {
 public:
  Model(int columns, int rows, bool utf8)
      : columns_(columns), rows_(rows), utf8_(utf8), cells_(columns * rows) {
    bce_ = term_caps_flag(TermCap::Bce);
    am_ = term_caps_flag(TermCap::Am);
    xenl_ = term_caps_flag(TermCap::Xenl);
  }

  // Replays bytes; unknown or control bytes are recorded in errors().
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
  }

  const ModelCell& at(int col, int row) const { return cells_[row * columns_ + col]; }
  int col() const { return col_; }
  int row() const { return row_; }
  bool cursor_visible() const { return visible_; }
  int bells() const { return bells_; }
  bool paste() const { return paste_; }
  bool keypad() const { return keypad_; }
  const Rendition& pen() const { return pen_; }
  const std::string& errors() const { return errors_; }
  bool scrolled() const { return scrolled_; }  // a line feed on the last row scrolled

 private:
  // Takes one byte (or one escape sequence or one character) at i; returns where the next is.
  std::size_t step(const std::string& b, std::size_t i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == 0x1B) return escape(b, i);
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
      // shift in: the normal character set
    } else if (c < 0x20 || c == 0x7F || (!utf8_ && c >= 0x80 && c < 0xA0)) {
      error("control byte " + std::to_string(c));
    } else {
      std::size_t n = 1;
      if (utf8_ && c >= 0x80) n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      const std::string glyph = b.substr(i, n);
      if (utf8_ && c == 0xC2 && glyph.size() == 2 && static_cast<unsigned char>(glyph[1]) < 0xA0)
        error("C1 code point");
      print(glyph);
      return i + n;
    }
    return i + 1;
  }

  // Takes an escape sequence at i; returns where the next byte is.
  std::size_t escape(const std::string& b, std::size_t i) {
    if (i + 1 >= b.size()) return error("lone ESC"), b.size();
    const char k = b[i + 1];
    if (k == '(' && i + 2 < b.size()) return i + 3;  // character set designation
    if (k == '=') return keypad_ = true, i + 2;
    if (k == '>') return keypad_ = false, i + 2;
    if (k == 'M') {
      if (row_ > 0) --row_;
      wrap_ = false;
      return i + 2;
    }
    if (k != '[') return error(std::string("ESC ") + k), i + 2;
    std::size_t j = i + 2;
    const bool priv = j < b.size() && b[j] == '?';
    if (priv) ++j;
    std::string params;
    while (j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';' || b[j] == ':'))
      params += b[j++];
    if (j >= b.size()) return error("open CSI"), b.size();
    csi(b[j], params, priv);
    return j + 1;
  }

  // The pieces of a parameter text between separators.
  static std::vector<std::string> split(const std::string& s, char by) {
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

  // The k-th parameter as a number, or the fallback when absent or empty.
  static int num(const std::vector<std::string>& p, std::size_t k, int fallback) {
    return k < p.size() && !p[k].empty() ? std::stoi(p[k]) : fallback;
  }

  // Acts on a complete control sequence.
  void csi(char final, const std::string& params, bool priv) {
    const std::vector<std::string> p = split(params, ';');
    wrap_ = wrap_ && final == 'm';
    if (priv) {
      const int mode = num(p, 0, 0);
      if (final == 'h' || final == 'l') {
        const bool on = final == 'h';
        if (mode == 25) visible_ = on;
        if (mode == 2004) paste_ = on;
        if (mode == 1) keypad_ = on;
        if (mode == 25 || mode == 2004 || mode == 1 || mode == 12) return;
      }
      if (final == 'c') return;  // the console's cursor shape
      return error("CSI ? " + params + final);
    }
    switch (final) {
      case 'H':
        row_ = num(p, 0, 1) - 1, col_ = num(p, 1, 1) - 1;
        break;
      case 'A':
        row_ -= num(p, 0, 1);
        break;
      case 'B':
        row_ += num(p, 0, 1);
        break;
      case 'C':
        col_ += num(p, 0, 1);
        break;
      case 'D':
        col_ -= num(p, 0, 1);
        break;
      case 'G':
        col_ = num(p, 0, 1) - 1;
        break;
      case 'd':
        row_ = num(p, 0, 1) - 1;
        break;
      case 'X':
        erase(col_, col_ + num(p, 0, 1), row_);
        break;
      case 'K':
        erase(col_, columns_, row_);
        break;
      case 'J':
        if (num(p, 0, 0) == 0) erase(col_, columns_, row_);
        for (int r = num(p, 0, 0) == 0 ? row_ + 1 : 0; r < rows_; ++r) erase(0, columns_, r);
        break;
      case 'm':
        sgr(p);
        break;
      case 'h':
      case 'l':
        if (params == "34") return;  // screen's cursor visibility
        [[fallthrough]];
      default:
        error(std::string("CSI ") + params + final);
    }
    if (row_ < 0 || row_ >= rows_ || col_ < 0 || col_ >= columns_) error("cursor off the screen");
  }

  // Acts on a rendition sequence's parameters.
  void sgr(const std::vector<std::string>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const std::vector<std::string> sub = split(p[k], ':');
      const int v = num(sub, 0, 0);
      if (sub.size() > 1 && (v == 38 || v == 48)) {  // 38:2::r:g:b
        const int rgb = (num(sub, 3, 0) << 16) | (num(sub, 4, 0) << 8) | num(sub, 5, 0);
        (v == 38 ? pen_.fg : pen_.bg) = rgb | 0x1000000;
        continue;
      }
      if ((v == 38 || v == 48) && num(p, k + 1, 0) == 5) {
        (v == 38 ? pen_.fg : pen_.bg) = num(p, k + 2, 0);
        k += 2;
        continue;
      }
      if (v == 0)
        pen_ = Rendition{};
      else if (v == 1)
        pen_.bold = true;
      else if (v == 3)
        pen_.italic = true;
      else if (v == 4)
        pen_.underline = true;
      else if (v == 5)
        pen_.blink = true;
      else if (v == 7)
        pen_.reverse = true;
      else if (v == 10)
        continue;
      else if (v >= 30 && v <= 37)
        pen_.fg = v - 30;
      else if (v == 39)
        pen_.fg = -1;
      else if (v >= 40 && v <= 47)
        pen_.bg = v - 40;
      else if (v == 49)
        pen_.bg = -1;
      else if (v >= 90 && v <= 97)
        pen_.fg = v - 90 + 8;
      else
        error("SGR " + p[k]);
    }
  }

  // Blanks cells from..to-1 of a row, in the pen's background where the terminal has bce.
  void erase(int from, int to, int row) {
    Rendition blank;
    if (bce_) blank.bg = pen_.bg;
    for (int c = from; c < to && c < columns_; ++c) at_mut(c, row) = ModelCell{" ", blank};
  }

  // One row down, scrolling on the last row.
  void down() {
    if (row_ == rows_ - 1) {
      scrolled_ = true;
      cells_.erase(cells_.begin(), cells_.begin() + columns_);
      cells_.resize(columns_ * rows_);
    } else {
      ++row_;
    }
    wrap_ = false;
  }

  // Puts a glyph at the cursor and moves on, wrapping as am and xenl say.
  void print(const std::string& glyph) {
    if (wrap_) {
      col_ = 0;
      down();
    }
    at_mut(col_, row_) = ModelCell{glyph, pen_};
    if (col_ < columns_ - 1) {
      ++col_;
    } else if (am_ && xenl_) {
      wrap_ = true;
    } else if (am_) {
      col_ = 0;
      down();
    }
  }

  // A writable cell; a write off the screen is an error.
  ModelCell& at_mut(int col, int row) {
    static ModelCell nowhere;
    if (col < 0 || row < 0 || col >= columns_ || row >= rows_)
      return error("write off the screen"), nowhere;
    return cells_[row * columns_ + col];
  }

  // Records what the model did not understand.
  void error(const std::string& what) {
    if (errors_.size() < 400) errors_ += what + "; ";
  }

  int columns_, rows_;
  bool utf8_;
  std::vector<ModelCell> cells_;
  bool bce_ = false, am_ = false, xenl_ = false;
  int col_ = 0, row_ = 0;
  bool wrap_ = false;
  bool visible_ = true;
  bool paste_ = false, keypad_ = false;
  bool scrolled_ = false;
  int bells_ = 0;
  Rendition pen_;
  std::string errors_;
};

}  // namespace term_model
