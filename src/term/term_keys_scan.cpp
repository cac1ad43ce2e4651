// The built-in key forms: CSI and SS3 sequences, with the modifiers of xterm and rxvt, to a
// PC key and its modifiers; character keys with modifiers (modifyOtherKeys, CSI u) to their
// key words. Each function looks at the unfinished bytes from their start.
#include "term/term_keys_scan.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "pc/pc_cp865.h"
#include "pc/pc_keys.h"

namespace keys_scan {

namespace {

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
// clang-format on

}  // namespace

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

// Alt with the byte after ESC, used when a sequence's introducer stands alone after the pause
// or a string's introducer was typed.
Token alt_byte_token(std::string_view s) {
  const auto b = static_cast<uint8_t>(s[1]);
  Token t = text_token(2, ascii_word(b), b);
  t.alt = true;
  return t;
}

// The modifier bits of xterm's parameter (1 + bits; Meta counts as Alt); false beyond 16.
bool xterm_mods(int param, uint8_t* mods) {
  if (param < 1 || param > 16) return false;
  const int bits = param - 1;
  *mods = static_cast<uint8_t>((bits & 7) | ((bits & 8) != 0 ? PK_ALT : 0));
  return true;
}

// True for a function key.
bool is_fkey(PcKey key) {
  return key >= PK_F1 && key <= PK_F12;
}

namespace {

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

}  // namespace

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

}  // namespace keys_scan
