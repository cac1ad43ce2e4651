// The capability table: each TermCap's terminfo name and kind, and its value read once from
// the loaded entry. See term_caps.h.
#include "term/term_caps.h"

#include <fcntl.h>
#include <limits.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum class CapKind : uint8_t { String, Number, Flag };

// term.h's capability macros read "CUR Strings[n]" (Booleans, Numbers): with CUR standing for
// this record they give n itself, at compile time, so each row's index is term.h's own.
struct TerminfoIndex {
  struct Array {
    constexpr int operator[](int i) const { return i; }
  };
  Array Booleans, Numbers, Strings;
};
constexpr TerminfoIndex TERMINFO_INDEX{};
#undef CUR
#define CUR TERMINFO_INDEX.

constexpr int EXTENDED = -1;  // a name of the entry's own, not one of term.h's

// One row of the table: the capability, its terminfo name and kind, and its index in the
// entry's arrays of that kind (EXTENDED: found by name among the entry's extended ones). The
// names are held in the rows, not pointed to, so that the tables need no relocation at start
// and stay in read-only memory (likewise below).
struct CapInfo {
  TermCap cap;
  char name[7];
  CapKind kind;
  int index;
};

constexpr int CAP_COUNT = static_cast<int>(TermCap::Count);
constexpr CapKind S = CapKind::String, N = CapKind::Number, F = CapKind::Flag;

// clang-format off
constexpr CapInfo CAP_INFO[CAP_COUNT] = {
    {TermCap::Bel,    "bel",    S, bell},
    {TermCap::Bd,     "BD",     S, EXTENDED},
    {TermCap::Be,     "BE",     S, EXTENDED},
    {TermCap::Blink,  "blink",  S, enter_blink_mode},
    {TermCap::Bold,   "bold",   S, enter_bold_mode},
    {TermCap::Civis,  "civis",  S, cursor_invisible},
    {TermCap::Clear,  "clear",  S, clear_screen},
    {TermCap::Cnorm,  "cnorm",  S, cursor_normal},
    {TermCap::Cr,     "cr",     S, carriage_return},
    {TermCap::Cub,    "cub",    S, parm_left_cursor},
    {TermCap::Cub1,   "cub1",   S, cursor_left},
    {TermCap::Cud,    "cud",    S, parm_down_cursor},
    {TermCap::Cud1,   "cud1",   S, cursor_down},
    {TermCap::Cuf,    "cuf",    S, parm_right_cursor},
    {TermCap::Cuf1,   "cuf1",   S, cursor_right},
    {TermCap::Cup,    "cup",    S, cursor_address},
    {TermCap::Cuu,    "cuu",    S, parm_up_cursor},
    {TermCap::Cuu1,   "cuu1",   S, cursor_up},
    {TermCap::Ech,    "ech",    S, erase_chars},
    {TermCap::El,     "el",     S, clr_eol},
    {TermCap::Home,   "home",   S, cursor_home},
    {TermCap::Hpa,    "hpa",    S, column_address},
    {TermCap::Op,     "op",     S, orig_pair},
    {TermCap::Rev,    "rev",    S, enter_reverse_mode},
    {TermCap::Rmkx,   "rmkx",   S, keypad_local},
    {TermCap::Setab,  "setab",  S, set_a_background},
    {TermCap::Setaf,  "setaf",  S, set_a_foreground},
    {TermCap::Setb,   "setb",   S, set_background},
    {TermCap::Setf,   "setf",   S, set_foreground},
    {TermCap::Sgr0,   "sgr0",   S, exit_attribute_mode},
    {TermCap::Smkx,   "smkx",   S, keypad_xmit},
    {TermCap::Smso,   "smso",   S, enter_standout_mode},
    {TermCap::Smul,   "smul",   S, enter_underline_mode},
    {TermCap::Vpa,    "vpa",    S, row_address},
    {TermCap::Colors, "colors", N, max_colors},
    {TermCap::Cols,   "cols",   N, columns},
    {TermCap::Lines,  "lines",  N, lines},
    {TermCap::Am,     "am",     F, auto_right_margin},
    {TermCap::Bce,    "bce",    F, back_color_erase},
    {TermCap::Rgb,    "RGB",    F, EXTENDED},
    {TermCap::Tc,     "Tc",     F, EXTENDED},
    {TermCap::Xenl,   "xenl",   F, eat_newline_glitch},
};

// A capability's name and its term.h index, the name held in the row (no pointer to relocate).
struct NamedIndex {
  char name[6];
  int index;
};
// The strings where an entry sets or resets its modes.
constexpr NamedIndex MODE_STRINGS[] = {
    {"smkx", keypad_xmit},   {"rmkx", keypad_local},  {"cnorm", cursor_normal},
    {"civis", cursor_invisible}, {"cvvis", cursor_visible}, {"smcup", enter_ca_mode},
    {"rmcup", exit_ca_mode}, {"flash", flash_screen}, {"smam", enter_am_mode},
    {"rmam", exit_am_mode},  {"BE", EXTENDED},        {"BD", EXTENDED},
    {"is1", init_1string},   {"is2", init_2string},   {"is3", init_3string},
    {"rs1", reset_1string},  {"rs2", reset_2string},  {"rs3", reset_3string},
};
// clang-format on
// The function keys' strings by number: kf0-kf10 by term.h's own indices, kf11-kf63 in one
// run after them.
constexpr int FKEY_LOW[] = {key_f0, key_f1, key_f2, key_f3, key_f4, key_f5,
                            key_f6, key_f7, key_f8, key_f9, key_f10};
constexpr int FKEY_HIGH = key_f11;
static_assert(key_f12 == FKEY_HIGH + 1 && key_f40 == FKEY_HIGH + 29 && key_f63 == FKEY_HIGH + 52,
              "term.h's function keys kf11-kf63 in one run");
// The standard key capabilities other than the function keys, by name and term.h index: every
// one term.h has, so that a key name not here is one of the entry's own.
// clang-format off
constexpr NamedIndex KEY_NAMES[] = {
    {"kbs", key_backspace}, {"ktbc", key_catab}, {"kclr", key_clear},
    {"kctab", key_ctab}, {"kdch1", key_dc}, {"kdl1", key_dl},
    {"kcud1", key_down}, {"krmir", key_eic}, {"kel", key_eol},
    {"ked", key_eos}, {"khome", key_home}, {"kich1", key_ic},
    {"kil1", key_il}, {"kcub1", key_left}, {"kll", key_ll},
    {"knp", key_npage}, {"kpp", key_ppage}, {"kcuf1", key_right},
    {"kind", key_sf}, {"kri", key_sr}, {"khts", key_stab},
    {"kcuu1", key_up}, {"ka1", key_a1}, {"ka3", key_a3},
    {"kb2", key_b2}, {"kc1", key_c1}, {"kc3", key_c3},
    {"kcbt", key_btab}, {"kbeg", key_beg}, {"kcan", key_cancel},
    {"kclo", key_close}, {"kcmd", key_command}, {"kcpy", key_copy},
    {"kcrt", key_create}, {"kend", key_end}, {"kent", key_enter},
    {"kext", key_exit}, {"kfnd", key_find}, {"khlp", key_help},
    {"kmrk", key_mark}, {"kmsg", key_message}, {"kmov", key_move},
    {"knxt", key_next}, {"kopn", key_open}, {"kopt", key_options},
    {"kprv", key_previous}, {"kprt", key_print}, {"krdo", key_redo},
    {"kref", key_reference}, {"krfr", key_refresh}, {"krpl", key_replace},
    {"krst", key_restart}, {"kres", key_resume}, {"ksav", key_save},
    {"kspd", key_suspend}, {"kund", key_undo}, {"kBEG", key_sbeg},
    {"kCAN", key_scancel}, {"kCMD", key_scommand}, {"kCPY", key_scopy},
    {"kCRT", key_screate}, {"kDC", key_sdc}, {"kDL", key_sdl},
    {"kslt", key_select}, {"kEND", key_send}, {"kEOL", key_seol},
    {"kEXT", key_sexit}, {"kFND", key_sfind}, {"kHLP", key_shelp},
    {"kHOM", key_shome}, {"kIC", key_sic}, {"kLFT", key_sleft},
    {"kMSG", key_smessage}, {"kMOV", key_smove}, {"kNXT", key_snext},
    {"kOPT", key_soptions}, {"kPRV", key_sprevious}, {"kPRT", key_sprint},
    {"kRDO", key_sredo}, {"kRPL", key_sreplace}, {"kRIT", key_sright},
    {"kRES", key_srsume}, {"kSAV", key_ssave}, {"kSPD", key_ssuspend},
    {"kUND", key_sundo}, {"kmous", key_mouse},
};
// clang-format on
#undef CUR

// True when every row of the capability table sits at the index of its TermCap.
constexpr bool caps_in_order() {
  for (int i = 0; i < CAP_COUNT; ++i) {
    if (static_cast<int>(CAP_INFO[i].cap) != i) return false;
  }
  return true;
}
static_assert(caps_in_order(), "CAP_INFO rows must follow TermCap");

constexpr int CAP_TEXT_MAX = 256;  // longer strings (none in practice) count as absent
// The hash of the entry's extended string names (a power of two): the largest entries have
// about 80, and beyond three quarters full the names are asked of libtinfo.
constexpr int NAME_SLOTS = 256;

// The loaded entry: its record, then its texts packed one after another (each string at most
// CAP_TEXT_MAX bytes with its end), so that a load writes a page or two of memory rather than a
// row per capability. A reset leaves the texts as they are, since each is written before it is
// read (present says which strings are), and clearing them would cost more than the whole rest
// of a load.
struct CapsState {
  bool loaded = false;
  TERMINAL* terminal = nullptr;         // libtinfo's record of the entry
  bool present[CAP_COUNT] = {};         // the entry has it
  int number[CAP_COUNT] = {};           // numbers: the value; flags: 0 or 1
  uint16_t text_at[CAP_COUNT] = {};     // strings: where the text starts in text
  uint16_t text_used = 0;               // bytes of text written
  uint16_t named[NAME_SLOTS] = {};      // the entry's extended strings by name: 1 + index
  bool named_ready = false;             // the hash is made (at the first look-up after the load)
  bool named_full = false;              // a string found no slot: ask libtinfo by name
  bool private_modes = false;           // the entry sets DEC private modes
  bool application_keypad = false;      // the entry is st's
  char error[160] = {};                 // the last load's message
  char text[CAP_COUNT * CAP_TEXT_MAX];  // the strings, unpadded
  char lookup[CAP_TEXT_MAX];            // the last term_caps_lookup answer
};
static_assert(CAP_COUNT * CAP_TEXT_MAX <= UINT16_MAX, "text_at too narrow");
CapsState state{};  // all zero: no code runs for it before main

// A terminfo string that is neither absent (null) nor cancelled ((char*)-1).
const char* usable(const char* value) {
  return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// Copies a capability text without its padding delays ($<5>, $<2*/>) into out; its length, or
// -1 when it does not fit in room bytes with its end.
int unpad(const char* text, char* out, std::size_t room) {
  std::size_t length = 0;
  for (;;) {
    // The run up to the next '$' or the end goes over as it is.
    std::size_t run = 0;
    while (text[run] != '\0' && text[run] != '$') ++run;
    if (length + run >= room) return -1;
    std::memcpy(out + length, text, run);
    length += run;
    text += run;
    if (*text == '\0') break;
    if (text[1] == '<') {
      std::size_t k = 2;
      while ((text[k] >= '0' && text[k] <= '9') || text[k] == '.' || text[k] == '*' ||
             text[k] == '/') {
        ++k;
      }
      if (text[k] == '>') {
        text += k + 1;
        continue;
      }
    }
    if (length + 1 >= room) return -1;
    out[length++] = *text++;  // a '$' that starts no delay
  }
  out[length] = '\0';
  return static_cast<int>(length);
}

// Copies a capability name into a zeroed buffer of room bytes, cut to fit: libtinfo wants a
// writable name.
void copy_name(char* out, std::size_t room, const char* name) {
  for (std::size_t i = 0; i + 1 < room && name[i] != '\0'; ++i) out[i] = name[i];
}

// The current entry's arrays, read through term.h's public record.
const TERMTYPE& entry() {
  return *reinterpret_cast<const TERMTYPE*>(cur_term);
}

// A hash of a capability name.
constexpr unsigned name_hash(const char* name) {
  unsigned hash = 2166136261u;
  for (; *name != '\0'; ++name) hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
  return hash;
}

// KEY_NAMES by name, hashed at compile time: each slot 1 + its row, 0 when free.
constexpr int KEY_SLOTS = 256;  // a power of two
constexpr int KEY_NAME_COUNT = sizeof KEY_NAMES / sizeof KEY_NAMES[0];
static_assert(KEY_NAME_COUNT < KEY_SLOTS / 2, "KEY_SLOTS too few for KEY_NAMES");
constexpr auto KEY_SLOT_ROWS = [] {
  std::array<uint8_t, KEY_SLOTS> slots{};
  for (int row = 0; row < KEY_NAME_COUNT; ++row) {
    unsigned at = name_hash(KEY_NAMES[row].name) & (KEY_SLOTS - 1);
    while (slots[at] != 0) at = (at + 1) & (KEY_SLOTS - 1);
    slots[at] = static_cast<uint8_t>(row + 1);
  }
  return slots;
}();

// The term.h index of a standard key capability other than a function key, or -1.
int key_index(const char* name, unsigned hash) {
  for (unsigned at = hash & (KEY_SLOTS - 1); KEY_SLOT_ROWS[at] != 0;
       at = (at + 1) & (KEY_SLOTS - 1)) {
    const NamedIndex& row = KEY_NAMES[KEY_SLOT_ROWS[at] - 1];
    if (std::strcmp(row.name, name) == 0) return row.index;
  }
  return -1;
}

// A function key's name (kf0-kf63): the index of its string in term.h; else -1.
int fkey_index(const char* name) {
  if (name[0] != 'k' || name[1] != 'f' || name[2] < '0' || name[2] > '9') return -1;
  int number = name[2] - '0';
  if (name[3] != '\0') {
    if (name[2] == '0' || name[3] < '0' || name[3] > '9' || name[4] != '\0') return -1;
    number = number * 10 + (name[3] - '0');
  }
  if (number > 63) return -1;
  return number <= 10 ? FKEY_LOW[number] : FKEY_HIGH + (number - 11);
}

// A standard string of the current entry by its term.h index; nullptr when absent or cancelled.
const char* standard_string(int index) {
  const TERMTYPE& tp = entry();
  return index < tp.num_Strings - tp.ext_Strings ? usable(tp.Strings[index]) : nullptr;
}

// The name of an extended string of the current entry, by its index among all its strings.
const char* extended_name(int index) {
  const TERMTYPE& tp = entry();
  return tp.ext_Names[tp.ext_Booleans + tp.ext_Numbers + index - (tp.num_Strings - tp.ext_Strings)];
}

// The slot of an extended name in the hash: its own, or the free one where it would go.
uint16_t& named_slot(const char* name, unsigned hash) {
  unsigned at = hash & (NAME_SLOTS - 1);
  while (state.named[at] != 0 && std::strcmp(extended_name(state.named[at] - 1), name) != 0) {
    at = (at + 1) & (NAME_SLOTS - 1);
  }
  return state.named[at];
}

// Puts the current entry's extended strings into the hash by their names, in one pass (the
// first of two equal names stays, as libtinfo's look-up finds it). Should the hash fill, names
// are looked up through libtinfo instead.
void name_extended_strings() {
  state.named_ready = true;
  const TERMTYPE& tp = entry();
  int used = 0;
  for (int i = tp.num_Strings - tp.ext_Strings; i < tp.num_Strings; ++i) {
    const char* name = extended_name(i);
    if (usable(tp.Strings[i]) == nullptr || name == nullptr) continue;
    if (used == NAME_SLOTS * 3 / 4) {
      state.named_full = true;
      return;
    }
    uint16_t& slot = named_slot(name, name_hash(name));
    if (slot != 0) continue;
    slot = static_cast<uint16_t>(i + 1);
    ++used;
  }
}

// An extended string of the current entry by its name, in one pass over the names: the first
// with that name that is neither absent nor cancelled, as the hash gives it. The load's few
// look-ups take this way, so that the hash is made only once keys are looked up.
const char* scan_extended_strings(const char* name) {
  const TERMTYPE& tp = entry();
  for (int i = tp.num_Strings - tp.ext_Strings; i < tp.num_Strings; ++i) {
    const char* other = extended_name(i);
    if (other == nullptr || other[0] != name[0] || std::strcmp(other, name) != 0) continue;
    if (const char* value = usable(tp.Strings[i]); value != nullptr) return value;
  }
  return nullptr;
}

// True when a name may be one of term.h's other than a key's (they begin with a small letter,
// the obsolete ones with "OT"; every key's is in KEY_NAMES or a function key's).
bool maybe_standard(const char* name) {
  return (name[0] >= 'a' && name[0] <= 'z' && name[0] != 'k') || (name[0] == 'O' && name[1] == 'T');
}

// A string of the current entry by its name, padded; nullptr when absent or cancelled. A key's
// is found by its index and the entry's own through the hash of them, made at the first such
// look-up after the load (the load's own go through the names once); any other standard one
// is asked of libtinfo (nothing at start needs one).
const char* entry_string(const char* name) {
  const int fkey = fkey_index(name);
  if (fkey >= 0) return standard_string(fkey);
  const unsigned hash = name_hash(name);
  const int key = key_index(name, hash);
  if (key >= 0) return standard_string(key);
  if (state.loaded && !state.named_ready) name_extended_strings();
  if (state.named_full || maybe_standard(name)) {
    char writable[32] = {};
    copy_name(writable, sizeof writable, name);
    return usable(tigetstr(writable));
  }
  if (!state.loaded) return scan_extended_strings(name);  // the load's own few
  const uint16_t slot = named_slot(name, hash);
  return slot == 0 ? nullptr : usable(entry().Strings[slot - 1]);
}

// A flag of the current entry: by its index in term.h, or by name among its extended ones.
bool entry_flag(int index, const char* name) {
  const TERMTYPE& tp = entry();
  if (index != EXTENDED) return index < tp.num_Booleans && tp.Booleans[index] > 0;
  const int standard = tp.num_Booleans - tp.ext_Booleans;
  for (int k = 0; k < tp.ext_Booleans; ++k) {
    if (std::strcmp(tp.ext_Names[k], name) == 0) return tp.Booleans[standard + k] > 0;
  }
  return false;
}

// A number of the current entry by its index in term.h, -1 when absent or cancelled. term.h's
// record holds 16 bits, so a number it shows at the top of that range (direct colour's 2^24
// colours) is asked of libtinfo, which keeps the whole.
int entry_number(int index, const char* name) {
  const TERMTYPE& tp = entry();
  const int value = index < tp.num_Numbers ? tp.Numbers[index] : -1;
  if (value < SHRT_MAX) return value >= 0 ? value : -1;
  char writable[8] = {};
  copy_name(writable, sizeof writable, name);
  const int whole = tigetnum(writable);
  return whole >= 0 ? whole : -1;
}

// A string of the current entry by its index in term.h (or by name where it is extended).
const char* entry_string(int index, const char* name) {
  if (index == EXTENDED) return entry_string(name);
  return index < entry().num_Strings ? usable(entry().Strings[index]) : nullptr;
}

// Reads one row of the table from the current terminfo entry.
void load_cap(int index) {
  const CapInfo& info = CAP_INFO[index];
  switch (info.kind) {
    case CapKind::String: {
      const char* value = entry_string(info.index, info.name);
      const int length =
          value == nullptr ? -1 : unpad(value, state.text + state.text_used, CAP_TEXT_MAX);
      state.present[index] = length >= 0;
      if (state.present[index]) {
        state.text_at[index] = state.text_used;
        state.text_used = static_cast<uint16_t>(state.text_used + length + 1);
      }
      break;
    }
    case CapKind::Number:
      state.number[index] = entry_number(info.index, info.name);
      state.present[index] = state.number[index] >= 0;
      break;
    case CapKind::Flag:
      state.present[index] = entry_flag(info.index, info.name);
      state.number[index] = state.present[index] ? 1 : 0;
      break;
  }
}

// The row of a capability.
int index_of(TermCap cap) {
  return static_cast<int>(cap);
}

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
  for (const NamedIndex& mode : MODE_STRINGS) {
    const char* value = entry_string(mode.index, mode.name);
    if (value != nullptr && sets_private_mode(value)) return true;
  }
  return false;
}

// True when one of the current entry's names (not its description, the last of several
// fields) is st's own: "st" or "st-" and more.
bool entry_is_st() {
  const char* names = ttytype;
  for (const char* name = names; *name != '\0';) {
    const char* end = name;
    while (*end != '\0' && *end != '|') ++end;
    if (*end == '\0' && name != names) break;  // the description
    const auto length = static_cast<std::size_t>(end - name);
    if ((length == 2 || (length > 3 && name[2] == '-')) && name[0] == 's' && name[1] == 't') {
      return true;
    }
    if (*end == '\0') break;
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

// The cause of a failed load that is no fault of the entry: no descriptor or no memory left
// (the error setupterm left, else whether a descriptor can still be opened); 0 for none.
int load_failure(int error) {
  if (error == EMFILE || error == ENFILE || error == ENOMEM) return error;
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int failure = fd < 0 && (errno == EMFILE || errno == ENFILE) ? errno : 0;
  if (fd >= 0) close(fd);
  return failure;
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
    // The output descriptor only serves libtinfo's size query, which needs no terminal: with
    // none (-1) the size is the entry's (or LINES and COLUMNS), as on any other file.
    errno = 0;
    result = setupterm(name, -1, &status);
    failure = result != 0 ? load_failure(errno) : 0;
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
  return state.text + state.text_at[i];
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
  const char* value = entry_string(capname);
  if (value == nullptr) return nullptr;
  // Without padding the entry's own text is the answer (as long as unpad would take it).
  std::size_t length = 0;
  while (value[length] != '\0' && value[length] != '$') ++length;
  if (value[length] == '\0') return length < sizeof state.lookup ? value : nullptr;
  return unpad(value, state.lookup, sizeof state.lookup) >= 0 ? state.lookup : nullptr;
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
  // Afresh in place: the texts keep their bytes (see CapsState).
  state.~CapsState();
  new (&state) CapsState;
}
