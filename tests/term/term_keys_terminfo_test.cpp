// The key decoder against the terminfo database: every entry installed on this system, each of
// its key capabilities fed whole, one byte every 300 ms, and with a typed key right behind it,
// must give the PC key that capability names (where two capabilities share bytes, the reading
// that types nothing and changes nothing), never a character that is not that key's, and leave
// the typed key alone. The expected keys come from the capability names and the PC's key words,
// written out here; an entry that cannot be loaded, and a string the decoder cannot read, is
// reported as a skipped line. Then the pairs a real terminal sends, per emulator and TERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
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

const uint16_t KEY_X = kw_char('x');
constexpr uint16_t NOT_ONE_KEY = 0xFFFF;

// The PC's key words of the cursor keys with xterm's modifier parameter p (2-8): Shift leaves
// them as they are, Ctrl gives the Ctrl forms BIOS function 00h has, Alt gives nothing.
struct Modified {
  const char* stem;
  uint16_t plain, ctrl;
};
// clang-format off
constexpr Modified MODIFIED[] = {
    {"kUP",  KW_UP,    0},             {"kDN",  KW_DOWN, 0},
    {"kLFT", KW_LEFT,  KW_CTRL_LEFT},  {"kRIT", KW_RIGHT, KW_CTRL_RIGHT},
    {"kHOM", KW_HOME,  KW_CTRL_HOME},  {"kEND", KW_END,  KW_CTRL_END},
    {"kPRV", KW_PGUP,  KW_CTRL_PGUP},  {"kNXT", KW_PGDN, KW_CTRL_PGDN},
    {"kIC",  KW_INS,   0},             {"kDC",  KW_DEL,  0},
};

// A capability and the PC key it stands for (0: a key the PC lacks, dropped).
struct CapMeaning {
  std::string name;
  uint16_t key_word;
};

// The named keys, in the order that settles a tie between two of equal harm: Backspace and
// Enter first (BS and DEL, CR and LF keep their common reading where the entry gives it).
const std::vector<CapMeaning> NAMED = {
    {"kbs",   KW_BACKSPACE}, {"kent", KW_ENTER},
    {"kcuu1", KW_UP},    {"kcud1", KW_DOWN},   {"kcuf1", KW_RIGHT}, {"kcub1", KW_LEFT},
    {"khome", KW_HOME},  {"kend",  KW_END},    {"kpp",   KW_PGUP},  {"knp",   KW_PGDN},
    {"kich1", KW_INS},   {"kdch1", KW_DEL},    {"kcbt",  KW_SHIFT_TAB},
    {"kfnd",  KW_HOME},  {"kslt",  KW_END},    {"kUP",   KW_UP},    {"kDN",   KW_DOWN},
    {"kind",  KW_DOWN},  {"kri",   KW_UP},     {"khlp",  0},        {"krdo",  0},
    {"ka1",   KW_HOME},  {"ka2",   KW_UP},     {"ka3",   KW_PGUP},
    {"kb1",   KW_LEFT},  {"kb2",   0},         {"kb3",   KW_RIGHT},
    {"kc1",   KW_END},   {"kc2",   KW_DOWN},   {"kc3",   KW_PGDN},  {"kbeg",  0},
    {"kpADD", KW_KP_PLUS},   {"kpSUB", KW_KP_MINUS},  {"kpMUL", KW_KP_STAR},
    {"kpDIV", KW_KP_SLASH},  {"kpCMA", KW_KP_COMMA},  {"kpDOT", KW_DEL},
    {"kpZRO", KW_INS},       {"kp1",   KW_END},
    {"kp2",   KW_DOWN},  {"kp3",   KW_PGDN},   {"kp4",   KW_LEFT},  {"kp5",   0},
    {"kp6",   KW_RIGHT}, {"kp7",   KW_HOME},   {"kp8",   KW_UP},    {"kp9",   KW_PGUP},
    {"kpNUM", 0},
    {"kHOM",  KW_HOME},  {"kEND",  KW_END},    {"kLFT",  KW_LEFT},  {"kRIT",  KW_RIGHT},
    {"kPRV",  KW_PGUP},  {"kNXT",  KW_PGDN},   {"kIC",   KW_INS},   {"kDC",   KW_DEL},
};

// The DEC keypad's keys in application mode (ESC O p to ESC O y, ESC O n: 0-9 and the point)
// with NumLock off, which terminals send whatever capability an entry files them under.
uint16_t dec_keypad(const std::string& bytes) {
  const uint16_t digits[] = {KW_INS, KW_END,   KW_DOWN, KW_PGDN, KW_LEFT,
                             0,      KW_RIGHT, KW_HOME, KW_UP,   KW_PGUP};
  if (bytes.size() != 3 || bytes[0] != '\033' || bytes[1] != 'O') return NOT_ONE_KEY;
  if (bytes[2] == 'n') return KW_DEL;
  if (bytes[2] >= 'p' && bytes[2] <= 'y') return digits[bytes[2] - 'p'];
  return NOT_ONE_KEY;
}
// clang-format on

// The PC key of kfN by ncurses' numbering: F13-F63 are Shift, Ctrl, Ctrl-Shift, Alt and
// Alt-Shift with F1-F12.
uint16_t function_key(int n) {
  if (n == 0) return kw_f(10);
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

// True for a key word of F1-F10 with or without Shift, Ctrl or Alt.
bool is_function_word(uint16_t word) {
  const int scan = word >> 8;
  return (word & 0xFF) == 0 && ((scan >= 0x3B && scan <= 0x44) || (scan >= 0x54 && scan <= 0x71));
}

// True for a key word that types a character.
bool types(uint16_t word) {
  const int ch = word & 0xFF;
  return ch >= 0x20 && ch != 0x7F;
}

// 0 a function key (types nothing, changes nothing in the editor), 1 nothing, 2 any other.
int harm(uint16_t word) {
  if (word == 0) return 1;
  return is_function_word(word) ? 0 : 2;
}

using Words = std::vector<uint16_t>;

void feed(const std::string& bytes, int64_t at, std::vector<TermKeyEvent>& out) {
  term_keys_feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at, out);
}

Words words_of(const std::vector<TermKeyEvent>& events) {
  Words words;
  for (const TermKeyEvent& e : events) words.push_back(e.key_word);
  return words;
}

// Configures the decoder afresh with lookup as the entry (nullptr: the built-in forms alone).
void configure(const char* (*lookup)(const char*)) {
  term_keys_module_reset();
  TermKeysConfig config;
  config.lookup = lookup;
  term_keys_configure(config);
}

// Decodes bytes as the terminal would send them, as the decoder stands: whole in one read, or
// a byte every gap ms; then a typed key (none for 0) gap ms after the last (in the same read
// when whole); then the pause runs out. A letter typed long after, whose word is not kept,
// leaves the decoder as a key would (a CR is the last key no more).
Words run(const std::string& bytes, int gap, char key_behind) {
  std::vector<TermKeyEvent> out;
  int64_t now = 1000;
  const std::string all = key_behind != 0 ? bytes + key_behind : bytes;
  if (gap == 0) {
    feed(all, now, out);
  } else {
    for (char c : all) {
      feed(std::string(1, c), now, out);
      now += gap;
    }
  }
  term_keys_expire(now + TERM_KEYS_PASTE_PAUSE_MS, out);
  const Words words = words_of(out);
  feed("q", now + 2 * TERM_KEYS_PASTE_PAUSE_MS, out);
  return words;
}

// run with the decoder configured afresh.
Words decode(const char* (*lookup)(const char*), const std::string& bytes, int gap,
             char key_behind) {
  configure(lookup);
  return run(bytes, gap, key_behind);
}

// What the bytes are without any entry: the one key word of the built-in forms, or NOT_ONE_KEY.
uint16_t builtin_word(const std::string& bytes) {
  const Words words = decode(nullptr, bytes, 0, 0);
  if (words.size() > 1) return NOT_ONE_KEY;
  return words.empty() ? 0 : words[0];
}

// A terminfo string as a UTF-8 terminal sends it: terminfo writes NUL as 80h, and an 8-bit CSI
// or SS3 comes in UTF-8 (c2 = "\xc2"), or, with c2 = "\033" and its second byte taken down
// by 40h, in its 7-bit form, which is the same key.
std::string as_sent(const char* value, const char* c2 = "\xc2") {
  std::string bytes;
  for (const char* p = value; *p != '\0'; ++p) {
    const auto b = static_cast<uint8_t>(*p);
    if (b == 0x80) {
      bytes.push_back('\0');
    } else if (p == value && (b == 0x9B || b == 0x8F)) {
      bytes += c2;
      bytes.push_back(static_cast<char>(c2[0] == '\033' ? b - 0x40 : b));
    } else {
      bytes.push_back(*p);
    }
  }
  return bytes;
}

// True for a function key in the common forms (xterm, VT220, rxvt, Linux console): SS3 P-S
// (with a modifier), CSI 1;m P-S, CSI [ A-E, CSI n ~ (;m), CSI n $ ^ @ with n a VT220
// function key number.
bool common_fkey(const std::string& s) {
  constexpr int NUMBERS[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                             23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  if (s.size() < 3 || s[0] != '\033') return false;
  const char last = s.back();
  if (s[1] == 'O') return last >= 'P' && last <= 'S';
  if (s[1] != '[') return false;
  if (s.size() == 4 && s[2] == '[') return last >= 'A' && last <= 'E';
  if (s.starts_with("\033[1;")) return last >= 'P' && last <= 'S';
  if (std::strchr("~$^@", last) == nullptr) return false;
  const int number = std::atoi(s.c_str() + 2);
  return std::find(std::begin(NUMBERS), std::end(NUMBERS), number) != std::end(NUMBERS);
}

// Why the decoder cannot read a key string as a key, or nullptr: one that starts with a
// character would take typed characters away, ESC alone is the Esc key.
const char* unreadable(const char* value) {
  const auto lead = static_cast<uint8_t>(value[0]);
  if (std::strlen(value) > 64) return "longer than any key string the decoder keeps";
  if (std::strcmp(value, "\033") == 0) return "ESC alone, which is the Esc key";
  const bool control = lead < 0x20 || lead == 0x7F || lead == 0x80 || lead == 0x8F || lead == 0x9B;
  const bool never_text = lead >= 0x80 && (lead < 0xC2 || lead > 0xF4);
  if (!control && !never_text) return "it starts with a character, which stays typed";
  return nullptr;
}

// Every capability this test knows, in the order that settles ties.
std::vector<CapMeaning> meanings() {
  std::vector<CapMeaning> all = NAMED;
  for (int n = 0; n <= 63; ++n) all.push_back({"kf" + std::to_string(n), function_key(n)});
  for (const Modified& m : MODIFIED) {
    for (int p = 2; p <= 8; ++p) {
      const int bits = p - 1;  // 1 Shift, 2 Alt, 4 Ctrl
      const uint16_t word = (bits & 2) != 0 ? 0 : (bits & 4) != 0 ? m.ctrl : m.plain;
      all.push_back({m.stem + std::to_string(p), word});
    }
  }
  return all;
}

// A capability's reading of its bytes (in their 7-bit form). Where the VT220's numbering
// differs from ncurses' (kf13 on: rxvt's and the Linux console's CSI 25~ is Shift-F3), the
// function key the bytes are in the common forms stays; kind and kri name scroll functions,
// so a key the PC has that the bytes are as one CSI or SS3 (rxvt's Shift-Up CSI a) stays too.
bool one_sequence(const std::string& s);
uint16_t reading(const CapMeaning& cap, const std::string& bytes) {
  const bool high_fkey = cap.name.size() > 2 && cap.name.starts_with("kf") &&
                         std::isdigit(static_cast<unsigned char>(cap.name[2])) != 0 &&
                         std::stoi(cap.name.substr(2)) > 12;
  const bool scroll = cap.name == "kind" || cap.name == "kri";
  if (!high_fkey && !scroll) return cap.key_word;
  const uint16_t builtin = builtin_word(bytes);
  if (high_fkey && common_fkey(bytes)) return builtin;
  const bool builtin_key = one_sequence(bytes) && builtin != 0 && builtin != NOT_ONE_KEY;
  if (scroll && builtin_key && !types(builtin)) return builtin;
  return cap.key_word;
}

// One key string of an entry (as sent, and in its 7-bit form) and the key it must give.
struct Row {
  std::string cap, bytes, form;
  uint16_t key_word;
  int harm, order;
};

// Prints what the running test leaves out: "<test>: skipped: <reason>".
void print_skipped(const std::string& reason) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::printf("%s.%s: skipped: %s\n", test->test_suite_name(), test->name(), reason.c_str());
}

// The rows of the loaded entry, one per string: of the readings of a string (its
// capabilities', and the DEC keypad's for ESC O p-y, n) the least harmful, and of equal harm
// the DEC keypad's, then the first capability's.
std::vector<Row> rows_of(const char* entry, int* unread) {
  std::vector<Row> rows;
  int order = 0;
  for (const CapMeaning& cap : meanings()) {
    const char* value = loaded_string(cap.name.c_str());
    ++order;
    if (value == nullptr || value[0] == '\0') continue;
    if (const char* why = unreadable(value)) {
      print_skipped(std::string(entry) + " " + cap.name + ": " + why);
      ++*unread;
      continue;
    }
    const std::string bytes = as_sent(value), form = as_sent(value, "\033");
    Row row{cap.name, bytes, form, reading(cap, form), 0, order};
    row.harm = harm(row.key_word);
    // The DEC keypad's key ranks with no key at all: only a function key there beats it.
    const uint16_t keypad = dec_keypad(form);
    if (keypad != NOT_ONE_KEY && std::min(harm(keypad), 1) <= row.harm) {
      row.key_word = keypad;
      row.harm = std::min(harm(keypad), 1);
      row.order = 0;
    }
    bool merged = false;
    for (Row& other : rows) {
      if (other.form != form) continue;
      merged = true;
      if (std::make_pair(row.harm, row.order) < std::make_pair(other.harm, other.order))
        other = row;
    }
    if (!merged) rows.push_back(row);
  }
  return rows;
}

// The entries on this system: each file under the terminfo folders once, by name.
std::vector<std::string> installed_entries() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::set<std::string> seen_names;
  std::set<std::pair<dev_t, ino_t>> seen_files;
  for (const char* top : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end;
         it.increment(error)) {
      struct stat st {};
      if (it->is_directory() || stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        continue;
      const std::string name = it->path().filename();
      if (it.depth() != 1 || !seen_files.insert({st.st_dev, st.st_ino}).second) continue;
      if (seen_names.insert(name).second) names.push_back(name);
    }
  }
  return names;
}

// Loads an entry by name (a hardcopy one too, whose key strings terminfo still gives); false,
// with the reason, when it cannot be loaded.
bool load_entry(const std::string& name, const char** why) {
  const int fd = open("/dev/null", O_WRONLY);
  int error = 0;
  TERMINAL* before = cur_term;
  const int result = setupterm(name.c_str(), fd, &error);
  close(fd);
  if (result == 0 || (error == 1 && cur_term != nullptr && cur_term != before)) return true;
  *why = error == 0 ? "terminfo finds no usable entry of that name (a generic one)"
                    : "terminfo cannot load it";
  return false;
}

// A letter to type right behind a row's string that does not go on into a longer key string
// of the entry (there it would be part of that key).
char typed_key(const Row& row, const std::vector<Row>& rows) {
  for (char c : std::string("xqzj")) {
    const std::string longer = row.bytes + c;
    bool continues = false;
    for (const Row& other : rows) continues = continues || other.bytes.starts_with(longer);
    if (!continues) return c;
  }
  return 'x';
}

// Entries Debian's users meet most: reported when this system lacks one.
constexpr const char* COMMON_ENTRIES[] = {
    "putty",
    "putty-256color",
    "putty-sco",
    "vt100",
    "vt220",
    "rxvt-unicode",
    "rxvt-unicode-256color",
    "linux",
    "screen",
    "screen-256color",
    "tmux",
    "tmux-256color",
    "konsole",
    "gnome",
    "st",
    "st-256color",
    "alacritty",
    "xterm-kitty",
    "foot",
    "mlterm",
    "xterm",
    "xterm-256color",
};

TEST(TermKeysTerminfo, EveryKeyStringOfEveryInstalledEntryIsItsPcKeyAndLeavesTheNextKey) {
  const std::vector<std::string> entries = installed_entries();
  // By loading it: the list has each file once, under one of its names (stterm, not st).
  for (const char* name : COMMON_ENTRIES) {
    const char* why = nullptr;
    if (!load_entry(name, &why)) {
      print_skipped(std::string("terminfo entry ") + name + " is not installed");
      continue;
    }
    del_curterm(cur_term);
    cur_term = nullptr;
  }
  if (entries.empty()) {
    print_skipped("no terminfo database on this system (Debian package ncurses-base)");
    GTEST_SKIP() << "no terminfo database on this system (Debian package ncurses-base)";
  }
  int rows_run = 0, loaded = 0, unread = 0;
  for (const std::string& entry : entries) {
    const char* why = nullptr;
    if (!load_entry(entry, &why)) {
      print_skipped(entry + ": " + why);  // one of the database's, generic or broken
      continue;
    }
    ++loaded;
    // One decoder for the entry's rows, as the program has one for all keys.
    const std::vector<Row> rows = rows_of(entry.c_str(), &unread);
    configure(loaded_string);
    for (const Row& row : rows) {
      const char typed = typed_key(row, rows);
      Words alone, behind;
      if (row.key_word != 0) alone.push_back(row.key_word);
      behind = alone;
      behind.push_back(kw_char(static_cast<uint8_t>(typed)));
      const std::string where = entry + " " + row.cap;
      EXPECT_EQ(run(row.bytes, 0, 0), alone) << where << " whole";
      EXPECT_EQ(run(row.bytes, 0, typed), behind) << where << " and " << typed;
      EXPECT_EQ(run(row.bytes, 300, typed), behind) << where << " 300 ms a byte";
      ++rows_run;
    }
    del_curterm(cur_term);
    cur_term = nullptr;
  }
  std::printf("%d key strings of %d entries (of %zu names); %d strings not read\n", rows_run,
              loaded, entries.size(), unread);
  EXPECT_GT(rows_run, 0);
}

// True for one whole CSI (ESC [, parameter bytes, intermediate bytes, a final byte) or SS3
// (ESC O, digits and ';', a final byte), other than the X10 mouse and Linux F-key prefixes.
bool one_sequence(const std::string& s) {
  if (s.size() < 3 || s[0] != '\033' || (s[1] != '[' && s[1] != 'O')) return false;
  if (s[1] == '[' && (s[2] == 'M' || s[2] == '[')) return false;
  std::size_t i = 2;
  const char* params = s[1] == '[' ? "0123456789:;<=>?" : "0123456789;";
  while (i < s.size() && s[i] != '\0' && std::strchr(params, s[i]) != nullptr) ++i;
  while (s[1] == '[' && i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  return i + 1 == s.size() && s[i] >= 0x40 && s[i] <= 0x7E;
}

// Under the built-in forms alone (a TERM that does not fit the terminal), every key string of
// every entry that is one CSI or SS3 sequence is a key or nothing, never a typed character but
// the keypad's operators' (SS3 j k l m o X: * + , - / =, those keys in every terminal).
TEST(TermKeysTerminfo, NoEntrysCsiOrSs3KeyStringTypesACharacterUnderAnother) {
  std::set<std::string> strings;
  for (const std::string& entry : installed_entries()) {
    const char* why = nullptr;
    if (!load_entry(entry, &why)) continue;
    for (const CapMeaning& cap : meanings()) {
      const char* value = loaded_string(cap.name.c_str());
      if (value != nullptr && one_sequence(value)) strings.insert(value);
    }
    del_curterm(cur_term);
    cur_term = nullptr;
  }
  if (strings.empty()) {
    print_skipped("no terminfo database on this system (Debian package ncurses-base)");
    GTEST_SKIP() << "no terminfo database on this system (Debian package ncurses-base)";
  }
  for (const std::string& bytes : strings) {
    const bool keypad_operator =
        bytes.size() == 3 && bytes[1] == 'O' && std::strchr("jklmoX", bytes[2]);
    const Words words = decode(nullptr, bytes, 0, 0);
    EXPECT_LE(words.size(), 1u) << "\\E" << bytes.substr(1);
    for (uint16_t word : words) {
      EXPECT_TRUE(!types(word) || keypad_operator)
          << "\\E" << bytes.substr(1) << " types " << std::hex << word;
    }
  }
}

// What real terminals send, under the TERM each sets or is run with: the keypad in numeric
// mode (End, Down, PgDn with NumLock off, then 1 and 3 with it on), the strings two
// capabilities share, and the keys whose bytes another terminal means otherwise.
struct Sent {
  const char* entry;
  std::string bytes;
  Words words;
  bool at_once = false;  // bytes a terminal writes together (a click): not fed 300 ms apart
};

TEST(TermKeysTerminfo, WhatRealTerminalsSendIsThePcKeyTheUserPressed) {
  const Words numeric_keypad = {KW_END, KW_DOWN, KW_PGDN, kw_char('1'), kw_char('3')};
  // clang-format off
  const Sent sent[] = {
      {"xterm",                 "\033[4~\033OB\033[6~13", numeric_keypad},  // pterm
      {"putty",                 "\033[4~\033OB\033[6~13", numeric_keypad},
      {"putty-256color",        "\033[4~\033OB\033[6~13", numeric_keypad},
      {"rxvt-unicode-256color", "\033[8~\033OB\033[6~13", numeric_keypad},
      {"st-256color",           "\033[4~\033OB\033[6~13", numeric_keypad},
      {"mlterm",                "\033OF\033OB\033[6~13",  numeric_keypad},
      {"rxvt-unicode-256color", "\033Oq\033Or\033Os\033Ow", {KW_END, KW_DOWN, KW_PGDN, KW_HOME}},
      {"putty-vt100",           "\033OP\033OQ\033OR\033OS", {kw_f(1), kw_f(2), kw_f(3), kw_f(4)}},
      {"Eterm",                 "\033[28~",          {kw_shift_f(5)}},
      {"screen.rxvt",           "\033[a\033[b",      {KW_UP, KW_DOWN}},
      {"Eterm",                 "\033[a\033[b",      {KW_UP, KW_DOWN}},
      {"aterm",                 "\033[a\033[b",      {KW_UP, KW_DOWN}},
      {"cons25",                "\177\b",            {KW_DEL, KW_BACKSPACE}},
      {"sun",                   "\177\b",            {KW_DEL, KW_BACKSPACE}},
      {"scoansi",               "\177\b",            {KW_DEL, KW_BACKSPACE}},
      {"interix",               "\177\b",            {KW_DEL, KW_BACKSPACE}},
      {"xterm-256color",        "\177",              {KW_BACKSPACE}},
      {"linux",                 "\177",              {KW_BACKSPACE}},
      {"putty-sco",             "\033[M!",           {kw_f(1), kw_char('!')}},
      {"cons25",                "\033[M!",           {kw_f(1), kw_char('!')}},
      {"scoansi",               "\033[M!",           {kw_f(1), kw_char('!')}},
      {"xterm-256color",        "\033[M !!a",        {kw_char('a')}, true},  // a click, then a key
      {"screen",                "\033[M !!a",        {kw_char('a')}, true},
      {"linux",                 "\033[P\033[[A",     {kw_f(1)}},  // Pause, then F1
      {"xterm-256color",        "\033 \033[32;5u",   {KW_SPACE, KW_SPACE}},
      {"xterm-256color",        "\033Pa\033]b",      {kw_alt('p'), kw_char('a'), kw_char('b')}},
  };
  // clang-format on
  int run = 0;
  for (const Sent& row : sent) {
    const char* why = nullptr;
    if (!load_entry(row.entry, &why)) {
      print_skipped(std::string("terminfo entry ") + row.entry + " does not load (" + why + ")");
      continue;
    }
    Words expected = row.words;
    expected.push_back(KEY_X);
    EXPECT_EQ(decode(loaded_string, row.bytes, 0, 'x'), expected) << row.entry << " whole";
    if (!row.at_once) {
      EXPECT_EQ(decode(loaded_string, row.bytes, 300, 'x'), expected) << row.entry << " 300 ms";
    }
    del_curterm(cur_term);
    cur_term = nullptr;
    ++run;
  }
  if (run == 0) {
    print_skipped("none of the entries loads (Debian package ncurses-base)");
    GTEST_SKIP() << "none of the entries loads (Debian package ncurses-base)";
  }
}

}  // namespace
