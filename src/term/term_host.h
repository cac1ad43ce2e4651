// The terminal host: the emulated PC's host on the controlling terminal. It owns the terminal
// alone; no curses screen library sits beside it. A thin glue over its modules, which it alone
// calls, in this order: host -> signals (term_signals: handlers, the one way out) and notice
// (term_notice: the size notice) -> session (term_session: modes, size, the output
// descriptor); the writer (term_output) and the key decoder (term_keys) below them all.
//
// Presenting: only when the program waits (the idle call, a blocking key read, the end). A
// terminal of at least 80x25 shows the whole screen; 80x24 shows a 24-row view that keeps the
// cursor and the lowest row with content in sight; anything smaller shows the size notice. At
// most one bell sounds per present, however many the program rang. The end shows the last
// screen, even on a terminal too small for it, cut to the terminal. While the terminal is still
// behind with what was sent (a slow line, term_session_behind_ms), a frame is left out but kept
// for the way out, and the wait presents the latest frame once the terminal has caught up; then
// no timer is left. The program's own present before a long task and the end are never left out.
//
// Input: bytes read from standard input, stamped with the monotonic clock, go through the key
// decoder; its key words wait in a queue and move into the keyboard ring while the ring has
// room, so a paste arrives whole. The wait blocks in ppoll until input, a signal, the
// decoder's pause (a lone Esc) or a frame left out comes due, or at most one timer tick while
// the keyboard module asks for it. Input that cannot be read (end of input, EIO, EBADF, a
// descriptor open for writing only) ends the program as a hang-up does.
//
// While the notice shows, nothing can be seen, so keys are dropped, except Esc and Ctrl-C: the
// way out the notice names. The host does not end the program for them; it asks the program
// to leave (pc_kbd_request_leave), and the program answers as it answers Esc.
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
