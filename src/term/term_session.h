// The session on the controlling terminal: its modes, its size and the descriptor the host
// writes to. The lowest of the host's modules: it calls none of them (the order is host ->
// signals and notice -> session).
//
// Modes: the terminal's own modes (termios) are saved at start; raw mode is put on and taken
// off with TCSANOW, since draining first would wait on a stalled terminal. Size: from the
// terminal (TIOCGWINSZ), else the entry's, else 80x24. Output: a description of the terminal
// of our own that does not block (failing that, standard output made non-blocking, its flags
// put back with the modes); a terminal that stops reading makes a write wait in ppoll, where
// the caller's mask lets signals through. Line: a slow line is seen by its queue or its speed
// (term_session_behind_ms), so the host can leave out frames the terminal would show late.
#pragma once

#include <signal.h>

#include <cstddef>

// Milliseconds on the monotonic clock.
long long term_now_ms();

// Opens the output description and saves the terminal's own modes; false when the terminal
// cannot be written to.
bool term_session_open();
// Puts raw mode on (again after a stop) or the terminal's own modes back, with the output
// description's flags where they were changed. Async-signal-safe.
void term_session_enter_raw();
void term_session_leave_raw();
// Reads the terminal's size; true when it changed.
bool term_session_read_size();
int term_session_columns();
int term_session_rows();
// Standard input, where keys are read; true when it can never give a key (open for writing).
int term_session_input();
bool term_session_input_dead();
// Drops the keys typed and not yet read. Async-signal-safe.
void term_session_flush_input();

// How a write ended.
enum class TermWriteEnd { Done, Gone, Stopped };

// Writes bytes, waiting in ppoll with mask while the terminal takes nothing, until they are
// all out (Done), the terminal is gone (Gone: EIO, a hang-up), the deadline passed (Gone;
// deadline_ms < 0: none), or a handler set *stop during a wait (Stopped; stop may be null).
// *written counts the bytes that went out. Async-signal-safe.
TermWriteEnd term_session_write(const char* bytes, std::size_t length, long long deadline_ms,
                                const sigset_t* mask, const volatile sig_atomic_t* stop,
                                std::size_t* written);

// How many milliseconds until the terminal has shown what was written to within a moment;
// 0 when it has caught up, always on a fast line. A serial line tells by the bytes in its
// output queue; a line set below 38400 baud elsewhere (a pty, whose queue always reads empty)
// by the time the bytes written take at its speed.
long long term_session_behind_ms();

// Forgets the session (tests, and a new start).
void term_session_module_reset();
