// The key decoder: terminal input bytes to BIOS key words, by scanning the unfinished bytes
// from their start each time one more arrives. A scan yields a token: a known key with its
// modifiers, a character, something to drop, the start of a string or of a paste, or "more
// bytes needed".
#include "term/term_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "pc/pc_cp865.h"
#include "pc/pc_keys.h"
#include "pc/pc_utf8.h"

namespace {

// ---- Key names ----

// xterm numbers its modifiers as bits (its parameter is 1 + these): 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta; the PC's bits are the first three.
static_assert(PK_SHIFT == 1 && PK_ALT == 2 && PK_CTRL == 4, "xterm's modifier bits");

// clang-format off
// CSI n ~ (VT220, xterm, rxvt, Linux console): the key of each n, and the Shift that rxvt and
// the Linux console fold into 25-34 (their F13-F20: Shift-F3 to Shift-F10).
struct TildeKey {
  int number;
  PcKey key;
  uint8_t mods;
};
constexpr TildeKey TILDE_KEYS[] = {
    {1,  PK_HOME,  0},          // VT220 Find
    {2,  PK_INS,   0},
    {3,  PK_DEL,   0},
    {4,  PK_END,   0},          // VT220 Select
    {5,  PK_PGUP,  0},
    {6,  PK_PGDN,  0},
    {7,  PK_HOME,  0},          // rxvt
    {8,  PK_END,   0},          // rxvt
    {11, PK_F1,    0},
    {12, PK_F2,    0},
    {13, PK_F3,    0},
    {14, PK_F4,    0},
    {15, PK_F5,    0},
    {17, PK_F6,    0},
    {18, PK_F7,    0},
    {19, PK_F8,    0},
    {20, PK_F9,    0},
    {21, PK_F10,   0},
    {23, PK_F11,   0},
    {24, PK_F12,   0},
    {25, PK_F3,    PK_SHIFT},
    {26, PK_F4,    PK_SHIFT},
    {28, PK_F5,    PK_SHIFT},
    {29, PK_F6,    PK_SHIFT},
    {31, PK_F7,    PK_SHIFT},
    {32, PK_F8,    PK_SHIFT},
    {33, PK_F9,    PK_SHIFT},
    {34, PK_F10,   PK_SHIFT},
};

// The final byte of a CSI or SS3 key and its key; rxvt's lowercase finals carry a modifier.
struct FinalKey {
  char final_byte;
  PcKey key;
  uint8_t mods;
};
constexpr FinalKey CSI_FINALS[] = {
    {'A', PK_UP,      0},
    {'B', PK_DOWN,    0},
    {'C', PK_RIGHT,   0},
    {'D', PK_LEFT,    0},
    {'H', PK_HOME,    0},
    {'F', PK_END,     0},
    {'P', PK_F1,      0},
    {'Q', PK_F2,      0},
    {'R', PK_F3,      0},
    {'S', PK_F4,      0},
    {'Z', PK_BACKTAB, 0},
    {'a', PK_UP,      PK_SHIFT},  // rxvt
    {'b', PK_DOWN,    PK_SHIFT},
    {'c', PK_RIGHT,   PK_SHIFT},
    {'d', PK_LEFT,    PK_SHIFT},
};
constexpr FinalKey SS3_FINALS[] = {
    {'A', PK_UP,        0},
    {'B', PK_DOWN,      0},
    {'C', PK_RIGHT,     0},
    {'D', PK_LEFT,      0},
    {'H', PK_HOME,      0},
    {'F', PK_END,       0},
    {'P', PK_F1,        0},
    {'Q', PK_F2,        0},
    {'R', PK_F3,        0},
    {'S', PK_F4,        0},
    {'M', PK_KP_ENTER,  0},
    {'E', PK_KP_CENTER, 0},
    {'a', PK_UP,        PK_CTRL},  // rxvt
    {'b', PK_DOWN,      PK_CTRL},
    {'c', PK_RIGHT,     PK_CTRL},
    {'d', PK_LEFT,      PK_CTRL},
    {'j', PK_KP_STAR,   0},
    {'k', PK_KP_PLUS,   0},
    {'l', PK_KP_COMMA,  0},
    {'m', PK_KP_MINUS,  0},
    {'o', PK_KP_SLASH,  0},
    // The DEC keypad's 0-9 and point, sent in keypad application mode: the PC's keypad keys
    // with NumLock off (with NumLock on the terminal sends the digit itself).
    {'n', PK_DEL,       0},
    {'p', PK_INS,       0},
    {'q', PK_END,       0},
    {'r', PK_DOWN,      0},
    {'s', PK_PGDN,      0},
    {'t', PK_LEFT,      0},
    {'u', PK_KP_CENTER, 0},
    {'v', PK_RIGHT,     0},
    {'w', PK_HOME,      0},
    {'x', PK_UP,        0},
    {'y', PK_PGUP,      0},
    {'X', PK_KP_EQUALS, 0},
};

// The terminfo key capabilities read by name, and the PC key each names. The function keys
// (kf0-kf63) and the xterm names of modified keys (kUP3, kDC5, ...) are read by number in
// term_keys_configure. Mouse reports (kmous) are not read: the program never asks for them.
// Of two that share bytes and read alike, the one read first stays: Backspace and Enter come
// first, so that BS and DEL, CR and LF keep their common reading where the entry gives it.
struct CapKey {
  const char* name;
  PcKey key;
  uint8_t mods;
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
    {"kind",  PK_DOWN,      PK_SHIFT},   // scroll forward and back: Shift-Down and Shift-Up,
    {"kri",   PK_UP,        PK_SHIFT},   // where the bytes are no built-in key (rxvt's CSI a)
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

// The key word of an ASCII byte typed alone: as the PC's key that types it, but DEL, which
// most terminals send for the Backspace key, and LF alone (Ctrl-J, or a line feed: Enter; one
// right after a CR is dropped).
uint16_t ascii_word(uint8_t b) {
  if (b == 0x7F) return KW_BACKSPACE;
  if (b == 0x0A) return KW_ENTER;
  if (b < 0x20) return kw_control(b);
  if (b < 0x7F) return kw_char(b);
  return 0;
}

// The key word of a code page 865 byte typed as a character; 0 for the glyphs of the control
// bytes (00h-1Fh, 7Fh), which the program would take for Enter, Esc or Backspace.
uint16_t glyph_word(int byte) {
  if (byte < 0x20 || byte == 0x7F) return 0;
  return kw_char(static_cast<uint8_t>(byte));
}

// ---- Tokens ----

// What one scan of the unfinished bytes found.
enum class Tok : uint8_t {
  More,        // more bytes needed
  Key,         // a key named by a sequence: key, mods
  Text,        // a character or control byte: word, ascii
  Drop,        // bytes to drop
  String,      // the start of an OSC, DCS, SOS, PM or APC string (its body follows)
  PasteStart,  // CSI 200 ~
  PasteEnd,    // CSI 201 ~
  Intro,       // an 8-bit C1 introducer, to be read as ESC and intro
};

// One token and the number of bytes it used.
struct Token {
  Tok kind = Tok::More;
  std::size_t used = 0;
  PcKey key = PK_NONE;
  uint8_t mods = 0;
  uint16_t word = 0;  // Text: the key word typed alone (0: dropped)
  uint8_t ascii = 0;  // Text: the ASCII byte, for Alt; 0 beyond ASCII
  bool alt = false;   // ESC came first
  uint8_t intro = 0;  // Intro: the byte after ESC that the C1 control stands for
};

// A token of a kind with the bytes it used.
Token token(Tok kind, std::size_t used) {
  Token t;
  t.kind = kind;
  t.used = used;
  return t;
}

// A key token.
Token key_token(std::size_t used, PcKey key, uint8_t mods) {
  Token t = token(Tok::Key, used);
  t.key = key;
  t.mods = mods;
  return t;
}

// A text token.
Token text_token(std::size_t used, uint16_t word, uint8_t ascii) {
  Token t = token(Tok::Text, used);
  t.word = word;
  t.ascii = ascii;
  return t;
}

// ---- Module state ----

// One node of the tree of the terminfo key strings: the byte that leads to it from its parent,
// its first child and next sibling, and the reading of the string that ends here, if one does.
// Node 0 is the root. Each string keeps one reading, settled as the strings go in: the lowest
// harm wins, and of equal harm the one read first.
struct CapNode {
  uint8_t byte = 0;
  uint16_t child = 0;    // first child (0: none)
  uint16_t sibling = 0;  // next child of the same parent (0: none)
  bool ends = false;     // a key string ends here
  uint8_t length = 0;    // the bytes from the root
  PcKey key = PK_NONE;
  uint8_t mods = 0;
  uint8_t harm = 0;  // 0 a function key, 1 nothing, 2 any other key
  int order = 0;     // the order read (the DEC keypad's reading before all)
};

// Where the byte stream stands.
enum class Mode : uint8_t {
  Scan,       // bytes go into pending and are scanned
  String,     // inside a string: dropped until BEL or ST
  StringEsc,  // inside a string, right after an ESC
  StringC2,   // inside a UTF-8 string, right after a C2h (C2h 9Ch is ST)
  Skip,       // inside an overlong CSI or SS3: dropped until its final byte
};

constexpr std::size_t SEQUENCE_LIMIT = 64;  // longest unfinished sequence kept in pending
constexpr std::size_t STRING_LIMIT = 256;   // longest unfinished control string kept in pending

// The decoder's state, reset by assigning a fresh record.
struct KeysState {
  bool utf8 = true;               // text is UTF-8
  uint8_t to_cp865[256] = {};     // single-byte text: each byte's code page 865 byte
  std::vector<CapNode> cap_tree;  // the terminfo key strings, one reading per string
  int cap_readings = 0;           // the readings put in so far
  bool cap_lead[256] = {};        // the bytes a key string starts with
  std::string pending;            // bytes not yet decoded
  Mode mode = Mode::Scan;         // where the byte stream stands
  int64_t last_ms = 0;            // arrival of the last byte
  int64_t mouse_ms = 0;           // arrival of the M of a pending ESC [ M
  bool after_cr = false;          // the last key or character was a plain CR
  bool pasting = false;           // between CSI 200 ~ and CSI 201 ~
  bool paste_too_long = false;    // the paste has gone beyond the limit
  int64_t paste_last_ms = 0;      // arrival of the paste's last byte
  std::vector<uint16_t> paste;    // the paste's characters so far
  uint8_t paste_number = 0;       // the number of the last paste delivered (1-255)
};

KeysState keys;

// ---- Scanners: each looks at the unfinished bytes from their start ----

Token scan(std::string_view s, bool expired);

// A C1 control (80h-9Fh) met as text: the introducers CSI, SS3, DCS, OSC, SOS, PM and APC
// become their ESC forms; any other is dropped.
Token c1_token(uint8_t c1, std::size_t used) {
  switch (c1) {
    case 0x9B:
    case 0x8F:
    case 0x90:
    case 0x9D:
    case 0x98:
    case 0x9E:
    case 0x9F: {
      Token t = token(Tok::Intro, used);
      t.intro = static_cast<uint8_t>(c1 - 0x40);
      return t;
    }
    default:
      return token(Tok::Drop, used);
  }
}

// Text: an ASCII byte, a UTF-8 character, or a byte of a single-byte codeset.
Token scan_text(std::string_view s, bool expired) {
  const auto b = static_cast<uint8_t>(s[0]);
  if (b < 0x80) return text_token(1, ascii_word(b), b);
  if (!keys.utf8) {
    const uint8_t byte = keys.to_cp865[b];
    if (byte == 0 && b <= 0x9F) return c1_token(b, 1);
    return text_token(1, glyph_word(byte), 0);
  }
  char32_t cp = 0;
  const int length = utf8_length(s, &cp);
  if (length < 0) return token(Tok::Drop, 1);
  if (length == 0) return expired ? token(Tok::Drop, s.size()) : token(Tok::More, 0);
  const auto used = static_cast<std::size_t>(length);
  if (cp <= 0x9F) return c1_token(static_cast<uint8_t>(cp), used);
  return text_token(used, glyph_word(cp865_from_unicode(cp)), 0);
}

// Alt with the byte after ESC, used when a sequence's introducer stands alone after the pause
// or a string's introducer was typed.
Token alt_byte_token(std::string_view s) {
  const auto b = static_cast<uint8_t>(s[1]);
  Token t = text_token(2, ascii_word(b), b);
  t.alt = true;
  return t;
}

// Up to three numeric parameters separated by ';' (an empty one is 0); false for anything
// else, such as the private markers '<', '=', '>', '?' of replies and mouse reports.
bool parse_params(std::string_view text, int* params, int* count) {
  *count = 0;
  if (text.empty()) return true;
  int value = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';') {
      if (*count == 3) return false;
      params[(*count)++] = value;
      value = 0;
    } else if (text[i] >= '0' && text[i] <= '9' && value < 100000) {
      value = value * 10 + (text[i] - '0');
    } else {
      return false;
    }
  }
  return true;
}

// The modifier bits of xterm's parameter (1 + bits; Meta counts as Alt); false beyond 16.
bool xterm_mods(int param, uint8_t* mods) {
  if (param < 1 || param > 16) return false;
  const int bits = param - 1;
  *mods = static_cast<uint8_t>((bits & 7) | ((bits & 8) != 0 ? PK_ALT : 0));
  return true;
}

// The key of CSI n ~, with the Shift the number itself may carry; false for an unknown n.
bool tilde_key(int number, PcKey* key, uint8_t* mods) {
  for (const TildeKey& row : TILDE_KEYS) {
    if (row.number == number) {
      *key = row.key;
      *mods = row.mods;
      return true;
    }
  }
  return false;
}

// A character key with modifiers, as xterm's modifyOtherKeys (CSI 27;m;c ~) and the CSI c;m u
// form send it: the key word the PC gives for it, or 0.
uint16_t other_key_word(int code, uint8_t mods) {
  if (code < 0x80) {
    const auto c = static_cast<uint8_t>(code);
    if ((mods & PK_ALT) != 0) return kw_alt_key(c);
    if ((mods & PK_CTRL) != 0) return kw_ctrl_key(c == 0x7F ? 0x08 : c);  // DEL: Backspace
    if (c == 0x09 && (mods & PK_SHIFT) != 0) return KW_SHIFT_TAB;
    return ascii_word(c);
  }
  if ((mods & (PK_ALT | PK_CTRL)) != 0) return 0;
  return glyph_word(cp865_from_unicode(static_cast<char32_t>(code)));
}

// The token of a character key with the modifier parameter m (1: none).
Token other_key_token(int code, int param, std::size_t used) {
  uint8_t mods = 0;
  if (!xterm_mods(param, &mods)) return token(Tok::Drop, used);
  return text_token(used, other_key_word(code, mods), 0);
}

// CSI n ~ (with xterm's ;m), and rxvt's CSI n $ (Shift), CSI n ^ (Ctrl), CSI n @ (Ctrl+Shift);
// CSI 27;m;c ~ is a character key with modifiers.
Token decode_tilde(const int* params, int count, char final_byte, std::size_t used) {
  const Token drop = token(Tok::Drop, used);
  if (final_byte == '~' && count == 3 && params[0] == 27) {
    return other_key_token(params[2], params[1], used);
  }
  if (count == 0 || count > 2 || (count == 2 && final_byte != '~')) return drop;
  PcKey key = PK_NONE;
  uint8_t mods = 0, extra = 0;
  if (!tilde_key(params[0], &key, &mods)) return drop;
  if (count == 2 && !xterm_mods(params[1], &extra)) return drop;
  if (final_byte == '$') extra = PK_SHIFT;
  if (final_byte == '^') extra = PK_CTRL;
  if (final_byte == '@') extra = PK_CTRL | PK_SHIFT;
  return key_token(used, key, static_cast<uint8_t>(mods | extra));
}

// A key named by its final byte, alone, as 1 (no modifier), as 1;m (xterm), or, for SS3, as m.
Token decode_final(const FinalKey* table, std::size_t rows, const int* params, int count,
                   char final_byte, bool ss3, std::size_t used) {
  const Token drop = token(Tok::Drop, used);
  const FinalKey* row = std::find_if(
      table, table + rows, [final_byte](const FinalKey& r) { return r.final_byte == final_byte; });
  if (row == table + rows) return drop;
  uint8_t extra = 0;
  if (count == 2 && params[0] == 1) {
    if (!xterm_mods(params[1], &extra)) return drop;
  } else if (count == 1 && ss3) {
    if (!xterm_mods(params[0], &extra)) return drop;
  } else if (count != 0 && !(count == 1 && params[0] == 1)) {
    return drop;
  }
  if (row->mods != 0 && (count != 0)) return drop;  // rxvt's finals take no parameters
  return key_token(used, row->key, static_cast<uint8_t>(row->mods | extra));
}

// A complete CSI: its parameter text, whether it had intermediate bytes, its final byte.
Token decode_csi(std::string_view params_text, bool intermediates, char final_byte,
                 std::size_t used) {
  int params[3] = {};
  int count = 0;
  if (intermediates || !parse_params(params_text, params, &count)) {
    return token(Tok::Drop, used);
  }
  // A paste is bracketed by exactly CSI 200 ~ and CSI 201 ~; CSI P alone is the Linux
  // console's Pause, which gives no key word on a PC.
  if (final_byte == '~' && (params_text == "200" || params_text == "201")) {
    return token(params_text == "200" ? Tok::PasteStart : Tok::PasteEnd, used);
  }
  if (final_byte == 'P' && params_text.empty()) return token(Tok::Drop, used);
  if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
    return decode_tilde(params, count, final_byte, used);
  }
  if (final_byte == 'u' && (count == 1 || count == 2)) {
    return other_key_token(params[0], count == 2 ? params[1] : 1, used);
  }
  return decode_final(CSI_FINALS, std::size(CSI_FINALS), params, count, final_byte, false, used);
}

// True for a parameter text of digits alone (rxvt's CSI n $ then ends at the '$').
bool digits_only(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ESC [ M and three bytes: a mouse click in X10 form, from a terminal an earlier program left
// reporting the mouse; dropped whole. A byte below 20h, which no report holds, ends it early
// and is read on its own.
Token scan_mouse(std::string_view s, bool expired) {
  const std::size_t n = std::min<std::size_t>(s.size(), 6);
  for (std::size_t i = 3; i < n; ++i) {
    if (static_cast<uint8_t>(s[i]) < 0x20) return token(Tok::Drop, i);
  }
  if (n == 6) return token(Tok::Drop, 6);
  return expired ? token(Tok::Drop, s.size()) : token(Tok::More, 0);
}

// ESC [ ...: the Linux console's F1-F5 (ESC [ [ A-E), X10 mouse reports, and any CSI:
// parameter bytes, intermediate bytes, a final byte.
Token scan_csi(std::string_view s, bool expired) {
  const std::size_t n = s.size();
  if (n == 2) return expired ? alt_byte_token(s) : token(Tok::More, 0);
  if (s[2] == 'M') return scan_mouse(s, expired);
  if (s[2] == '[') {
    if (n == 3) return expired ? token(Tok::Drop, n) : token(Tok::More, 0);
    if (s[3] >= 'A' && s[3] <= 'E')
      return key_token(4, static_cast<PcKey>(PK_F1 + (s[3] - 'A')), 0);
    return token(Tok::Drop, s[3] >= 0x40 && s[3] <= 0x7E ? 4 : 3);
  }
  std::size_t j = 2;
  while (j < n && s[j] >= 0x30 && s[j] <= 0x3F) ++j;
  const std::string_view params = s.substr(2, j - 2);
  if (j < n && s[j] == '$' && digits_only(params)) return decode_csi(params, false, '$', j + 1);
  std::size_t k = j;
  while (k < n && s[k] >= 0x20 && s[k] <= 0x2F) ++k;
  if (k == n) return expired ? token(Tok::Drop, n) : token(Tok::More, 0);
  if (s[k] >= 0x40 && s[k] <= 0x7E) return decode_csi(params, k > j, s[k], k + 1);
  return token(Tok::Drop, k);  // a byte no CSI holds ends it and is read again on its own
}

// ESC O ...: SS3 with optional parameters (older xterm and konsole put modifiers there).
Token scan_ss3(std::string_view s, bool expired) {
  const std::size_t n = s.size();
  if (n == 2) return expired ? alt_byte_token(s) : token(Tok::More, 0);
  std::size_t j = 2;
  while (j < n && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
  if (j == n) return expired ? token(Tok::Drop, n) : token(Tok::More, 0);
  if (s[j] < 0x40 || s[j] > 0x7E) return token(Tok::Drop, j);
  int params[3] = {};
  int count = 0;
  if (!parse_params(s.substr(2, j - 2), params, &count)) return token(Tok::Drop, j + 1);
  return decode_final(SS3_FINALS, std::size(SS3_FINALS), params, count, s[j], true, j + 1);
}

// The token behind an ESC, with Alt added: a key or character takes Alt; anything else drops
// the ESC alone and reads what follows on its own.
Token with_alt(Token inner) {
  if (inner.kind == Tok::More) return inner;
  if (inner.kind != Tok::Key && inner.kind != Tok::Text) return token(Tok::Drop, 1);
  inner.alt = true;
  inner.used += 1;
  return inner;
}

// The child of a node of the key-string tree by its byte, or 0.
uint16_t cap_child(uint16_t node, uint8_t byte) {
  for (uint16_t c = keys.cap_tree[node].child; c != 0; c = keys.cap_tree[c].sibling) {
    if (keys.cap_tree[c].byte == byte) return c;
  }
  return 0;
}

// The terminfo key strings against s: *found is the longest one s begins with (nullptr: none);
// true when s is the beginning of a longer one. One step down the tree a byte.
bool match_cap_keys(std::string_view s, const CapNode** found) {
  *found = nullptr;
  if (keys.cap_tree.empty()) return false;
  uint16_t node = 0;
  for (char c : s) {
    node = cap_child(node, static_cast<uint8_t>(c));
    if (node == 0) return false;
    if (keys.cap_tree[node].ends) *found = &keys.cap_tree[node];
  }
  return keys.cap_tree[node].child != 0;
}

// True for a function key.
bool is_fkey(PcKey key) {
  return key >= PK_F1 && key <= PK_F12;
}

// ESC ] (OSC), ESC P (DCS), ESC X (SOS), ESC ^ (PM), ESC _ (APC): a control string, dropped
// whole, only when its end (ST; for OSC also BEL) comes before a pause and before any byte no
// string a terminal sends holds (a control such as CR, Tab, DEL, an ESC that is not ST).
// Otherwise it was typed: Alt with the introducer, and what follows is read as keys. One
// longer than STRING_LIMIT is dropped as it comes, up to its end or a pause.
Token scan_string(std::string_view s, bool expired) {
  const std::size_t n = s.size();
  for (std::size_t i = 2; i < n; ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b == 0x07 && s[1] == ']') return token(Tok::Drop, i + 1);
    if (b == 0x9C && !keys.utf8) return token(Tok::Drop, i + 1);
    if (b == 0x1B || (b == 0xC2 && keys.utf8)) {
      if (i + 1 == n) break;
      const auto next = static_cast<uint8_t>(s[i + 1]);
      if (next == (b == 0x1B ? '\\' : 0x9C)) return token(Tok::Drop, i + 2);
      if (b == 0x1B) return alt_byte_token(s);
    } else if (b < 0x20 || b == 0x7F) {
      return alt_byte_token(s);
    }
  }
  if (expired) return alt_byte_token(s);
  return n > STRING_LIMIT ? token(Tok::String, 2) : token(Tok::More, 0);
}

// True while pending holds the start of a control string, which may grow to STRING_LIMIT.
bool holding_string() {
  return keys.pending.size() > 1 && keys.pending[0] == '\x1b' &&
         std::strchr("]PX^_", keys.pending[1]) != nullptr;
}

// ESC and what follows by the built-in forms: CSI, SS3, strings, and Alt with the key behind
// the ESC.
Token scan_builtin(std::string_view s, bool expired) {
  if (s.size() == 1) return expired ? text_token(1, KW_ESC, 0x1B) : token(Tok::More, 0);
  switch (s[1]) {
    case '[':
      return scan_csi(s, expired);
    case 'O':
      return scan_ss3(s, expired);
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
      return scan_string(s, expired);
    case 0x1B: {
      // A sequence behind the ESC is Alt with its key (or dropped with it); otherwise Esc Esc
      // is two Esc keys.
      const Token inner = scan(s.substr(1), expired);
      if (inner.kind == Tok::More) return inner;
      const bool introducer = s.size() > 2 && (s[2] == '[' || s[2] == 'O');
      const bool sequence =
          introducer || (!inner.alt && (inner.kind == Tok::Key || inner.kind == Tok::Drop));
      if (sequence) return with_alt(inner);
      return text_token(1, KW_ESC, 0x1B);
    }
    default:
      return with_alt(scan(s.substr(1), expired));
  }
}

// The first token of the unfinished bytes s (not empty); with expired, never More. The
// terminal's own key strings come first (waiting while a longer one may still come), then the
// built-in forms and text.
Token scan(std::string_view s, bool expired) {
  const auto lead = static_cast<uint8_t>(s[0]);
  if (keys.cap_lead[lead]) {
    const CapNode* cap = nullptr;
    const bool longer = match_cap_keys(s, &cap);
    if (longer && !expired) return token(Tok::More, 0);
    if (cap != nullptr) {
      Token t = key_token(cap->length, cap->key, cap->mods);
      if (t.used == 1) t.ascii = lead;  // a lone byte: CR and LF still pair up
      return t;
    }
  }
  if (lead == 0x1B) return scan_builtin(s, expired);
  return scan_text(s, expired);
}

// ---- Events ----

// True for a key word that types a character (not a control key, not an extended key).
bool is_character(uint16_t word) {
  const uint8_t ch = word & 0xFF;
  return word != 0 && ch >= 0x20 && ch != 0x7F;
}

// Hands on a decoded key word: into the open paste (characters only), or out as an event.
void deliver(uint16_t word, bool character, std::vector<TermKeyEvent>& out) {
  if (keys.pasting) {
    if (!character) return;
    if (keys.paste.size() < static_cast<std::size_t>(TERM_KEYS_PASTE_LIMIT)) {
      keys.paste.push_back(word);
    } else {
      keys.paste_too_long = true;
    }
    return;
  }
  if (word != 0) out.push_back(TermKeyEvent{word, false});
}

// Ends the open paste: its characters out, or one bell when it was too long or unfinished.
void end_paste(bool complete, std::vector<TermKeyEvent>& out) {
  if (!keys.pasting) return;
  keys.pasting = false;
  if (!complete || keys.paste_too_long) {
    out.push_back(TermKeyEvent{0, true});
  } else {
    keys.paste_number = static_cast<uint8_t>(keys.paste_number == 255 ? 1 : keys.paste_number + 1);
    for (uint16_t word : keys.paste) out.push_back(TermKeyEvent{word, false, keys.paste_number});
  }
  keys.paste.clear();
  keys.paste_too_long = false;
}

// Acts on a key, character or paste marker; an LF right after a CR (newline mode, telnet)
// is the same Enter and is dropped. In a paste an ESC before a character is dropped alone.
void act(const Token& t, std::vector<TermKeyEvent>& out) {
  const bool lone_byte = !t.alt && t.used == 1 && (t.kind == Tok::Text || t.kind == Tok::Key);
  const bool lf_after_cr = keys.after_cr && lone_byte && t.ascii == 0x0A;
  keys.after_cr = lone_byte && t.ascii == 0x0D;
  if (lf_after_cr) return;
  switch (t.kind) {
    case Tok::Key:
      deliver(kw_key(t.key, static_cast<uint8_t>(t.mods | (t.alt ? PK_ALT : 0))), false, out);
      break;
    case Tok::Text:
      if (t.alt && !keys.pasting) {
        deliver(kw_alt_key(t.ascii), false, out);
      } else {
        deliver(t.word, is_character(t.word), out);
      }
      break;
    case Tok::PasteStart:
      if (!keys.pasting) {
        keys.pasting = true;
        keys.paste_last_ms = keys.last_ms;
      }
      break;
    case Tok::PasteEnd:
      end_paste(true, out);
      break;
    default:
      break;
  }
}

void take_byte(uint8_t b, std::vector<TermKeyEvent>& out);

// Decodes the pending bytes as far as they go; with expired, all of them.
void decode_pending(bool expired, std::vector<TermKeyEvent>& out) {
  while (!keys.pending.empty()) {
    const Token t = scan(keys.pending, expired);
    if (t.kind == Tok::More) {
      if (keys.pending.size() > SEQUENCE_LIMIT && !holding_string()) {
        keys.pending.clear();  // an endless sequence: drop it as it comes
        keys.mode = Mode::Skip;
      }
      return;
    }
    if (t.kind == Tok::Intro && keys.pasting) {  // pasted text: only ESC [ 201 ~ ends it
      keys.pending.erase(0, t.used);
      continue;
    }
    if (t.kind == Tok::Intro) {
      keys.pending.replace(0, t.used, {'\x1b', static_cast<char>(t.intro)});
      continue;
    }
    if (t.kind == Tok::String) {
      const std::string rest = keys.pending.substr(t.used);
      keys.pending.clear();
      keys.mode = Mode::String;
      for (char c : rest) take_byte(static_cast<uint8_t>(c), out);
      return;
    }
    act(t, out);
    keys.pending.erase(0, t.used);
  }
}

// A byte inside a string: BEL, ST (ESC \, or C1 ST: 9Ch, in UTF-8 C2h 9Ch), CAN or SUB end
// it; an ESC followed by anything else ends it too and starts a sequence. True when the byte
// was used up here.
bool string_byte(uint8_t b) {
  if (keys.mode == Mode::StringEsc) {
    keys.mode = Mode::Scan;
    if (b == '\\') return true;
    keys.pending.assign(1, '\x1b');
    return false;
  }
  if (keys.mode == Mode::StringC2) {
    keys.mode = b == 0x9C ? Mode::Scan : Mode::String;
    if (b == 0x9C) return true;
  }
  if (b == 0x1B) {
    keys.mode = Mode::StringEsc;
  } else if (b == 0xC2 && keys.utf8) {
    keys.mode = Mode::StringC2;
  } else if (b == 0x07 || b == 0x18 || b == 0x1A || (b == 0x9C && !keys.utf8)) {
    keys.mode = Mode::Scan;
  }
  return true;
}

// A byte inside an overlong sequence: its final byte ends it; a byte no sequence holds ends it
// and is read on its own. True when the byte was used up here.
bool skip_byte(uint8_t b) {
  if (b >= 0x20 && b <= 0x3F) return true;
  keys.mode = Mode::Scan;
  return b >= 0x40 && b <= 0x7E;
}

// True while pending holds the start of a mouse click in X10 form (ESC [ M and up to two of its
// bytes), not the beginning of a key string of the entry.
bool holding_mouse() {
  const std::string_view s = keys.pending;
  if (keys.mode != Mode::Scan || s.size() < 3 || s.size() > 5 || !s.starts_with("\x1b[M")) {
    return false;
  }
  const CapNode* cap = nullptr;
  const bool longer = keys.cap_lead[0x1B] && match_cap_keys(s, &cap);
  return !longer && cap == nullptr;
}

// Takes one more byte. A click's bytes come with its ESC [ M or within milliseconds; a byte
// later than TERM_KEYS_MOUSE_GAP_MS is a key typed after a bare ESC [ M, which is dropped alone
// (with any click bytes that did come in time). Inside a paste nothing is a key, so there
// sequences wait as the paste does.
void take_byte(uint8_t b, std::vector<TermKeyEvent>& out) {
  const bool in_string =
      keys.mode == Mode::String || keys.mode == Mode::StringEsc || keys.mode == Mode::StringC2;
  if (in_string && string_byte(b)) return;
  if (keys.mode == Mode::Skip && skip_byte(b)) return;
  const bool late = keys.last_ms - keys.mouse_ms > TERM_KEYS_MOUSE_GAP_MS;
  if (!keys.pasting && late && holding_mouse()) keys.pending.clear();
  keys.pending.push_back(static_cast<char>(b));
  decode_pending(false, out);
  if (keys.pending.size() == 3 && holding_mouse()) keys.mouse_ms = keys.last_ms;
}

// True when bytes wait for more.
bool waiting() {
  return !keys.pending.empty() || keys.mode != Mode::Scan;
}

// True for the DEC keypad's digits and point in SS3 form (ESC O p to ESC O y, ESC O n), which
// the terminals send for those keys whatever the entry calls them.
bool is_keypad_ss3(const std::string& bytes) {
  return bytes.size() == 3 && bytes[1] == 'O' &&
         ((bytes[2] >= 'p' && bytes[2] <= 'y') || bytes[2] == 'n');
}

// How a capability's reading stands against the built-in reading of its bytes.
enum class Yield : uint8_t {
  Never,  // the entry's reading stays
  Fkey,   // kf13 on: a built-in function key stays (the VT220's F13-F20 are Shift-F3-F10)
  Key,    // kind, kri: a built-in key the PC has stays (rxvt's Shift-Up and -Down, CSI a, b)
};

// The harm of a key's reading: 0 a function key (types nothing, changes nothing, and is the
// key), 1 nothing at all, 2 a key that moves, edits or types.
uint8_t harm_of(PcKey key, uint8_t mods) {
  const uint16_t word = kw_key(key, mods);
  if (word == 0) return 1;
  return is_fkey(key) ? 0 : 2;
}

// The node of a string in the key-string tree, added with the nodes on its way.
CapNode& cap_node(const std::string& bytes) {
  if (keys.cap_tree.empty()) keys.cap_tree.emplace_back();
  uint16_t node = 0;
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    uint16_t next = cap_child(node, byte);
    if (next == 0) {
      next = static_cast<uint16_t>(keys.cap_tree.size());
      CapNode added;
      added.byte = byte;
      added.sibling = keys.cap_tree[node].child;
      added.length = static_cast<uint8_t>(keys.cap_tree[node].length + 1);
      keys.cap_tree.push_back(added);
      keys.cap_tree[node].child = next;
    }
    node = next;
  }
  return keys.cap_tree[node];
}

// Adds one reading of a string (order -1: the DEC keypad's, else the next in reading order);
// it replaces the string's reading of higher harm, or of equal harm read later.
void push_cap(const std::string& bytes, PcKey key, uint8_t mods, uint8_t harm, int order) {
  CapNode& node = cap_node(bytes);
  keys.cap_lead[static_cast<uint8_t>(bytes[0])] = true;
  if (node.ends && (node.harm < harm || (node.harm == harm && node.order < order))) return;
  node.ends = true;
  node.key = key;
  node.mods = mods;
  node.harm = harm;
  node.order = order;
}

// Adds the key string of a capability, when the entry has one the decoder can read: one that
// starts with a control byte other than a lone ESC (an 8-bit CSI or SS3 as its ESC form), or
// in UTF-8 with a byte no character starts with. Strings that start with a character would
// take typed characters away. terminfo writes NUL as 80h.
void add_cap(const char* (*lookup)(const char*), const char* name, PcKey key, uint8_t mods,
             Yield yield) {
  const char* value = lookup(name);
  if (value == nullptr) return;
  std::string bytes(value);
  if (bytes.empty() || bytes.size() > SEQUENCE_LIMIT) return;
  const auto first = static_cast<uint8_t>(bytes[0]);
  if (first == 0x9B) bytes.replace(0, 1, "\x1b[");
  if (first == 0x8F) bytes.replace(0, 1, "\x1bO");
  std::replace(bytes.begin(), bytes.end(), '\x80', '\0');
  const auto lead = static_cast<uint8_t>(bytes[0]);
  const bool control = lead < 0x20 || lead == 0x7F;
  const bool never_text = keys.utf8 && lead >= 0x80 && (lead < 0xC2 || lead > 0xF4);
  if ((!control && !never_text) || bytes == "\x1b") return;
  if (yield != Yield::Never && bytes.size() > 1 && bytes[0] == '\x1b' && bytes[1] != '\x1b') {
    const Token builtin = scan_builtin(bytes, true);
    const bool stays =
        builtin.kind == Tok::Key && builtin.used == bytes.size() &&
        (yield == Yield::Key ? kw_key(builtin.key, builtin.mods) != 0 : is_fkey(builtin.key));
    if (stays) key = builtin.key, mods = builtin.mods;
  }
  if (is_keypad_ss3(bytes)) {  // the keypad's key, which only a function key there beats
    const Token keypad = scan_ss3(bytes, true);
    const uint8_t harm = std::min<uint8_t>(harm_of(keypad.key, keypad.mods), 1);
    push_cap(bytes, keypad.key, keypad.mods, harm, -1);
  }
  push_cap(bytes, key, mods, harm_of(key, mods), keys.cap_readings++);
}

// A capability's name: a stem and a number (0-99), cut to the buffer.
void cap_name(char (&name)[8], const char* stem, int number) {
  std::size_t at = 0;
  const auto put = [&](char c) {
    if (at + 1 < sizeof name) name[at++] = c;
  };
  for (; *stem != '\0'; ++stem) put(*stem);
  if (number >= 10) put(static_cast<char>('0' + number / 10));
  put(static_cast<char>('0' + number % 10));
  name[at] = '\0';
}

// The function key capabilities: kf1-kf12 are F1-F12 (kf0 is F10), and kf13-kf63 follow
// ncurses' numbering: twelve each of Shift, Ctrl, Ctrl-Shift, Alt and Alt-Shift.
void add_function_caps(const char* (*lookup)(const char*)) {
  constexpr uint8_t GROUP_MODS[] = {0,      PK_SHIFT,         PK_CTRL, PK_CTRL | PK_SHIFT,
                                    PK_ALT, PK_ALT | PK_SHIFT};
  add_cap(lookup, "kf0", PK_F10, 0, Yield::Never);
  for (int n = 1; n <= 63; ++n) {
    char name[8];
    cap_name(name, "kf", n);
    const auto key = static_cast<PcKey>(PK_F1 + (n - 1) % 12);
    add_cap(lookup, name, key, GROUP_MODS[(n - 1) / 12], n > 12 ? Yield::Fkey : Yield::Never);
  }
}

// The xterm names of modified keys (kUP3 ... kDC8).
void add_modified_caps(const char* (*lookup)(const char*)) {
  for (const CapKey& stem : CAP_MODIFIED_STEMS) {
    for (int param = 2; param <= 8; ++param) {
      char name[8];
      cap_name(name, stem.name, param);
      uint8_t mods = 0;
      xterm_mods(param, &mods);
      add_cap(lookup, name, stem.key, mods, Yield::Never);
    }
  }
}

}  // namespace

// ---- Interface ----

// Keeps the character set and reads the terminal's key strings (add_cap says which), one
// reading per string (push_cap says which).
void term_keys_configure(const TermKeysConfig& config) {
  keys = KeysState{};
  keys.utf8 = config.utf8;
  std::memcpy(keys.to_cp865, config.to_cp865, sizeof keys.to_cp865);
  if (config.lookup == nullptr) return;
  for (const CapKey& cap : CAP_KEYS) {
    const bool scroll = std::strcmp(cap.name, "kind") == 0 || std::strcmp(cap.name, "kri") == 0;
    add_cap(config.lookup, cap.name, cap.key, cap.mods, scroll ? Yield::Key : Yield::Never);
  }
  add_function_caps(config.lookup);
  add_modified_caps(config.lookup);
}

// Takes the new bytes; what waits stays waiting, however late they came, for only the caller
// knows whether the pause passed with nothing to read.
void term_keys_feed(const uint8_t* bytes, std::size_t count, int64_t now_ms,
                    std::vector<TermKeyEvent>& out) {
  keys.last_ms = now_ms;
  if (keys.pasting) keys.paste_last_ms = now_ms;
  for (std::size_t i = 0; i < count; ++i) take_byte(bytes[i], out);
}

// The time left until the pause ends: the sequence's, or in a paste the paste's (inside it
// nothing is a key, so its sequences, its end marker too, may take that long).
int term_keys_timeout_ms(int64_t now_ms) {
  int64_t due = -1;
  if (waiting()) due = keys.last_ms + TERM_KEYS_ESC_PAUSE_MS;
  if (keys.pasting) due = keys.paste_last_ms + TERM_KEYS_PASTE_PAUSE_MS;
  if (due < 0) return -1;
  return static_cast<int>(std::clamp<int64_t>(due - now_ms, 0, TERM_KEYS_PASTE_PAUSE_MS));
}

// Settles a sequence, character or string that waited the pause out, and a paste that waited
// its longer pause out.
void term_keys_expire(int64_t now_ms, std::vector<TermKeyEvent>& out) {
  if (keys.pasting) {
    if (now_ms - keys.paste_last_ms < TERM_KEYS_PASTE_PAUSE_MS) return;
    keys.pending.clear();
    keys.mode = Mode::Scan;
    end_paste(false, out);
  }
  if (waiting() && now_ms - keys.last_ms >= TERM_KEYS_ESC_PAUSE_MS) {
    keys.mode = Mode::Scan;
    decode_pending(true, out);
  }
}

// A fresh state.
void term_keys_module_reset() {
  keys = KeysState{};
}
