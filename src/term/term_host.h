// The terminal host: the emulated PC shown on the controlling terminal through ncursesw.
//
// The host owns the curses session, the shadow of what the terminal shows, and a queue of keys
// read from the terminal that the keyboard ring had no room for yet. The program's drawing goes
// into emulated video memory only; the host presents it when the program waits (the idle call,
// a blocking key read, the end), so all drawing between two keys becomes one update. While it
// waits it blocks in ppoll with SIGTERM, SIGHUP, SIGINT and SIGWINCH let through only there,
// so a signal is seen at once and never races the wait; a terminating signal restores the
// terminal and ends the program with 128 + its number, writing nothing.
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

  bool open_ = false;
  bool colours_ = false;     // the terminal has colours
  bool colours16_ = false;   // ... and at least 16 of them
  bool mono_ = false;        // draw by the monochrome rules
  bool redraw_ = true;       // clear the terminal and send every cell at the next present
  bool too_small_ = false;   // the size notice is showing
  short pairs_[16][8] = {};  // colour pair of each ANSI foreground and background; 0 none yet
  short next_pair_ = 1;
  TermShadow shadow_;
  std::deque<uint16_t> queue_;  // keys waiting for room in the ring
};
