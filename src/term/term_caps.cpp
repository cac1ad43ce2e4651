// The capability table: each TermCap's terminfo name and kind, and its value read once from
// the loaded entry. See term_caps.h.
#include "term/term_caps.h"

#include <fcntl.h>
#include <limits.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class CapKind : uint8_t { String, Number, Flag };

// One row of the table: the capability's terminfo name and kind.
struct CapInfo {
  const char* name;
  CapKind kind;
};

constexpr int CAP_COUNT = static_cast<int>(TermCap::Count);

// clang-format off
constexpr CapInfo CAP_INFO[CAP_COUNT] = {
    {"bel",   CapKind::String}, {"BD",    CapKind::String}, {"BE",    CapKind::String},
    {"blink", CapKind::String}, {"bold",  CapKind::String}, {"civis", CapKind::String},
    {"clear", CapKind::String}, {"cnorm", CapKind::String}, {"cr",    CapKind::String},
    {"cub",   CapKind::String}, {"cub1",  CapKind::String}, {"cud",   CapKind::String},
    {"cud1",  CapKind::String}, {"cuf",   CapKind::String}, {"cuf1",  CapKind::String},
    {"cup",   CapKind::String}, {"cuu",   CapKind::String}, {"cuu1",  CapKind::String},
    {"ech",   CapKind::String}, {"el",    CapKind::String}, {"home",  CapKind::String},
    {"hpa",   CapKind::String}, {"op",    CapKind::String}, {"rev",   CapKind::String},
    {"rmkx",  CapKind::String}, {"setab", CapKind::String}, {"setaf", CapKind::String},
    {"setb",  CapKind::String}, {"setf",  CapKind::String}, {"sgr0",  CapKind::String},
    {"smkx",  CapKind::String}, {"smso",  CapKind::String}, {"smul",  CapKind::String},
    {"vpa",   CapKind::String},
    {"colors", CapKind::Number}, {"cols", CapKind::Number}, {"lines", CapKind::Number},
    {"am",    CapKind::Flag},   {"bce",   CapKind::Flag},   {"RGB",   CapKind::Flag},
    {"Tc",    CapKind::Flag},   {"xenl",  CapKind::Flag},
};
// clang-format on

constexpr int CAP_TEXT_MAX = 256;  // longer strings (none in practice) count as absent

// The loaded entry.
struct CapsState {
  bool loaded = false;
  TERMINAL* terminal = nullptr;             // libtinfo's record of the entry
  bool present[CAP_COUNT] = {};             // the entry has it
  int number[CAP_COUNT] = {};               // numbers: the value; flags: 0 or 1
  char text[CAP_COUNT][CAP_TEXT_MAX] = {};  // strings, unpadded
  char lookup[CAP_TEXT_MAX] = {};           // the last term_caps_lookup answer
  bool private_modes = false;               // the entry sets DEC private modes
  bool application_keypad = false;          // the entry is st's
  char error[160] = {};                     // the last load's message
};
CapsState state;

// A terminfo string that is neither absent (null) nor cancelled ((char*)-1).
const char* usable(const char* value) {
  return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// Copies a capability text without its padding delays ($<5>, $<2*/>) into out; false when it
// does not fit.
bool unpad(const char* text, char* out, std::size_t room) {
  std::size_t length = 0;
  for (std::size_t i = 0; text[i] != '\0';) {
    if (text[i] == '$' && text[i + 1] == '<') {
      std::size_t k = i + 2;
      while ((text[k] >= '0' && text[k] <= '9') || text[k] == '.' || text[k] == '*' ||
             text[k] == '/') {
        ++k;
      }
      if (text[k] == '>') {
        i = k + 1;
        continue;
      }
    }
    if (length + 1 >= room) return false;
    out[length++] = text[i++];
  }
  out[length] = '\0';
  return true;
}

// Copies a capability name into a zeroed buffer of room bytes, cut to fit: libtinfo wants a
// writable name.
void copy_name(char* out, std::size_t room, const char* name) {
  for (std::size_t i = 0; i + 1 < room && name[i] != '\0'; ++i) out[i] = name[i];
}

// Reads one row of the table from the current terminfo entry.
void load_cap(int index) {
  const CapInfo& info = CAP_INFO[index];
  char name[8] = {};
  copy_name(name, sizeof name, info.name);
  switch (info.kind) {
    case CapKind::String: {
      const char* value = usable(tigetstr(name));
      state.present[index] =
          value != nullptr && unpad(value, state.text[index], sizeof state.text[index]);
      break;
    }
    case CapKind::Number: {
      const int value = tigetnum(name);
      state.present[index] = value >= 0;
      state.number[index] = value >= 0 ? value : -1;
      break;
    }
    case CapKind::Flag:
      state.present[index] = tigetflag(name) > 0;
      state.number[index] = state.present[index] ? 1 : 0;
      break;
  }
}

// The row of a capability.
int index_of(TermCap cap) {
  return static_cast<int>(cap);
}

// The strings where an entry sets or resets its modes.
constexpr const char* MODE_STRINGS[] = {"smkx",  "rmkx",  "cnorm", "civis", "cvvis", "smcup",
                                        "rmcup", "flash", "smam",  "rmam",  "BE",    "BD",
                                        "is1",   "is2",   "is3",   "rs1",   "rs2",   "rs3"};

// xterm's bracketed paste, asked for where the entry names none.
constexpr const char* PASTE_ON = "\x1b[?2004h";
constexpr const char* PASTE_OFF = "\x1b[?2004l";

// True when a text holds a DEC private mode set or reset: ESC [ ? (or the 8-bit CSI ?), one or
// more numbers separated by ';', then h or l.
bool sets_private_mode(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    const char* q = nullptr;
    if (p[0] == '\x1b' && p[1] == '[' && p[2] == '?') q = p + 3;
    if (static_cast<unsigned char>(p[0]) == 0x9B && p[1] == '?') q = p + 2;
    if (q == nullptr || *q < '0' || *q > '9') continue;
    while ((*q >= '0' && *q <= '9') || *q == ';') ++q;
    if (*q == 'h' || *q == 'l') return true;
  }
  return false;
}

// True when one of the current entry's mode strings sets or resets a DEC private mode.
bool entry_takes_private_modes() {
  for (const char* mode : MODE_STRINGS) {
    char name[8] = {};
    copy_name(name, sizeof name, mode);
    const char* value = usable(tigetstr(name));
    if (value != nullptr && sets_private_mode(value)) return true;
  }
  return false;
}

// True when one of the current entry's names (not its description, the last of several
// fields) is st's own: "st" or "st-" and more.
bool entry_is_st() {
  const char* names = ttytype;
  for (const char* name = names; *name != '\0';) {
    const char* end = std::strchr(name, '|');
    if (end == nullptr && name != names) break;  // the description
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - name) : std::strlen(name);
    if ((length == 2 || (length > 3 && name[2] == '-')) && std::strncmp(name, "st", 2) == 0) {
      return true;
    }
    if (end == nullptr) break;
    name = end + 1;
  }
  return false;
}

// True for a name that can be a terminfo entry's: one file name of printable characters, no
// slash, not "." or "..".
bool well_formed_name(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length > NAME_MAX || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    return false;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c <= ' ' || c >= 0x7F || c == '/') return false;
  }
  return true;
}

// Copies the first characters of name into shown for a message, each byte that is not a
// printable character as "?", so that no byte of it can act on the terminal that shows it.
void shown_name(const char* name, char (&shown)[64]) {
  std::size_t n = 0;
  for (; name[n] != '\0' && n < 60; ++n) {
    const auto c = static_cast<unsigned char>(name[n]);
    shown[n] = c > ' ' && c < 0x7F ? static_cast<char>(c) : '?';
  }
  if (name[n] != '\0') {
    std::memcpy(shown + n, "...", 3);
    n += 3;
  }
  shown[n] = '\0';
}

// Writes the message for a load that failed into the state.
void set_load_error(const char* name, int status, int error) {
  char shown[64];
  shown_name(name != nullptr ? name : "", shown);
  if (name == nullptr || name[0] == '\0') {
    std::snprintf(state.error, sizeof state.error, "TERM is not set");
  } else if (error == EMFILE || error == ENFILE) {
    std::snprintf(state.error, sizeof state.error,
                  "too few file descriptors to read the terminfo entry (see ulimit -n)");
  } else if (error == ENOMEM) {
    std::snprintf(state.error, sizeof state.error,
                  "not enough memory to read the terminfo entry (see ulimit -v)");
  } else if (!well_formed_name(name) || status == 0) {
    std::snprintf(state.error, sizeof state.error, "unknown terminal type %s", shown);
  } else if (status == -1) {
    std::snprintf(state.error, sizeof state.error, "no terminfo database was found");
  } else {
    std::snprintf(state.error, sizeof state.error, "%s is a hardcopy terminal", shown);
  }
}

}  // namespace

// Loads the table from the terminfo entry of a terminal type.
bool term_caps_load(const char* term_name, const char** error) {
  term_caps_module_reset();
  const char* name = term_name != nullptr ? term_name : getenv("TERM");
  int result = -1;  // OK is 0; ERR is -1
  int status = 0;
  int failure = 0;
  // A name no entry can have is not looked up (a 10,000-character TERM, a path).
  if (name != nullptr && name[0] != '\0' && well_formed_name(name)) {
    // The output descriptor only serves libtinfo's size query: a real terminal is not needed.
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
      failure = errno;
    } else {
      errno = 0;
      result = setupterm(name, fd < 0 ? STDOUT_FILENO : fd, &status);
      failure = result != 0 && (errno == EMFILE || errno == ENFILE || errno == ENOMEM) ? errno : 0;
      if (fd >= 0) close(fd);
    }
  }
  if (result != 0) {
    set_load_error(name, status, failure);
    if (error != nullptr) *error = state.error;
    return false;
  }
  state.terminal = cur_term;
  for (int i = 0; i < CAP_COUNT; ++i) load_cap(i);
  state.private_modes = entry_takes_private_modes();
  state.application_keypad = entry_is_st();
  state.loaded = true;
  return true;
}

// True when the entry has the capability.
bool term_caps_has(TermCap cap) {
  return state.loaded && state.present[index_of(cap)];
}

// The capability's unpadded text, or nullptr.
const char* term_caps_string(TermCap cap) {
  const int i = index_of(cap);
  if (!term_caps_has(cap) || CAP_INFO[i].kind != CapKind::String) return nullptr;
  return state.text[i];
}

// The capability's number, or -1.
int term_caps_number(TermCap cap) {
  const int i = index_of(cap);
  if (!term_caps_has(cap) || CAP_INFO[i].kind != CapKind::Number) return -1;
  return state.number[i];
}

// True when the flag is set.
bool term_caps_flag(TermCap cap) {
  const int i = index_of(cap);
  return term_caps_has(cap) && CAP_INFO[i].kind == CapKind::Flag;
}

// The capability's text with parameters, or nullptr.
const char* term_caps_format(TermCap cap, int p1, int p2) {
  const char* text = term_caps_string(cap);
  if (text == nullptr) return nullptr;
  return usable(tiparm(text, p1, p2));
}

// The capability's terminfo name.
const char* term_caps_name(TermCap cap) {
  const int i = index_of(cap);
  return i >= 0 && i < CAP_COUNT ? CAP_INFO[i].name : "";
}

// Any string capability by name, unpadded.
const char* term_caps_lookup(const char* capname) {
  if (!state.loaded || capname == nullptr) return nullptr;
  char name[32] = {};
  copy_name(name, sizeof name, capname);
  const char* value = usable(tigetstr(name));
  if (value == nullptr || !unpad(value, state.lookup, sizeof state.lookup)) return nullptr;
  return state.lookup;
}

// True when the cursor can be put on any cell with cup.
bool term_caps_can_address() {
  return term_caps_has(TermCap::Cup);
}

// True when colours are given as 24-bit RGB values.
bool term_caps_direct_colour() {
  return (term_caps_flag(TermCap::Rgb) || term_caps_flag(TermCap::Tc)) &&
         term_caps_number(TermCap::Colors) >= (1 << 24) && term_caps_has(TermCap::Setaf) &&
         term_caps_has(TermCap::Setab);
}

// True when the terminal has at least 16 colours.
bool term_caps_colours16() {
  return term_caps_number(TermCap::Colors) >= 16;
}

// True when the entry sets DEC private modes.
bool term_caps_private_modes() {
  return state.loaded && state.private_modes;
}

// Bracketed paste on: the entry's BE, else xterm's where the terminal takes private modes.
const char* term_caps_paste_on() {
  if (term_caps_has(TermCap::Be)) return term_caps_string(TermCap::Be);
  return term_caps_private_modes() ? PASTE_ON : nullptr;
}

// Bracketed paste off: the entry's BD, else xterm's wherever it was asked for.
const char* term_caps_paste_off() {
  if (term_caps_has(TermCap::Bd)) return term_caps_string(TermCap::Bd);
  return term_caps_paste_on() != nullptr ? PASTE_OFF : nullptr;
}

// True for st's entries.
bool term_caps_keys_need_application_keypad() {
  return state.loaded && state.application_keypad;
}

// Forgets the loaded entry and frees libtinfo's record of it.
void term_caps_module_reset() {
  if (state.terminal != nullptr) {
    if (cur_term == state.terminal) set_curterm(nullptr);
    del_curterm(state.terminal);
  }
  state = CapsState{};
}
