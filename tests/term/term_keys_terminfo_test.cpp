// The key decoder against the terminfo entries Debian ships: a table of (bytes, key, entry)
// rows made from each entry's key capabilities and the PC key each capability stands for, fed
// whole, one byte at a time 300 ms apart, and each time with a typed key right behind it. An
// entry missing from this system is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/pc_keys.h"
#include "term/term_keys.h"

// Last: terminfo's header defines capability names (bell, lines, ...) as macros.
#include <term.h>

namespace {

// The capability's string on the loaded entry, or nullptr.
const char* loaded_string(const char* capname) {
  const char* value = tigetstr(const_cast<char*>(capname));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

constexpr uint16_t KEY_X = 0x2D78;
constexpr uint16_t SHIFT_TAB = 0x0F00;

// The PC's key words of the cursor keys with xterm's modifier parameter p (2-8): Shift leaves
// them as they are, Ctrl gives the Ctrl forms BIOS function 00h has, Alt gives nothing.
struct Modified {
  const char* stem;
  uint16_t plain, ctrl;
};
// clang-format off
constexpr Modified MODIFIED[] = {
    {"kUP",  KW_UP,    0},      {"kDN",  KW_DOWN, 0},      {"kLFT", KW_LEFT, 0x7300},
    {"kRIT", KW_RIGHT, 0x7400}, {"kHOM", KW_HOME, 0x7700}, {"kEND", KW_END,  0x7500},
    {"kPRV", KW_PGUP,  0x8400}, {"kNXT", KW_PGDN, 0x7600}, {"kIC",  KW_INS,  0},
    {"kDC",  KW_DEL,   0},
};

// A capability and the PC key it stands for (0: a key the PC lacks, dropped).
struct CapMeaning {
  std::string name;
  uint16_t key_word;
};

// The named keys, before the function keys: a string two capabilities share is the first's.
const std::vector<CapMeaning> NAMED = {
    {"kcuu1", KW_UP},    {"kcud1", KW_DOWN},   {"kcuf1", KW_RIGHT}, {"kcub1", KW_LEFT},
    {"khome", KW_HOME},  {"kend",  KW_END},    {"kpp",   KW_PGUP},  {"knp",   KW_PGDN},
    {"kich1", KW_INS},   {"kdch1", KW_DEL},    {"kcbt",  SHIFT_TAB}, {"kent", KW_ENTER},
    {"kfnd",  KW_HOME},  {"kslt",  KW_END},    {"kind",  KW_DOWN},  {"kri",   KW_UP},
    {"khlp",  0},        {"krdo",  0},
    {"ka1",   KW_HOME},  {"ka2",   KW_UP},     {"ka3",   KW_PGUP},
    {"kb1",   KW_LEFT},  {"kb2",   0},         {"kb3",   KW_RIGHT},
    {"kc1",   KW_END},   {"kc2",   KW_DOWN},   {"kc3",   KW_PGDN},  {"kbeg",  0},
    {"kpADD", 0x4E2B},   {"kpSUB", 0x4A2D},    {"kpMUL", 0x372A},   {"kpDIV", 0x352F},
    {"kpCMA", 0x332C},   {"kpDOT", KW_DEL},    {"kpZRO", KW_INS},   {"kpNUM", 0},
    {"kp1",   KW_END},   {"kp2",   KW_DOWN},   {"kp3",   KW_PGDN},  {"kp4",   KW_LEFT},
    {"kp5",   0},        {"kp6",   KW_RIGHT},  {"kp7",   KW_HOME},  {"kp8",   KW_UP},
    {"kp9",   KW_PGUP},
    {"kHOM",  KW_HOME},  {"kEND",  KW_END},    {"kLFT",  KW_LEFT},  {"kRIT",  KW_RIGHT},
    {"kPRV",  KW_PGUP},  {"kNXT",  KW_PGDN},   {"kIC",   KW_INS},   {"kDC",   KW_DEL},
};

// The DEC keypad's keys in application mode (ESC O p to ESC O y, ESC O n: 0-9 and the point)
// with NumLock off, whatever capability an entry files them under.
uint16_t dec_keypad(const std::string& bytes) {
  const uint16_t digits[] = {KW_INS, KW_END,   KW_DOWN, KW_PGDN, KW_LEFT,
                             0,      KW_RIGHT, KW_HOME, KW_UP,   KW_PGUP};
  if (bytes.size() != 3 || bytes[0] != '\033' || bytes[1] != 'O') return 0xFFFF;
  if (bytes[2] == 'n') return KW_DEL;
  if (bytes[2] >= 'p' && bytes[2] <= 'y') return digits[bytes[2] - 'p'];
  return 0xFFFF;
}
// clang-format on

// The PC key of kfN. ncurses numbers F13-F63 as Shift, Ctrl, Ctrl-Shift, Alt and Alt-Shift
// with F1-F12; the entries of VT220-like terminals (rxvt, the Linux console, PuTTY) have the
// VT220's F11-F20 there instead, whose F13-F20 those terminals send for Shift-F3 to Shift-F10.
uint16_t function_key(int n, bool vt220_numbering) {
  if (n == 0) return kw_f(10);
  if (vt220_numbering && n >= 13 && n <= 20) return kw_shift_f(n - 10);
  const int group = (n - 1) / 12, key = (n - 1) % 12 + 1;
  if (key > 10) return 0;  // F11 and F12 in every form: only the enhanced key call has them
  switch (group) {
    case 0:
      return kw_f(key);
    case 1:
      return kw_shift_f(key);
    case 2:
    case 3:
      return kw_ctrl_f(key);  // Ctrl before Shift
    default:
      return kw_alt_f(key);  // Alt before the others
  }
}

// Every capability this table knows, for one entry, in the order shared strings settle.
std::vector<CapMeaning> meanings(bool vt220_numbering) {
  std::vector<CapMeaning> all = NAMED;
  for (const Modified& m : MODIFIED) {
    for (int p = 2; p <= 8; ++p) {
      const int bits = p - 1;  // 1 Shift, 2 Alt, 4 Ctrl
      const uint16_t word = (bits & 2) != 0 ? 0 : (bits & 4) != 0 ? m.ctrl : m.plain;
      all.push_back({m.stem + std::to_string(p), word});
    }
  }
  for (int n = 0; n <= 63; ++n) {
    all.push_back({"kf" + std::to_string(n), function_key(n, vt220_numbering)});
  }
  return all;
}

// Loads an entry by name; false when this system lacks it.
bool load_entry(const char* name) {
  const int fd = open("/dev/null", O_WRONLY);
  int error = 0;
  const bool ok = setupterm(name, fd, &error) == 0;
  close(fd);
  return ok;
}

struct Row {
  std::string entry, cap, bytes;
  uint16_t key_word;
};

// The rows of one loaded entry: each key string that starts with ESC (others would be typed
// characters, which the decoder keeps as such), its first capability deciding.
std::vector<Row> rows_of(const char* entry, bool vt220_numbering) {
  std::vector<Row> rows;
  for (const CapMeaning& cap : meanings(vt220_numbering)) {
    const char* value = loaded_string(cap.name.c_str());
    if (value == nullptr || value[0] != '\033' || value[1] == '\0') continue;
    const std::string bytes = value;
    bool seen = false;
    for (const Row& row : rows) seen = seen || row.bytes == bytes;
    if (seen) continue;
    const uint16_t keypad = dec_keypad(bytes);
    rows.push_back({entry, cap.name, bytes, keypad != 0xFFFF ? keypad : cap.key_word});
  }
  return rows;
}

using Words = std::vector<uint16_t>;

void feed(const std::string& bytes, int64_t at, std::vector<TermKeyEvent>& out) {
  term_keys_feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at, out);
}

// The row's bytes and an 'x' right behind them: whole in one read, or a byte every gap ms and
// the 'x' gap ms after the last; then the pause runs out.
Words decode(const std::string& bytes, int gap) {
  term_keys_module_reset();
  TermKeysConfig config;
  config.lookup = loaded_string;
  term_keys_configure(config);
  std::vector<TermKeyEvent> out;
  int64_t now = 1000;
  if (gap == 0) {
    feed(bytes + "x", now, out);
  } else {
    for (char c : bytes + "x") {
      feed(std::string(1, c), now, out);
      now += gap;
    }
  }
  term_keys_expire(now + TERM_KEYS_PASTE_PAUSE_MS, out);
  Words words;
  for (const TermKeyEvent& e : out) words.push_back(e.key_word);
  return words;
}

// The entries, and whether each numbers its function keys as the VT220 does.
struct Entry {
  const char* name;
  bool vt220_numbering;
};
constexpr Entry ENTRIES[] = {
    {"putty", true},
    {"putty-256color", true},
    {"putty-sco", false},
    {"vt100", false},
    {"vt220", true},
    {"rxvt-unicode", true},
    {"rxvt-unicode-256color", true},
    {"linux", true},
    {"screen", false},
    {"screen-256color", false},
    {"tmux", false},
    {"tmux-256color", false},
    {"konsole", false},
    {"gnome", false},
    {"st", false},
    {"st-256color", false},
    {"alacritty", false},
    {"xterm-kitty", false},
    {"foot", false},
    {"mlterm", false},
    {"xterm", false},
    {"xterm-256color", false},
};

TEST(TermKeysTerminfo, EveryKeyStringOfDebiansEntriesIsItsPcKeyAndLeavesTheNextKey) {
  int rows_run = 0, entries_loaded = 0;
  for (const Entry& entry : ENTRIES) {
    if (!load_entry(entry.name)) {
      std::printf("terminfo entry %s is not installed: skipped\n", entry.name);
      continue;
    }
    ++entries_loaded;
    for (const Row& row : rows_of(entry.name, entry.vt220_numbering)) {
      Words expected;
      if (row.key_word != 0) expected.push_back(row.key_word);
      expected.push_back(KEY_X);
      for (int gap : {0, 300}) {
        EXPECT_EQ(decode(row.bytes, gap), expected)
            << row.entry << " " << row.cap << (gap == 0 ? " whole" : " 300 ms apart");
      }
      ++rows_run;
    }
    del_curterm(cur_term);
  }
  if (entries_loaded == 0) GTEST_SKIP() << "no terminfo entry of the list is installed";
  std::printf("%d rows from %d entries\n", rows_run, entries_loaded);
  EXPECT_GT(rows_run, 0);
}

}  // namespace
