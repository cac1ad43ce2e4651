// The terminal's key strings: the capabilities the decoder reads and the key each names, and
// the tree their bytes are kept in. A string goes in byte by byte, each byte one step from a
// node to a child; a node where a string ends holds its reading, settled as strings go in, so
// nothing is sorted. See term_keys_strings.h.
#include "term/term_keys_strings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "pc/pc_keys.h"

using keys_scan::Tok;
using keys_scan::Token;

namespace {

// How a capability's reading stands against the built-in reading of its bytes.
enum class Yield : uint8_t {
  Never,  // the entry's reading stays
  Fkey,   // kf13 on: a built-in function key stays (the VT220's F13-F20 are Shift-F3-F10)
  Key,    // kind, kri: a built-in key the PC has stays (rxvt's Shift-Up and -Down, CSI a, b)
};

// clang-format off
// The terminfo key capabilities read by name, and the PC key each names. The function keys
// (kf0-kf63) and the xterm names of modified keys (kUP3, kDC5, ...) are read by number in
// term_keys_configure. Mouse reports (kmous) are not read: the program never asks for them.
// Of two that share bytes and read alike, the one read first stays: Backspace and Enter come
// first, so that BS and DEL, CR and LF keep their common reading where the entry gives it.
struct CapKey {
  char name[6];  // held in the row, so that the table needs no relocation at start
  PcKey key;
  uint8_t mods;
  Yield yield = Yield::Never;
};
constexpr CapKey CAP_KEYS[] = {
    {"kbs",   PK_BACKSPACE, 0},
    {"kent",  PK_KP_ENTER,  0},
    {"kcuu1", PK_UP,        0},
    {"kcud1", PK_DOWN,      0},
    {"kcuf1", PK_RIGHT,     0},
    {"kcub1", PK_LEFT,      0},
    {"khome", PK_HOME,      0},
    {"kend",  PK_END,       0},
    {"kpp",   PK_PGUP,      0},
    {"knp",   PK_PGDN,      0},
    {"kich1", PK_INS,       0},
    {"kdch1", PK_DEL,       0},
    {"kcbt",  PK_BACKTAB,   0},
    {"kfnd",  PK_HOME,      0},           // VT220 Find and Select
    {"kslt",  PK_END,       0},
    {"kUP",   PK_UP,        PK_SHIFT},
    {"kDN",   PK_DOWN,      PK_SHIFT},
    {"kind",  PK_DOWN,      PK_SHIFT, Yield::Key},  // scroll forward and back: Shift-Down and
    {"kri",   PK_UP,        PK_SHIFT, Yield::Key},  // Shift-Up, where the bytes are no built-in
                                                     // key (rxvt's CSI a)
    {"khlp",  PK_ABSENT,    0},           // VT220 Help and Do
    {"krdo",  PK_ABSENT,    0},
    // The keypad by position (with NumLock off): corners, middle and the xterm edges.
    {"ka1",   PK_HOME,      0},
    {"ka2",   PK_UP,        0},
    {"ka3",   PK_PGUP,      0},
    {"kb1",   PK_LEFT,      0},
    {"kb2",   PK_KP_CENTER, 0},
    {"kb3",   PK_RIGHT,     0},
    {"kc1",   PK_END,       0},
    {"kc2",   PK_DOWN,      0},
    {"kc3",   PK_PGDN,      0},
    {"kbeg",  PK_KP_CENTER, 0},
    // The keypad by key (extended names of PuTTY's and xterm's entries).
    {"kpADD", PK_KP_PLUS,   0},
    {"kpSUB", PK_KP_MINUS,  0},
    {"kpMUL", PK_KP_STAR,   0},
    {"kpDIV", PK_KP_SLASH,  0},
    {"kpCMA", PK_KP_COMMA,  0},
    {"kpDOT", PK_DEL,       0},
    {"kpZRO", PK_INS,       0},
    {"kp1",   PK_END,       0},
    {"kp2",   PK_DOWN,      0},
    {"kp3",   PK_PGDN,      0},
    {"kp4",   PK_LEFT,      0},
    {"kp5",   PK_KP_CENTER, 0},
    {"kp6",   PK_RIGHT,     0},
    {"kp7",   PK_HOME,      0},
    {"kp8",   PK_UP,        0},
    {"kp9",   PK_PGUP,      0},
    {"kpNUM", PK_ABSENT,    0},
    {"kHOM",  PK_HOME,      PK_SHIFT},
    {"kEND",  PK_END,       PK_SHIFT},
    {"kLFT",  PK_LEFT,      PK_SHIFT},
    {"kRIT",  PK_RIGHT,     PK_SHIFT},
    {"kPRV",  PK_PGUP,      PK_SHIFT},
    {"kNXT",  PK_PGDN,      PK_SHIFT},
    {"kIC",   PK_INS,       PK_SHIFT},
    {"kDC",   PK_DEL,       PK_SHIFT},
};

// The xterm names of modified keys: the stem and a digit 2-8, the digit being xterm's modifier
// parameter (kUP5 is Ctrl-Up).
constexpr CapKey CAP_MODIFIED_STEMS[] = {
    {"kUP",  PK_UP,    0}, {"kDN",  PK_DOWN,  0}, {"kRIT", PK_RIGHT, 0}, {"kLFT", PK_LEFT, 0},
    {"kHOM", PK_HOME,  0}, {"kEND", PK_END,   0}, {"kPRV", PK_PGUP,  0}, {"kNXT", PK_PGDN, 0},
    {"kIC",  PK_INS,   0}, {"kDC",  PK_DEL,   0},
};
// clang-format on

// One node of the tree of the terminfo key strings: the byte that leads to it from its parent,
// its first child and next sibling, and the reading of the string that ends here, if one does.
// Node 0 is the root. Each string keeps one reading, settled as the strings go in: the lowest
// harm wins, and of equal harm the one read first.
struct CapNode {
  uint8_t byte = 0;
  uint16_t child = 0;     // first child (0: none)
  uint16_t sibling = 0;   // next child of the same parent (0: none)
  bool ends = false;      // a key string ends here
  TermKeyString reading;  // its key; the length counts for every node
  uint8_t harm = 0;       // 0 a function key, 1 nothing, 2 any other key
  int order = 0;          // the order read (the DEC keypad's reading before all)
};

constexpr std::size_t KEY_STRING_LIMIT = 64;  // longer key strings are not read

// The key strings, reset by assigning a fresh record.
struct StringsState {
  std::vector<CapNode> tree;                      // node 0 the root, once a string is read
  int readings = 0;                               // the readings put in so far
  bool lead[256] = {};                            // the bytes a key string starts with
  char last[KEY_STRING_LIMIT + 1] = {};           // the string put in last, and the nodes on
  uint16_t last_path[KEY_STRING_LIMIT + 1] = {};  // its way: a string sharing its start with
  std::size_t last_length = 0;                    // it (kf14 after kf13) starts from there
  bool utf8 = true;                               // the terminal's text is UTF-8
  Token (*builtin)(std::string_view) = nullptr;   // the built-in forms' reading
};

StringsState strings;

// The child of a node of the key-string tree by its byte, or 0.
uint16_t cap_child(uint16_t node, uint8_t byte) {
  for (uint16_t c = strings.tree[node].child; c != 0; c = strings.tree[c].sibling) {
    if (strings.tree[c].byte == byte) return c;
  }
  return 0;
}

// True for the DEC keypad's digits and point in SS3 form (ESC O p to ESC O y, ESC O n), which
// the terminals send for those keys whatever the entry calls them.
bool is_keypad_ss3(std::string_view bytes) {
  return bytes.size() == 3 && bytes[1] == 'O' &&
         ((bytes[2] >= 'p' && bytes[2] <= 'y') || bytes[2] == 'n');
}

// The harm of a key's reading: 0 a function key (types nothing, changes nothing, and is the
// key), 1 nothing at all, 2 a key that moves, edits or types.
uint8_t harm_of(PcKey key, uint8_t mods) {
  const uint16_t word = kw_key(key, mods);
  if (word == 0) return 1;
  return keys_scan::is_fkey(key) ? 0 : 2;
}

// The node of a string in the key-string tree, added with the nodes on its way. The part it
// shares with the string put in last is walked by that string's path, not searched again.
CapNode& cap_node(std::string_view bytes) {
  if (strings.tree.empty()) strings.tree.emplace_back();
  std::size_t at = 0;
  while (at < bytes.size() && at < strings.last_length && bytes[at] == strings.last[at]) ++at;
  uint16_t node = at == 0 ? 0 : strings.last_path[at - 1];
  for (; at < bytes.size(); ++at) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    uint16_t next = cap_child(node, byte);
    if (next == 0) {
      next = static_cast<uint16_t>(strings.tree.size());
      CapNode added;
      added.byte = byte;
      added.sibling = strings.tree[node].child;
      added.reading.length = static_cast<uint8_t>(strings.tree[node].reading.length + 1);
      strings.tree.push_back(added);
      strings.tree[node].child = next;
    }
    node = next;
    strings.last[at] = bytes[at];
    strings.last_path[at] = node;
  }
  strings.last_length = bytes.size();
  return strings.tree[node];
}

// Adds one reading of a string (order -1: the DEC keypad's, else the next in reading order);
// it replaces the string's reading of higher harm, or of equal harm read later.
void push_cap(std::string_view bytes, PcKey key, uint8_t mods, uint8_t harm, int order) {
  CapNode& node = cap_node(bytes);
  strings.lead[static_cast<uint8_t>(bytes[0])] = true;
  if (node.ends && (node.harm < harm || (node.harm == harm && node.order < order))) return;
  node.ends = true;
  node.reading.key = key;
  node.reading.mods = mods;
  node.harm = harm;
  node.order = order;
}

// The bytes a terminal sends for a key string, in buffer: an 8-bit CSI or SS3 as its ESC form,
// and NUL where terminfo writes 80h; empty when the string is empty or longer than
// KEY_STRING_LIMIT.
std::string_view key_bytes(const char* value, char (&buffer)[KEY_STRING_LIMIT + 1]) {
  const std::size_t raw = std::strlen(value);
  if (raw > KEY_STRING_LIMIT) return {};
  std::size_t length = 0;
  const auto first = static_cast<uint8_t>(value[0]);
  if (first == 0x9B || first == 0x8F) {
    buffer[length++] = '\x1b';
    buffer[length++] = first == 0x9B ? '[' : 'O';
    ++value;
  }
  for (; *value != '\0'; ++value) buffer[length++] = *value == '\x80' ? '\0' : *value;
  return {buffer, length};
}

// Adds the key string of a capability, when the entry has one the decoder can read: one that
// starts with a control byte other than a lone ESC (an 8-bit CSI or SS3 as its ESC form), or
// in UTF-8 with a byte no character starts with. Strings that start with a character would
// take typed characters away. terminfo writes NUL as 80h.
void add_cap(const char* (*lookup)(const char*), const char* name, PcKey key, uint8_t mods,
             Yield yield) {
  const char* value = lookup(name);
  if (value == nullptr) return;
  char buffer[KEY_STRING_LIMIT + 1];
  const std::string_view bytes = key_bytes(value, buffer);
  if (bytes.empty()) return;
  const auto lead = static_cast<uint8_t>(bytes[0]);
  const bool control = lead < 0x20 || lead == 0x7F;
  const bool never_text = strings.utf8 && lead >= 0x80 && (lead < 0xC2 || lead > 0xF4);
  if ((!control && !never_text) || bytes == "\x1b") return;
  if (yield != Yield::Never && bytes.size() > 1 && bytes[0] == '\x1b' && bytes[1] != '\x1b') {
    const Token builtin = strings.builtin(bytes);
    const bool stays = builtin.kind == Tok::Key && builtin.used == bytes.size() &&
                       (yield == Yield::Key ? kw_key(builtin.key, builtin.mods) != 0
                                            : keys_scan::is_fkey(builtin.key));
    if (stays) key = builtin.key, mods = builtin.mods;
  }
  if (is_keypad_ss3(bytes)) {  // the keypad's key, which only a function key there beats
    const Token keypad = strings.builtin(bytes);
    const uint8_t harm = std::min<uint8_t>(harm_of(keypad.key, keypad.mods), 1);
    push_cap(bytes, keypad.key, keypad.mods, harm, -1);
  }
  push_cap(bytes, key, mods, harm_of(key, mods), strings.readings++);
}

// The names of the function key capabilities, kf0-kf63, made once at compile time.
struct CapName {
  char text[8] = {};
};
constexpr CapName number_name(const char* stem, int number) {
  CapName name;
  std::size_t at = 0;
  for (; *stem != '\0' && at + 3 < sizeof name.text; ++stem) name.text[at++] = *stem;
  if (number >= 10) name.text[at++] = static_cast<char>('0' + number / 10);
  name.text[at] = static_cast<char>('0' + number % 10);
  return name;
}
constexpr auto FKEY_NAMES = [] {
  std::array<CapName, 64> names{};
  for (int n = 0; n < 64; ++n) names[static_cast<std::size_t>(n)] = number_name("kf", n);
  return names;
}();
// The xterm names of modified keys, by stem and modifier parameter 2-8 (kUP2 ... kDC8).
constexpr int STEMS = sizeof CAP_MODIFIED_STEMS / sizeof CAP_MODIFIED_STEMS[0];
constexpr auto MODIFIED_NAMES = [] {
  std::array<std::array<CapName, 7>, STEMS> names{};
  for (int stem = 0; stem < STEMS; ++stem) {
    for (int param = 2; param <= 8; ++param) {
      names[static_cast<std::size_t>(stem)][static_cast<std::size_t>(param - 2)] =
          number_name(CAP_MODIFIED_STEMS[stem].name, param);
    }
  }
  return names;
}();

// The function key capabilities: kf1-kf12 are F1-F12 (kf0 is F10), and kf13-kf63 follow
// ncurses' numbering: twelve each of Shift, Ctrl, Ctrl-Shift, Alt and Alt-Shift.
void add_function_caps(const char* (*lookup)(const char*)) {
  constexpr uint8_t GROUP_MODS[] = {0,      PK_SHIFT,         PK_CTRL, PK_CTRL | PK_SHIFT,
                                    PK_ALT, PK_ALT | PK_SHIFT};
  add_cap(lookup, FKEY_NAMES[0].text, PK_F10, 0, Yield::Never);
  for (int n = 1; n <= 63; ++n) {
    const auto key = static_cast<PcKey>(PK_F1 + (n - 1) % 12);
    add_cap(lookup, FKEY_NAMES[static_cast<std::size_t>(n)].text, key, GROUP_MODS[(n - 1) / 12],
            n > 12 ? Yield::Fkey : Yield::Never);
  }
}

// The xterm names of modified keys (kUP3 ... kDC8).
void add_modified_caps(const char* (*lookup)(const char*)) {
  for (int stem = 0; stem < STEMS; ++stem) {
    for (int param = 2; param <= 8; ++param) {
      uint8_t mods = 0;
      keys_scan::xterm_mods(param, &mods);
      add_cap(
          lookup,
          MODIFIED_NAMES[static_cast<std::size_t>(stem)][static_cast<std::size_t>(param - 2)].text,
          CAP_MODIFIED_STEMS[stem].key, mods, Yield::Never);
    }
  }
}

}  // namespace

// Reads the capabilities of CAP_KEYS, kf0-kf63 and the xterm names of modified keys (add_cap
// says which strings stay, push_cap which reading).
void term_keys_strings_load(const char* (*lookup)(const char*), bool utf8,
                            Token (*builtin)(std::string_view)) {
  term_keys_strings_reset();
  strings.utf8 = utf8;
  strings.builtin = builtin;
  strings.tree.reserve(512);
  for (const CapKey& cap : CAP_KEYS) add_cap(lookup, cap.name, cap.key, cap.mods, cap.yield);
  add_function_caps(lookup);
  add_modified_caps(lookup);
}

// One step down the tree a byte of s.
bool term_keys_strings_match(std::string_view s, const TermKeyString** found) {
  *found = nullptr;
  if (strings.tree.empty()) return false;
  uint16_t node = 0;
  for (char c : s) {
    node = cap_child(node, static_cast<uint8_t>(c));
    if (node == 0) return false;
    if (strings.tree[node].ends) *found = &strings.tree[node].reading;
  }
  return strings.tree[node].child != 0;
}

// True when a key string starts with the byte.
bool term_keys_strings_lead(uint8_t byte) {
  return strings.lead[byte];
}

// A fresh record.
void term_keys_strings_reset() {
  strings = StringsState{};
}
