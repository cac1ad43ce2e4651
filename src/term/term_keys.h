// The key decoder of the terminal host: the bytes the terminal sends, with the time each
// arrived, become BIOS key words (scan code high, character low), the one key currency of the
// emulated keyboard. It is pure: no terminal, no clock and no locale of its own, so every
// input can be tested as a table of bytes and times.
//
// What it knows:
// - the key strings of the terminal's terminfo entry (read once through the configured lookup):
//   the cursor and editing keys, Backspace (kbs), kf0-kf63, the keypad (ka1-kc3, kbeg, kent,
//   kp* of PuTTY and xterm), kcbt, kind/kri, the xterm names of modified keys (kUP, kDN, kUP3,
//   kDC5, ...), VT220 Find, Select, Help and Do; and, whatever TERM says, the xterm, VT220,
//   rxvt and Linux-console forms of the cursor keys (CSI and SS3), Home/End (CSI H/F, SS3 H/F,
//   CSI 1~ 4~ 7~ 8~), Ins/Del/PgUp/PgDn (CSI 2~ 3~ 5~ 6~), F1-F12 (SS3 P-S, CSI 11~-15~ 17~-21~
//   23~ 24~, CSI [A-[E, CSI Q-S, CSI 1;mP-S), Shift-F3 to Shift-F10 as CSI 25~-34~, Shift-Tab
//   (CSI Z), the keypad (SS3 M Enter, SS3 j-y), and the modifiers of xterm (CSI 1;mX, CSI n;m~,
//   SS3 mX) and rxvt (the suffixes $ ^ @, lowercase finals); character keys with modifiers in
//   xterm's modifyOtherKeys form (CSI 27;m;c~) and the CSI c;m u form, should a terminal send
//   them;
// - text in the terminal's character set: UTF-8, or a single-byte codeset through a table to
//   code page 865. A malformed byte is dropped alone; a character code page 865 lacks is
//   dropped, and so are the PC's glyphs of control bytes (such as U+2190, which is 1Bh: the
//   program would read Esc). DEL and BS are both Backspace, CR and LF both Enter (a terminal
//   byte that stands for two PC keys keeps the common one, unless the entry names it as the
//   other key alone: DEL is Del where kdch1 is DEL and kbs is BS, as on cons25, sun, scoansi
//   and interix), NUL is Ctrl-2 (0300h), 1Ch-1Fh the typed characters of Ctrl-\, Ctrl-],
//   Ctrl-6 and Ctrl-minus, other control bytes Ctrl with their letter; an LF right after a CR
//   (newline mode, telnet) is part of the same Enter and is dropped.
//
// The entry's meaning comes first: a key string wins over a built-in form with the same bytes,
// and over a longer built-in form it begins (PuTTY-SCO's F1 is ESC [ M, its Ctrl-Shift-F6
// ESC [ [). Key strings are read when they start with a control byte (ESC, or another, as the
// Wyse's ^A@^M or a PC console's NUL and scan code, which terminfo writes as 80h; in UTF-8 also
// a byte no character starts with, as QNX's FFh), never ESC alone (the Esc key) nor one that
// starts with a character (it would take typed characters away). kf13-kf63, numbered by ncurses as
// Shift, Ctrl, Ctrl-Shift, Alt and Alt-Shift with F1-F12, leave a built-in function key as it is
// (rxvt's CSI 25~ is its Shift-F3, where ncurses' numbering would say Shift-F1); kind and kri
// (scroll forward and back, Shift-Down and Shift-Up) leave a built-in key as it is (screen.rxvt's,
// Eterm's and aterm's kind is CSI a, which rxvt sends for Shift-Up). The DEC keypad's digits and
// point (SS3 p-y, SS3 n), which terminals send for those keys whatever the entry calls them, are
// the PC's keypad keys with NumLock off (Ins, End, Down, PgDn, Left, the middle key, Right, Home,
// Up, PgUp, Del; with NumLock on, in the numeric keypad mode the host keeps, the terminal sends the
// digit itself).
//
// Where one string has two readings (two capabilities of the entry, or a capability and the
// DEC keypad), the reading that types nothing and changes nothing wins: a function key first
// (the editor does nothing with one), then no key at all, then the others; of equal rank the
// DEC keypad's reading, then the capability read first (Backspace and Enter before the rest).
// The DEC keypad's key ranks with no key at all: only a function key beats it (keypad 2's
// bytes, which PuTTY's and mlterm's entries call the middle key, stay Down). So putty-vt100's
// F1-F4 are F1-F4, not NumLock and the keypad's / * -; Eterm's CSI 28~ is Shift-F5, not Help;
// an entry's F3 on keypad 3's bytes is F3, and no string is PgDn that another of the entry's
// capabilities leaves harmless. A key the PC lacks (F11 and F12 in any form, Help,
// Do, NumLock, the Linux console's Pause CSI P) is dropped whole. A mouse click in X10 form
// (ESC [ M and three bytes, from a terminal an earlier program left reporting the mouse) is
// dropped whole, except where ESC [ M is a key string of the entry. Its three bytes count only
// when they come within TERM_KEYS_MOUSE_GAP_MS of its ESC [ M; bytes later than that are read
// as the keys they are, and the ESC [ M before them is dropped alone (st sends it for
// Ctrl-Delete, which the PC has no key word for).
//
// Modifiers follow the PC keyboard as BIOS function 00h reports it (Alt before Ctrl before
// Shift; Meta counts as Alt): Shift leaves a cursor key as it is; Ctrl gives the PC's Ctrl forms
// (Ctrl-Left 7300h, Ctrl-Right 7400h, Ctrl-Home 7700h, Ctrl-End 7500h, Ctrl-PgUp 8400h, Ctrl-PgDn
// 7600h, Ctrl-F1..F10 5Eh-67h, Ctrl-Enter 1C0Ah, Ctrl-Backspace 0E7Fh, Ctrl-Esc as Esc,
// Ctrl-Space as Space); Alt gives Alt-F1..F10 (68h-71h), Alt-letters, the digit row's Alt forms
// (Alt-1..Alt-0 7800h-8100h, Alt-minus, Alt-equals, with Shift too: Alt-^ is Alt-6) and
// Alt-Space (Space, 3920h). A combination the PC has no key word for (Ctrl-Up, Alt-Left,
// Alt-Enter, Alt-[, Alt-], Ctrl-Del, F11 and F12, which only the enhanced keyboard call knows,
// ...) is dropped, never turned into another key. Keypad Enter is Enter (Ctrl: 1C0Ah), keypad
// + - * / their characters, the keypad's middle key without NumLock (SS3 E, SS3 u) gives nothing.
//
// What it drops whole: any complete CSI or SS3 sequence it does not know (terminal replies,
// focus reports, SGR mouse reports), a complete OSC, DCS, SOS, PM or APC string, and an
// unfinished sequence once the pause below has passed. Unknown input never becomes Esc and
// never leaves stray characters. 8-bit C1 introducers count as ESC forms. The program asks the
// terminal for no control string, so ESC ], ESC P, ESC X, ESC ^ and ESC _ are a string only
// when its end (ST: ESC \, C1 ST; for OSC also BEL) comes before the pause and before any byte
// a string a terminal sends never holds (a control such as CR, Tab or DEL, an ESC that is not
// ST); otherwise they are Alt with that key (Alt-Shift-P, Alt-Shift-X, Alt-], Alt-^, Alt-_) and
// what follows them is read as the keys it is: a key typed right after another is never lost.
//
// Esc: a lone ESC byte is the Esc key only after TERM_KEYS_ESC_PAUSE_MS with nothing behind
// it; ESC followed by a key before the pause is settled is Alt with that key. Esc Esc is two
// Esc keys, however fast; ESC before a sequence (rxvt's ESC ESC [ A) is Alt with its key. The
// pause runs from the last byte, so a sequence whose bytes arrive 250 ms apart still decodes
// as one key. Only term_keys_expire ends the pause: term_keys_feed never does, however late
// its bytes came, so the host calls expire only when its wait ran out with nothing to read
// (bytes read late, because the host was busy, still finish their sequence). An introducer
// alone at the pause is Alt with it: ESC O is Alt-O, ESC P Alt-P, ESC [ nothing.
//
// Pastes (exactly CSI 200~ ... CSI 201~): only the pasted characters count, and nothing inside
// acts as a key: every control (Enter, Tab, Esc, line breaks) and every key sequence inside is
// dropped, an ESC before a character is dropped alone (the character stays), a C1 control is
// no introducer, and inside it sequences wait as long as the paste does, so a false or partial
// end marker (CSI 201 without its ~, CSI 0201~, CSI 201;5~, one split by a slow link) never
// ends it early. A paste of more than TERM_KEYS_PASTE_LIMIT characters is dropped whole,
// reported by one bell event, so a stray paste cannot run through the fields; a shorter one
// arrives whole, at its end, each of its characters marked with the paste's number (so that
// the editor can keep the paste in its field). A paste whose end marker does not come within
// TERM_KEYS_PASTE_PAUSE_MS of its last byte is dropped with a bell too.
//
// State lives in two records, the byte stream's and the key strings' (term_keys_strings.h);
// term_keys_module_reset gives fresh ones. The key words themselves are the PC's (pc_keys.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How long a lone ESC (or an unfinished sequence) waits for more bytes: 400 ms.
inline constexpr int TERM_KEYS_ESC_PAUSE_MS = 400;
// How soon the rest of a mouse click must follow its ESC [ M: 30 ms from the chunk that brought
// the M. A terminal writes the click's six bytes at once, and even a 9600-baud link brings all
// six within about 6 ms; the fastest typist's next key comes 50 ms or more later. Bytes later
// than this belong to a key typed after a bare ESC [ M (st's Ctrl-Delete under another TERM).
inline constexpr int TERM_KEYS_MOUSE_GAP_MS = 30;
// The most characters a paste may bring; a longer one is dropped whole.
inline constexpr int TERM_KEYS_PASTE_LIMIT = 60;
// How long an open paste waits for its next byte before it is dropped.
inline constexpr int TERM_KEYS_PASTE_PAUSE_MS = 2000;

// One decoded event: a key word for the keyboard ring, or a bell (a paste was dropped).
struct TermKeyEvent {
  uint16_t key_word = 0;  // BIOS key word; 0 with bell
  bool bell = false;      // a paste was dropped: ring the terminal's bell once
  uint8_t paste = 0;      // the paste it came with (1-255, counting on), 0 for a key typed
};

// What the decoder needs to know about the terminal.
struct TermKeysConfig {
  bool utf8 = true;            // text is UTF-8; else single bytes through to_cp865
  uint8_t to_cp865[256] = {};  // single-byte codesets: each byte's code page 865 byte (0: none)
  // The terminfo string of a key capability by name (kcuu1, khome, kf1, ...), nullptr when
  // absent; called only inside term_keys_load_strings, which the first feed or expire calls
  // if nothing did before. nullptr: built-in forms only.
  const char* (*lookup)(const char* capname) = nullptr;
};

// Takes the terminal's character set and where its terminfo key strings are; drops pending
// input.
void term_keys_configure(const TermKeysConfig& config);
// Reads the configured key strings, once (later calls do nothing until the next configure). A
// program may call it after its first screen is out, so that the screen does not wait for it.
void term_keys_load_strings();
// Decodes bytes that arrived at now_ms (a monotonic clock in milliseconds), appending every
// finished event to out. An unfinished sequence, character or paste waits for the next feed
// or for term_keys_expire; a feed never settles one, however late it comes.
void term_keys_feed(const uint8_t* bytes, std::size_t count, int64_t now_ms,
                    std::vector<TermKeyEvent>& out);
// Milliseconds from now_ms until term_keys_expire is due (0: due now), or -1 when nothing
// waits for more bytes.
int term_keys_timeout_ms(int64_t now_ms);
// Settles what waited past its pause: a lone ESC becomes Esc, an unfinished sequence or
// character is dropped, an unfinished paste is dropped with a bell. Early calls do nothing.
// Call it only when the pause passed with no input to read.
void term_keys_expire(int64_t now_ms, std::vector<TermKeyEvent>& out);
// Back to the state at program start: built-in forms only, UTF-8, nothing pending.
void term_keys_module_reset();
