// A small model of an ANSI (xterm-like) terminal screen, for tests that read what the program
// wrote to a pseudo-terminal: the cells with their glyph and rendition, the cursor, the modes
// the program switched, and how many bells rang.
//
// It knows what the terminal host sends to xterm-256color: text in UTF-8, CR LF BS BEL, cursor
// moves (CUP, CUU, CUD, CUF, CUB, CHA/HPA, VPA), erases (ED, EL, ECH), SGR (bold, blink,
// reverse, 8/16/256 colours and 24-bit colours, defaults), the private modes ?25 (cursor),
// ?2004 (bracketed paste) and ?1 (application cursor keys), keypad modes ESC = and ESC >.
// Anything else is counted in unknown, so a test can see that nothing strange was sent.
// Colours are kept as text ("" for the terminal's default, "1" or "2;10;20;30" for others).
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VtCell {
  std::string glyph = " ";  // UTF-8
  std::string fg;           // "" default
  std::string bg;           // "" default
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

class VtScreen {
 public:
  VtScreen(int columns, int rows);

  // Applies bytes the program wrote.
  void feed(std::string_view bytes);
  // Changes the size as a terminal does (cells kept where they fit).
  void resize(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  const VtCell& cell(int col, int row) const { return cells_[row][col]; }
  // A row's text, trailing blanks cut.
  std::string row_text(int row) const;
  // The row number (0-based) of the first row containing text, or -1.
  int find_row(std::string_view text) const;

  int cursor_col = 0;
  int cursor_row = 0;
  bool cursor_visible = true;
  bool bracketed_paste = false;
  bool app_cursor_keys = false;
  bool app_keypad = false;
  int bells = 0;
  int clears = 0;   // whole-screen erases
  int unknown = 0;  // sequences and controls the model does not know
  VtCell pen;       // the rendition new text takes

 private:
  void put_glyph(const std::string& glyph);
  void control(unsigned char byte);
  void csi(char private_mark, const std::vector<int>& params, char final);
  void sgr(const std::vector<int>& params);
  void erase(int col, int row, int count);

  int columns_;
  int rows_;
  bool wrap_pending_ = false;
  std::vector<std::vector<VtCell>> cells_;
  // Parser state.
  enum class State { Text, Escape, Csi, Osc, Utf8 } state_ = State::Text;
  std::string sequence_;
  std::string utf8_;
  int utf8_left_ = 0;
};
