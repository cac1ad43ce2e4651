// The terminal host: presenting, input and the wait, over the session, the signals and the
// notice. See term_host.h for the model.
#include "term/term_host.h"

#include <poll.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "pc/pc_keys.h"
#include "term/term_caps.h"
#include "term/term_charset.h"
#include "term/term_keys.h"
#include "term/term_limits.h"
#include "term/term_notice.h"
#include "term/term_output.h"
#include "term/term_session.h"
#include "term/term_signals.h"

namespace {

// The longest wait of the idle call while a background procedure runs: one timer tick.
constexpr long long TICK_MS = 55;
// Room reserved for the bytes of a present.
constexpr std::size_t PRESENT_RESERVE = 64 * 1024;

// What the host itself keeps: the look, the frame being presented, the keys on their way.
struct HostState {
  bool started = false;            // the writer's start bytes went out (again after a stop)
  bool colour = false;             // colours are in use
  bool bell = false;               // the program rang the bell since the last present
  bool notice = false;             // the size notice is showing
  bool deferred = false;           // a frame waits for the terminal to catch up
  TermCharset charset;             // the terminal's character set
  std::vector<uint16_t> cells;     // the frame being presented
  std::string out;                 // bytes of the present being built
  std::deque<TermKeyEvent> queue;  // keys waiting for room in the ring, with their paste marks
  std::vector<TermKeyEvent> events;
};
HostState host;

// ---- presenting ------------------------------------------------------------------------------

// The size the terminal needs for the screen.
TermNeeded needed_for(const PcScreen& screen) {
  return term_notice_needed(screen.columns, screen.rows);
}

// True when the terminal is large enough for the screen.
bool screen_fits(const PcScreen& screen) {
  const TermNeeded needed = needed_for(screen);
  return term_session_columns() >= needed.columns && term_session_rows() >= needed.rows;
}

// Copies the first rows of the active page into host.cells: in one piece where the page does
// not wrap at the end of memory (a cell there is its character byte, then its attribute byte:
// the cell's word on a little-endian machine), else cell by cell.
void copy_cells(const PcScreen& screen, int rows) {
  const std::size_t count = static_cast<std::size_t>(screen.columns > 0 ? screen.columns : 0) *
                            static_cast<std::size_t>(rows > 0 ? rows : 0);
  if (std::endian::native == std::endian::little && screen.base + count * 2 <= PC_MEMORY_SIZE) {
    if (count > 0) std::memcpy(host.cells.data(), pc_memory() + screen.base, count * 2);
    return;
  }
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < screen.columns; ++col) {
      host.cells[static_cast<std::size_t>(row * screen.columns + col)] =
          pc_screen_cell(screen, col, row);
    }
  }
}

// The frame of the emulated screen as it is now, for the terminal as it is now.
TermFrame make_frame(const PcScreen& screen) {
  const int columns = screen.columns > 0 ? screen.columns : 1;
  int rows = screen.rows;
  if (columns * rows > TERM_MAX_CELLS) rows = TERM_MAX_CELLS / columns;
  host.cells.resize(static_cast<std::size_t>(columns * rows));
  copy_cells(screen, rows);
  TermFrame frame;
  frame.cells = host.cells.data();
  frame.columns = screen.columns;
  frame.rows = rows;
  frame.terminal_columns = term_session_columns();
  frame.terminal_rows = term_session_rows();
  frame.shown_rows = frame.terminal_rows < rows ? frame.terminal_rows : rows;
  frame.first_row = term_output_view_first_row(frame.cells, frame.columns, frame.rows,
                                               screen.cursor_row, frame.shown_rows);
  frame.cursor_col = screen.cursor_col;
  frame.cursor_row = screen.cursor_row;
  frame.cursor_visible = screen.cursor_visible;
  return frame;
}

// Writes the present built in host.out.
void write_out() {
  term_signals_write(host.out.data(), host.out.size());
  host.out.clear();
}

// Shows the notice in place of a screen the terminal is too small for; the bell rings still.
void present_notice(const PcScreen& screen) {
  host.deferred = false;  // no frame to catch up with while the notice shows
  if (!host.notice) {
    const int rows = term_notice_draw(term_session_columns(), term_session_rows(),
                                      needed_for(screen), host.charset, host.out);
    term_signals_keep_notice(rows);
    host.notice = true;
  }
  if (host.bell) {
    if (const char* bel = term_caps_string(TermCap::Bel)) host.out += bel;
    host.bell = false;
  }
  write_out();
}

// When a present goes out.
enum class Show {
  CaughtUp,  // once the terminal has shown what was sent before: a slow link skips frames
  Now,       // at once (the program asked, before work that takes a while)
  Final,     // at once, the screen anyway, cut to the terminal: the last thing shown
};

// Leaves out a frame while the terminal is behind, keeping it for the way out; the wait
// presents the latest frame once the terminal has caught up. True when left out.
bool skip_frame(const PcScreen& screen) {
  if (term_session_behind_ms() == 0) return false;
  term_signals_keep_frame(make_frame(screen));
  host.deferred = true;
  return true;
}

// Sends what changed since the last present, or the size notice.
void present(Show show = Show::CaughtUp) {
  host.out.clear();
  if (!host.started) {
    term_output_start(host.out);
    host.started = true;
    term_signals_drawn();
  }
  const PcScreen screen = pc_screen();
  if (!screen_fits(screen) && show != Show::Final) {
    present_notice(screen);
    return;
  }
  if (host.notice) {
    host.notice = false;
    term_output_invalidate();
  } else if (show == Show::CaughtUp && host.out.empty() && skip_frame(screen)) {
    return;
  }
  host.deferred = false;
  TermFrame frame = make_frame(screen);
  frame.bell = host.bell;
  host.bell = false;
  term_output_present(frame, host.out);
  term_signals_keep_frame(frame);
  write_out();
}

// Acts on what the signal handlers left; true when the screen must be presented again.
bool handle_signals() {
  const TermRedraw redraw = term_signals_handle();
  if (redraw == TermRedraw::None) return false;
  // Keypad and paste modes again after a stop: the shell may have changed them.
  if (redraw == TermRedraw::Resumed) host.started = false;
  host.notice = false;
  term_output_invalidate();
  return true;
}

// ---- input -----------------------------------------------------------------------------------

// Takes the decoder's events: bells for the next present, keys for the queue. While the notice
// shows, other keys are dropped, since nothing can be seen, and Esc or Ctrl-C asks the program
// to leave.
void take_events() {
  for (const TermKeyEvent& event : host.events) {
    if (event.bell) host.bell = true;
    if (event.key_word == 0) continue;
    if (!host.notice) {
      host.queue.push_back(event);
    } else if (event.key_word == KW_ESC || event.key_word == KW_CTRL_C) {
      host.queue.clear();
      pc_kbd_request_leave();
      break;
    }
  }
  host.events.clear();
}

// Reads what the terminal sent, if anything, into the decoder. Input that cannot be read
// ends the program as a hang-up.
void read_input() {
  uint8_t buffer[4096];
  const ssize_t n = read(term_session_input(), buffer, sizeof buffer);
  if (n > 0) {
    term_keys_feed(buffer, static_cast<std::size_t>(n), term_now_ms(), host.events);
    take_events();
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  term_signals_end(SIGHUP);  // end of input, EIO, EBADF: the terminal is gone
}

// Moves waiting keys into the ring while it has room; a paste thus arrives whole.
void feed_ring() {
  while (!host.queue.empty() && pc_kbd_room()) {
    pc_kbd_push(host.queue.front().key_word, host.queue.front().paste);
    host.queue.pop_front();
  }
}

// Waits for input, a signal, the decoder's pause or the deadline (deadline_ms < 0: none);
// reads what came. Returns after one event.
void wait_once(long long deadline_ms) {
  // A signal seen while a write waited (a resize, a stop) is acted on before waiting again.
  if (term_signals_pending()) {
    if (handle_signals()) present();
    return;
  }
  long long timeout = -1;
  const long long now = term_now_ms();
  if (deadline_ms >= 0) timeout = deadline_ms > now ? deadline_ms - now : 0;
  const int keys = term_keys_timeout_ms(now);
  if (keys >= 0 && (timeout < 0 || keys < timeout)) timeout = keys;
  // A frame left out is presented once the terminal has caught up.
  const long long behind = host.deferred ? term_session_behind_ms() : -1;
  if (behind >= 0 && (timeout < 0 || behind < timeout)) timeout = behind;
  timespec limit{};
  if (timeout >= 0) {
    limit.tv_sec = static_cast<time_t>(timeout / 1000);
    limit.tv_nsec = static_cast<long>(timeout % 1000) * 1000000L;
  }
  pollfd fd{term_session_input(), POLLIN, 0};
  const int ready = ppoll(&fd, 1, timeout >= 0 ? &limit : nullptr, term_signals_wait_mask());
  if (handle_signals()) present();
  if (ready > 0) {
    if ((fd.revents & POLLIN) != 0) {
      read_input();
    } else if ((fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      term_signals_end(SIGHUP);
    }
  }
  // Only a wait that ran out with nothing to read ends the decoder's pause: bytes read late
  // (the program was busy) still belong to the sequence before them.
  if (ready == 0 && term_keys_timeout_ms(term_now_ms()) == 0) {
    term_keys_expire(term_now_ms(), host.events);
    take_events();
  }
}

// Reads input that is already there without waiting.
void read_ready_input() {
  pollfd fd{term_session_input(), POLLIN, 0};
  if (poll(&fd, 1, 0) > 0) {
    if ((fd.revents & POLLIN) != 0) {
      read_input();
    } else {
      term_signals_end(SIGHUP);
    }
  }
}

}  // namespace

// ---- TermHost --------------------------------------------------------------------------------

// Puts the terminal back if the program did not end through exit_program.
TermHost::~TermHost() {
  if (term_signals_active()) term_session_leave_raw();
}

bool TermHost::open(bool want_colour, const char** error) {
  host = HostState{};
  term_session_module_reset();
  static char message[256];
  const char* caps_error = nullptr;
  if (!term_caps_load(nullptr, &caps_error)) {
    std::snprintf(message, sizeof message, "%s",
                  caps_error != nullptr ? caps_error : "unknown terminal type");
    *error = message;
    return false;
  }
  if (!term_caps_can_address()) {
    const char* term = std::getenv("TERM");
    std::snprintf(message, sizeof message,
                  "the terminal type %s cannot place the cursor; set TERM to your terminal's "
                  "type (for example xterm-256color)",
                  term != nullptr && term[0] != '\0' ? term : "(unset)");
    *error = message;
    return false;
  }
  if (!term_session_open()) {
    *error = "cannot write to the terminal";
    return false;
  }
  host.charset = term_charset_for_locale();
  host.colour = want_colour && term_caps_number(TermCap::Colors) >= 8 &&
                ((term_caps_has(TermCap::Setaf) && term_caps_has(TermCap::Setab)) ||
                 (term_caps_has(TermCap::Setf) && term_caps_has(TermCap::Setb)));
  host.out.reserve(PRESENT_RESERVE);
  term_output_init(host.charset, false, host.colour);
  term_output_prepare_finish();  // after the writer knows the terminal: its cursor addresses

  TermKeysConfig keys;
  keys.utf8 = host.charset.utf8;
  std::memcpy(keys.to_cp865, host.charset.to_cp865, sizeof keys.to_cp865);
  keys.lookup = term_caps_lookup;
  term_keys_configure(keys);

  term_signals_start();
  return true;
}

bool TermHost::has_colours() const {
  return host.colour;
}

void TermHost::set_mono(bool mono) {
  term_output_set_look(mono, host.colour && !mono);
  term_signals_prepare();  // the modes back follow the look rules
}

void TermHost::idle(PcWait wait) {
  // Keys already decoded and nothing for the handlers' flags: hand them over at once, with no
  // mask, poll or read. Signals stay unblocked meanwhile and act as they do while the program
  // runs; what they leave for the host is taken at the next full step.
  if (!term_signals_pending()) {
    feed_ring();
    if (pc_kbd_count() > 0) return;
  }
  term_signals_enter_host();
  handle_signals();
  read_ready_input();
  feed_ring();
  if (pc_kbd_count() > 0) {
    term_signals_leave_host();
    return;
  }
  present();
  term_keys_load_strings();  // once, after the first screen: it need not wait for them
  if (term_session_input_dead()) term_signals_end(SIGHUP);
  const long long deadline = wait == PcWait::OneTick ? term_now_ms() + TICK_MS : -1;
  for (;;) {
    wait_once(deadline);
    if (host.bell) present();  // a dropped paste rings at once, not with the next key
    feed_ring();
    if (pc_kbd_count() > 0) break;
    if (host.deferred) present();  // the terminal may have caught up
    if (deadline >= 0 && term_now_ms() >= deadline) break;
  }
  term_signals_leave_host();
}

void TermHost::bell() {
  host.bell = true;
}

void TermHost::present_now() {
  term_signals_enter_host();
  handle_signals();
  present(Show::Now);
  term_signals_drop_input();
  term_signals_leave_host();
}

void TermHost::exit_program(int code) {
  if (term_signals_active()) {
    term_signals_enter_host();
    // The last screen, even on a terminal too small for it (the part with the message).
    present(Show::Final);
  }
  term_signals_exit(code);
}
