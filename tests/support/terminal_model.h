// A small model of an ANSI (VT100/xterm-like) terminal for tests: fed the bytes the program or
// its writer sends, it keeps the screen they leave: cells with glyph and rendition, the cursor,
// the pen, the modes switched (cursor, bracketed paste, cursor keys, keypad, and how often the
// application keypad was switched on), bells and whole clears. The wrap, erase and colour
// rules are a terminfo entry's am, xenl and bce, given at construction (an xterm's by
// default).
//
// Every byte it does not know, every control byte that is not one of the writer's own moves,
// and every move or write off the screen is recorded as an error, so a test can insist on none.
// Bytes may arrive in any pieces: a sequence or character cut at the end of one feed waits for
// the next, and one still open counts as an error until it is finished.
//
// Colours are kept as the terminal got them: -1 its own, 0-255 palette numbers, RGB values
// with bit 24 set. Rows and columns are 0-based.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The terminfo flags that change what the model does with the bytes it is sent.
struct TerminalRules {
  bool am = true;    // writing in the last column wraps
  bool xenl = true;  // ... only at the next glyph (the cursor waits in the last column)
  bool bce = true;   // erased cells take the pen's background
  bool utf8 = true;  // text is UTF-8 (else one byte a glyph, Latin-1)
};

// How a model cell is drawn.
struct Rendition {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, underline = false, reverse = false, italic = false;
  bool operator==(const Rendition&) const = default;
};

// One cell of the model's screen.
struct ModelCell {
  std::string glyph = " ";  // UTF-8
  Rendition look;
};

// The terminal: a screen of cells, a cursor, a pen and the modes the program sets.
class TerminalModel {
 public:
  TerminalModel(int columns, int rows, TerminalRules rules = {});

  // Takes bytes the program wrote; what is not understood goes into errors().
  void feed(std::string_view bytes);
  // Changes the size as a terminal does: cells kept where they fit, the cursor kept inside.
  void resize(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  const ModelCell& at(int col, int row) const { return cells_[row * columns_ + col]; }
  // A row's glyphs, trailing blanks cut.
  std::string row_text(int row) const;
  // The first row whose text holds text, or -1.
  int find_row(std::string_view text) const;

  int col() const { return col_; }
  int row() const { return row_; }
  bool cursor_visible() const { return visible_; }
  bool bracketed_paste() const { return paste_; }
  bool app_cursor_keys() const { return cursor_keys_; }
  bool app_keypad() const { return keypad_; }
  // How often the application keypad (ESC =) was switched on.
  int app_keypad_sets() const { return keypad_sets_; }
  const Rendition& pen() const { return pen_; }
  int bells() const { return bells_; }
  int clears() const { return clears_; }       // whole-screen erases
  bool scrolled() const { return scrolled_; }  // a line feed on the last row scrolled
  // What the model did not understand, "" when nothing; a sequence still open counts.
  std::string errors() const;

 private:
  std::size_t step(std::size_t i);
  std::size_t text(std::size_t i);
  std::size_t escape(std::size_t i);
  std::size_t csi(std::size_t i);
  void control_sequence(char final, const std::string& params, char mark);
  void private_mode(char final, const std::vector<std::string>& p, const std::string& params);
  bool move(char final, const std::vector<std::string>& p);
  bool erase_sequence(char final, const std::vector<std::string>& p);
  void sgr(const std::vector<std::string>& p);
  bool colour(const std::vector<std::string>& p, std::size_t& k);
  void erase(int from, int to, int row);
  void down();
  void print(const std::string& glyph);
  ModelCell& at_mut(int col, int row);
  void error(const std::string& what);

  int columns_, rows_;
  TerminalRules rules_;
  std::vector<ModelCell> cells_;
  std::string pending_;  // bytes fed but not yet taken: a cut sequence or character
  int col_ = 0, row_ = 0;
  bool wrap_ = false;  // a glyph was written in the last column; the next one wraps
  bool visible_ = true;
  bool paste_ = false, cursor_keys_ = false, keypad_ = false;
  bool scrolled_ = false;
  int bells_ = 0, clears_ = 0, keypad_sets_ = 0;
  Rendition pen_;
  std::string errors_;
};
