// The terminal host: the emulated PC shown on the controlling terminal through ncursesw.
//
// The host owns the curses session, the shadow of what the terminal shows, and a queue of keys
// read from the terminal that the keyboard ring had no room for yet. The program's drawing goes
// into emulated video memory only; the host presents it when the program waits (the idle call,
// a blocking key read, the end), so all drawing between two keys becomes one update. While it
// waits it blocks in ppoll with SIGTERM, SIGHUP, SIGINT and SIGWINCH let through only there,
// so a signal is seen at once and never races the wait; a terminating signal restores the
// terminal and ends the program with 128 + its number, writing nothing.
//
// Where the terminal has cursor addressing (and colour setting, when colours are in use), the
// host writes the changed cells itself through terminfo, keeping a pen: its own record of the
// terminal's rendition, cursor position and cursor visibility, so that a present sends only
// the moves and rendition changes the cells need and leaves the rendition as it is at the end.
// Curses then only starts the terminal, reads the keys (from a 1x1 window that is never
// touched, so reading never redraws), shows the size notice and ends the session. Otherwise
// the cells go through curses' own update.
#pragma once

#include <deque>

#include "pc/pc.h"
#include "term/term_draw.h"

class TermHost : public PcHost {
 public:
  TermHost() = default;
  ~TermHost() override;
  TermHost(const TermHost&) = delete;
  TermHost& operator=(const TermHost&) = delete;

  // Starts curses on the terminal of standard input and output, with colours when want_colour
  // and the terminal has them; on failure returns false with a message for standard error in
  // *error and leaves the terminal as it was.
  bool open(bool want_colour, const char** error);
  // True when colours are in use.
  bool has_colours() const { return colours_; }
  // Chooses the monochrome rules (mode 7) or colours for drawing.
  void set_mono(bool mono) { mono_ = mono; }

  // ---- PcHost ----
  void idle(PcWait wait) override;
  void bell() override;
  [[noreturn]] void exit_program(int code) override;

 private:
  void present();
  void draw_cell(int col, int row, uint16_t cell);
  static void draw_cell_sink(void* context, int col, int row, uint16_t cell);
  short colour_pair(int fg, int bg);
  bool screen_fits(const PcScreen& screen) const;
  void show_size_notice(const PcScreen& screen);
  void read_input();
  void queue_key(uint16_t key_word);
  void feed_ring();
  void end_on_signal();
  void leave_alternate_screen();
  void stop_and_resume();
  void present_direct(const PcScreen& screen);
  void send_cell(int col, int row, uint16_t cell);
  bool erase_blanks(int col, int row, const TermStyle& look);
  void move_pen(int col, int row);
  void set_look(const TermStyle& look);
  void put(const char* text);
  void put_bytes(const char* text, int length);
  void flush_out();
  void release_pen();

  // What the terminal shows now of our own output: rendition, cursor position, visibility.
  struct Pen {
    bool look_known = false;  // false: the rendition is unknown
    TermStyle look;           // the rendition in force (colour false: the terminal's own)
    int col = -1;             // the cursor's 0-based position; -1 when unknown
    int row = -1;
    int visible = -1;  // cursor visibility: 1 shown, 0 hidden, -1 unknown
  };

  bool open_ = false;
  bool colours_ = false;     // the terminal has colours
  bool colours16_ = false;   // ... and at least 16 of them
  bool mono_ = false;        // draw by the monochrome rules
  bool redraw_ = true;       // clear the terminal and send every cell at the next present
  bool too_small_ = false;   // the size notice is showing
  short pairs_[16][8] = {};  // colour pair of each ANSI foreground and background; 0 none yet
  short next_pair_ = 1;
  bool direct_ = false;    // the host writes the cells itself
  bool ansi_sgr_ = false;  // rendition changes may be joined into one ANSI sequence
  void* input_ = nullptr;  // the curses window keys are read from (WINDOW*)
  Pen pen_;
  const PcScreen* screen_ = nullptr;  // the screen being presented
  int erased_row_ = -1;               // cells of this row before erased_end_ are erased
  int erased_end_ = -1;
  char out_[16384] = {};  // output of the present being built
  int out_length_ = 0;
  TermShadow shadow_;
  std::deque<uint16_t> queue_;  // keys waiting for room in the ring
};
