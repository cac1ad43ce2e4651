// The signals and the one way out. Below the host, above the session and the writer (the
// order is host -> signals and notice -> session; the final screen comes from term_output).
//
// The host's own work runs as short critical sections with the signals it handles blocked
// (term_signals_enter_host, term_signals_leave_host); they are let through only inside ppoll
// (the input wait and a stalled write). Outside those sections, while the program itself runs
// (the PATH search, drawing, the save, which blocks them itself around its write and rename),
// they take effect at once from the handler: every signal whose default ends the process
// leaves the final screen, puts the modes back within a bounded time even if the terminal is
// not read, and ends with 128 + its number. A crash (a fault raised by the processor) puts
// back only the modes, the rendition and the cursor, then takes its default course. SIGTSTP
// stops with the terminal restored; SIGCONT after any stop, SIGSTOP included, takes raw mode
// back and asks for a redraw. A signal that brings no change of size asks for nothing.
//
// The final screen is the same on every way out (the normal end, a fatal message, a signal, a
// hang-up, a stop): the last frame presented, in the terminal's own colours, the cursor below
// its text; or, with the size notice showing, the notice with the cursor below it. It is
// built by term_output_finish into a fixed buffer from texts prepared ahead, so a handler
// builds it as the normal end does.
#pragma once

#include <signal.h>

#include <cstddef>

#include "term/term_output.h"

// Installs the handlers and puts raw mode on; the session is open and the writer initialised.
void term_signals_start();
// True from term_signals_start until the way out.
bool term_signals_active();
// Prepares the fixed texts of a crash again, after the look rules changed.
void term_signals_prepare();

// The host's critical sections; leaving one acts on a terminating signal that waited.
void term_signals_enter_host();
void term_signals_leave_host();
// The mask of the host's waits in ppoll, which lets the handled signals through.
const sigset_t* term_signals_wait_mask();

// What the handlers left for the host after a wait.
enum class TermRedraw {
  None,     // nothing to draw again
  Resized,  // the terminal's size changed: redraw everything
  Resumed,  // continued after a stop, raw mode back: start the session's modes and redraw
};
// True when a handler left something for term_signals_handle.
bool term_signals_pending();
// Acts on what the handlers saw inside ppoll: ends on a terminating signal, stops on
// SIGTSTP, reads the size again.
TermRedraw term_signals_handle();

// What the way out leaves: something was drawn; the frame just presented (copied); or the
// size notice showing on its first rows.
void term_signals_drawn();
void term_signals_keep_frame(const TermFrame& frame);
void term_signals_keep_notice(int rows);
// Keys typed from now on are the program's own (the save): dropped at the end.
void term_signals_drop_input();

// Writes the bytes of a present; a terminating signal while the terminal does not read ends
// the program from here, and a terminal that is gone ends it as a hang-up.
void term_signals_write(const char* bytes, std::size_t length);
// Ends the program after a signal or a hang-up: the final screen in one bounded write, the
// modes back, exit 128 + signo.
[[noreturn]] void term_signals_end(int signo);
// The normal end, inside the host's section: the final screen, the modes back, exit code.
[[noreturn]] void term_signals_exit(int code);
