// The terminal host: the session on the controlling terminal, and the glue between it and the
// emulated PC. It owns the terminal alone; no curses screen library sits beside it.
//
// Session: the terminal's own modes (termios) are saved at start and put back on every way
// out; while the program runs the terminal is in raw mode. The size comes from the terminal
// (TIOCGWINSZ), again on each SIGWINCH; a signal that brings no change of size sends nothing.
// Output goes through the writer (term_output) into one buffer per present, written to a
// description of the terminal of our own that does not block: a terminal that stops reading
// makes the host wait in ppoll, where signals are let through.
//
// Presenting: only when the program waits (the idle call, a blocking key read, the end). A
// terminal of at least 80x25 shows the whole screen; 80x24 shows a 24-row view that keeps the
// cursor and the lowest row with content in sight; anything smaller shows a notice in
// Norwegian naming the size needed and the key that leaves (Esc, saving nothing). At most one
// bell sounds per present, however many the program rang.
//
// Input: bytes read from standard input, stamped with the monotonic clock, go through the key
// decoder (term_keys); its key words wait in a queue and move into the keyboard ring while the
// ring has room, so a paste arrives whole. The wait blocks in ppoll until input, a signal or
// the decoder's pause (a lone Esc) comes due, or at most one timer tick while the keyboard
// module asks for it. Input that cannot be read (end of input, EIO, EBADF, a descriptor open
// for writing only) ends the program as a hang-up does.
//
// Signals: the host's own work runs as short critical sections with the signals it handles
// blocked; they are let through only inside ppoll (the input wait and a stalled write). Outside
// those sections, while the program itself runs (the PATH search, drawing, the save, which
// blocks them itself around its write and rename), they take effect at once from the handler:
// every signal whose default ends the process leaves the final screen (the last frame in the
// terminal's own colours, the cursor below the last text), puts the modes back within a
// bounded time even if the terminal is not read, and ends with 128 + its number. A crash
// (a fault raised by the processor) puts back only the modes, the rendition and the cursor,
// then takes its default course. SIGTSTP stops with the terminal restored; SIGCONT after any
// stop, SIGSTOP included, takes raw mode back and redraws everything.
#pragma once

#include "pc/pc.h"

class TermHost : public PcHost {
 public:
  TermHost() = default;
  ~TermHost() override;
  TermHost(const TermHost&) = delete;
  TermHost& operator=(const TermHost&) = delete;

  // Starts the session on the terminal of standard input and output, with colours when
  // want_colour and the terminal has them. Refuses, with a message for standard error in
  // *error and nothing drawn, a terminal type that is unknown or cannot place the cursor.
  bool open(bool want_colour, const char** error);
  // True when colours are in use.
  bool has_colours() const;
  // Chooses the monochrome rules (mode 7) or colours for drawing.
  void set_mono(bool mono);

  // ---- PcHost ----
  void idle(PcWait wait) override;
  void bell() override;
  void present_now() override;
  [[noreturn]] void exit_program(int code) override;
};

// The rows and columns a terminal needs to show a screen of this size: its columns, and its
// rows but one when it has more than 24 (a 24-row view then follows the cursor).
struct TermNeeded {
  int columns = 80;
  int rows = 24;
};
TermNeeded term_host_needed(int screen_columns, int screen_rows);

// The size notice for a terminal of columns x rows that is smaller than needed: its lines,
// each at most columns wide, as code page 865 text (at most rows of them).
int term_host_notice(int columns, int rows, TermNeeded needed, char lines[][96], int max_lines);
