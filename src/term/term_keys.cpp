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
#include "term/term_keys_scan.h"
#include "term/term_keys_strings.h"

namespace {

using keys_scan::alt_byte_token;
using keys_scan::ascii_word;
using keys_scan::glyph_word;
using keys_scan::key_token;
using keys_scan::scan_csi;
using keys_scan::scan_ss3;
using keys_scan::text_token;
using keys_scan::Tok;
using keys_scan::token;
using keys_scan::Token;

// ---- Key names ----

// xterm numbers its modifiers as bits (its parameter is 1 + these): 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta; the PC's bits are the first three.
static_assert(PK_SHIFT == 1 && PK_ALT == 2 && PK_CTRL == 4, "xterm's modifier bits");

// clang-format off
// ---- Module state ----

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
  const char* (*lookup)(const char*) = nullptr;  // the key strings' source, until they are read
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

// The token behind an ESC, with Alt added: a key or character takes Alt; anything else drops
// the ESC alone and reads what follows on its own.
Token with_alt(Token inner) {
  if (inner.kind == Tok::More) return inner;
  if (inner.kind != Tok::Key && inner.kind != Tok::Text) return token(Tok::Drop, 1);
  inner.alt = true;
  inner.used += 1;
  return inner;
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
  if (term_keys_strings_lead(lead)) {
    const TermKeyString* cap = nullptr;
    const bool longer = term_keys_strings_match(s, &cap);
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
  const TermKeyString* cap = nullptr;
  const bool longer = term_keys_strings_lead(0x1B) && term_keys_strings_match(s, &cap);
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

// What the built-in forms make of a whole key string, the pause over.
Token settled_builtin(std::string_view bytes) {
  return scan_builtin(bytes, true);
}

}  // namespace

// ---- Interface ----

// Keeps the character set and the source of the terminal's key strings, which are read later
// (add_cap says which, push_cap which reading of each).
void term_keys_configure(const TermKeysConfig& config) {
  keys = KeysState{};
  keys.utf8 = config.utf8;
  std::memcpy(keys.to_cp865, config.to_cp865, sizeof keys.to_cp865);
  term_keys_strings_reset();
  keys.lookup = config.lookup;
}

// Reads the key strings once configured, if not read yet.
void term_keys_load_strings() {
  if (keys.lookup == nullptr) return;
  term_keys_strings_load(keys.lookup, keys.utf8, settled_builtin);
  keys.lookup = nullptr;
}

// Takes the new bytes; what waits stays waiting, however late they came, for only the caller
// knows whether the pause passed with nothing to read.
void term_keys_feed(const uint8_t* bytes, std::size_t count, int64_t now_ms,
                    std::vector<TermKeyEvent>& out) {
  term_keys_load_strings();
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
  term_keys_load_strings();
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
  term_keys_strings_reset();
}
