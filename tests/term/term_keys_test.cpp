// The key decoder: terminal bytes with their arrival times against the BIOS key words a PC
// keyboard gives for the same keys (pc_keys' words, which its own test holds to the BIOS's).
// Every sequence runs whole and split into single bytes 30, 100 and 250 ms apart.
#include "term/term_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/pc_cp865.h"
#include "pc/pc_keys.h"

namespace {

// Alt with a key; the PC's other key words are pc_keys' named ones, which its own test holds
// to the BIOS's values.
const uint16_t ALT_A = kw_alt('a');
const uint16_t ALT_O = kw_alt('o');
const uint16_t ALT_P = kw_alt('p');
const uint16_t ALT_X = kw_alt('x');
const uint16_t ALT_6 = kw_alt_key('6');
const uint16_t ALT_0 = kw_alt_key('0');
const uint16_t KEY_X = kw_char('x');  // 'x', typed after a row to show nothing was left behind
constexpr uint16_t BELL = 0xFFFF;     // stands for a bell event in the expected lists

constexpr int PAUSE = TERM_KEYS_ESC_PAUSE_MS;
constexpr int GAPS[] = {0, 30, 100, 250};

using Words = std::vector<uint16_t>;

// The events as key words, a bell as BELL.
Words words_of(const std::vector<TermKeyEvent>& events) {
  Words words;
  for (const TermKeyEvent& e : events) words.push_back(e.bell ? BELL : e.key_word);
  return words;
}

// The key words of a text's characters (code page 865 bytes) typed one by one.
Words chars(const std::string& text) {
  Words words;
  for (unsigned char c : text) words.push_back(kw_char(c));
  return words;
}

// The bytes of a text as printable hex.
std::string hex(const std::string& bytes) {
  std::string out;
  char part[4];
  for (unsigned char c : bytes) {
    std::snprintf(part, sizeof part, "%02x ", c);
    out += part;
  }
  return out;
}

// Feeds one chunk at a time.
void feed(const std::string& bytes, int64_t at, std::vector<TermKeyEvent>& out) {
  term_keys_feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at, out);
}

// Decodes bytes arriving one at a time gap ms apart (all at once for 0), then waits the pause
// out as the host would.
Words decode(const std::string& bytes, int gap) {
  term_keys_module_reset();
  std::vector<TermKeyEvent> out;
  int64_t now = 1000;
  if (gap == 0) {
    feed(bytes, now, out);
  } else {
    for (std::size_t i = 0; i < bytes.size(); ++i, now += gap) feed(bytes.substr(i, 1), now, out);
    now -= gap;
  }
  const int wait = term_keys_timeout_ms(now);
  if (wait >= 0) term_keys_expire(now + wait, out);
  EXPECT_EQ(term_keys_timeout_ms(now + wait), -1) << "still waiting after the pause";
  return words_of(out);
}

// Decodes bytes, then an 'x' after a pause: what the bytes left behind shows before the 'x'.
Words decode_then_x(const std::string& bytes, int gap) {
  Words words = decode(bytes, gap);
  std::vector<TermKeyEvent> out;
  feed("x", 100000, out);
  for (uint16_t w : words_of(out)) words.push_back(w);
  return words;
}

struct Row {
  std::string bytes;
  Words words;
};

// Runs a table at every gap, each row followed by an 'x'.
void expect_rows(const std::vector<Row>& rows) {
  for (int gap : GAPS) {
    for (const Row& row : rows) {
      Words expected = row.words;
      expected.push_back(KEY_X);
      EXPECT_EQ(decode_then_x(row.bytes, gap), expected)
          << "bytes " << hex(row.bytes) << "split " << gap << " ms";
    }
  }
}

TEST(TermKeysDecoder, CursorAndEditingKeysInEveryForm) {
  // clang-format off
  expect_rows({
      {"\033[A",  {KW_UP}},
      {"\033[B",  {KW_DOWN}},
      {"\033[C",  {KW_RIGHT}},
      {"\033[D",  {KW_LEFT}},
      {"\033OA",  {KW_UP}},
      {"\033OB",  {KW_DOWN}},
      {"\033OC",  {KW_RIGHT}},
      {"\033OD",  {KW_LEFT}},
      {"\033[H",  {KW_HOME}},
      {"\033[F",  {KW_END}},
      {"\033OH",  {KW_HOME}},
      {"\033OF",  {KW_END}},
      {"\033[1~", {KW_HOME}},
      {"\033[4~", {KW_END}},
      {"\033[7~", {KW_HOME}},
      {"\033[8~", {KW_END}},
      {"\033[2~", {KW_INS}},
      {"\033[3~", {KW_DEL}},
      {"\033[5~", {KW_PGUP}},
      {"\033[6~", {KW_PGDN}},
      {"\033[Z",  {KW_SHIFT_TAB}},
      {"\033OM",  {KW_ENTER}},
      // The DEC keypad in application mode: the PC's keypad with NumLock off.
      {"\033Op",  {KW_INS}},
      {"\033Oq",  {KW_END}},
      {"\033Or",  {KW_DOWN}},
      {"\033Os",  {KW_PGDN}},
      {"\033Ot",  {KW_LEFT}},
      {"\033Ou",  {}},                    // the middle key: no PC key without NumLock
      {"\033Ov",  {KW_RIGHT}},
      {"\033Ow",  {KW_HOME}},
      {"\033Ox",  {KW_UP}},
      {"\033Oy",  {KW_PGUP}},
      {"\033On",  {KW_DEL}},
      {"\033Ok",  {KW_KP_PLUS}},
      {"\033Oj",  {KW_KP_STAR}},
      {"\033OE",  {}},                    // keypad 5 without NumLock: no PC key
      {"\xc2\x9b" "B", {KW_DOWN}},        // 8-bit CSI in UTF-8
      {"\xc2\x8f" "A", {KW_UP}},          // 8-bit SS3
  });
  // clang-format on
}

TEST(TermKeysDecoder, FunctionKeysInEveryForm) {
  // clang-format off
  expect_rows({
      {"\033OP",    {kw_f(1)}},
      {"\033OQ",    {kw_f(2)}},
      {"\033OR",    {kw_f(3)}},
      {"\033OS",    {kw_f(4)}},
      {"\033[11~",  {kw_f(1)}},
      {"\033[12~",  {kw_f(2)}},
      {"\033[13~",  {kw_f(3)}},
      {"\033[14~",  {kw_f(4)}},
      {"\033[15~",  {kw_f(5)}},
      {"\033[17~",  {kw_f(6)}},
      {"\033[18~",  {kw_f(7)}},
      {"\033[19~",  {kw_f(8)}},
      {"\033[20~",  {kw_f(9)}},
      {"\033[21~",  {kw_f(10)}},
      {"\033[[A",   {kw_f(1)}},           // Linux console
      {"\033[[B",   {kw_f(2)}},
      {"\033[[C",   {kw_f(3)}},
      {"\033[[D",   {kw_f(4)}},
      {"\033[[E",   {kw_f(5)}},
      {"\033[P",    {}},                  // the Linux console's Pause: no PC key word
      {"\033[Q",    {kw_f(2)}},
      {"\033[S",    {kw_f(4)}},
      {"\033[23~",  {}},                  // F11 and F12: the PC's key call has none
      {"\033[24~",  {}},
      {"\033[25~",  {kw_shift_f(3)}},     // rxvt and Linux console: F13-F20
      {"\033[26~",  {kw_shift_f(4)}},
      {"\033[28~",  {kw_shift_f(5)}},
      {"\033[29~",  {kw_shift_f(6)}},
      {"\033[31~",  {kw_shift_f(7)}},
      {"\033[32~",  {kw_shift_f(8)}},
      {"\033[33~",  {kw_shift_f(9)}},
      {"\033[34~",  {kw_shift_f(10)}},
  });
  // clang-format on
}

TEST(TermKeysDecoder, ModifiersGiveThePcsShiftCtrlAndAltForms) {
  // clang-format off
  expect_rows({
      {"\033[1;2P",   {kw_shift_f(1)}},   // xterm
      {"\033[1;2S",   {kw_shift_f(4)}},
      {"\033[15;2~",  {kw_shift_f(5)}},
      {"\033[21;2~",  {kw_shift_f(10)}},
      {"\033[1;5P",   {kw_ctrl_f(1)}},
      {"\033[1;5Q",   {kw_ctrl_f(2)}},
      {"\033[17;5~",  {kw_ctrl_f(6)}},
      {"\033[21;5~",  {kw_ctrl_f(10)}},
      {"\033[1;3R",   {kw_alt_f(3)}},
      {"\033[20;3~",  {kw_alt_f(9)}},
      {"\033[1;9P",   {kw_alt_f(1)}},     // Meta as Alt
      {"\033[1;7P",   {kw_alt_f(1)}},     // Ctrl-Alt: Alt first, as the BIOS
      {"\033[1;6P",   {kw_ctrl_f(1)}},    // Ctrl-Shift: Ctrl first
      {"\033O5P",     {kw_ctrl_f(1)}},    // older xterm and konsole
      {"\033O2Q",     {kw_shift_f(2)}},
      {"\033[11^",    {kw_ctrl_f(1)}},    // rxvt
      {"\033[21^",    {kw_ctrl_f(10)}},
      {"\033[25^",    {kw_ctrl_f(3)}},    // rxvt Ctrl-Shift-F3: Ctrl first
      {"\033[1;5D",   {KW_CTRL_LEFT}},
      {"\033[1;5C",   {KW_CTRL_RIGHT}},
      {"\033[1;5H",   {KW_CTRL_HOME}},
      {"\033[1;5F",   {KW_CTRL_END}},
      {"\033[5;5~",   {KW_CTRL_PGUP}},
      {"\033[6;5~",   {KW_CTRL_PGDN}},
      {"\033[1;6C",   {KW_CTRL_RIGHT}},
      {"\033[5^",     {KW_CTRL_PGUP}},       // rxvt
      {"\033[6^",     {KW_CTRL_PGDN}},
      {"\033[7^",     {KW_CTRL_HOME}},
      {"\033[8^",     {KW_CTRL_END}},
      {"\033Od",      {KW_CTRL_LEFT}},
      {"\033Oc",      {KW_CTRL_RIGHT}},
      {"\033[1;2A",   {KW_UP}},           // Shift leaves cursor keys as they are
      {"\033[1;2H",   {KW_HOME}},
      {"\033[6;2~",   {KW_PGDN}},
      {"\033[2$",     {KW_INS}},          // rxvt Shift
      {"\033[7$",     {KW_HOME}},
      {"\033[a",      {KW_UP}},
      {"\033[d",      {KW_LEFT}},
      {"\033[1;5M",   {}},                // no such key
      {"\033O5M",     {KW_CTRL_ENTER}},
      {"\033[1;5A",   {}},                // Ctrl-Up/Down, Alt with cursor keys, Ctrl-Ins/Del:
      {"\033[1;5B",   {}},                // the PC's key call has none
      {"\033Oa",      {}},
      {"\033[1;3D",   {}},
      {"\033[1;3H",   {}},
      {"\033[6;3~",   {}},
      {"\033[2;5~",   {}},
      {"\033[3;5~",   {}},
      {"\033[3@",     {}},
      {"\033[23;2~",  {}},
      {"\033[1;17A",  {}},                // modifiers beyond xterm's
      {"\033[1;0A",   {}},
  });
  // clang-format on
}

TEST(TermKeysDecoder, CharacterKeysWithModifiersInTheirLongForms) {
  // clang-format off
  expect_rows({
      {"\033[27;5;121~",  {KW_CTRL_Y}},     // xterm's modifyOtherKeys
      {"\033[27;2;13~",   {KW_ENTER}},
      {"\033[27;5;13~",   {KW_CTRL_ENTER}},
      {"\033[27;3;97~",   {ALT_A}},
      {"\033[27;2;9~",    {KW_SHIFT_TAB}},
      {"\033[121;5u",     {KW_CTRL_Y}},     // CSI u
      {"\033[97;7u",      {ALT_A}},
      {"\033[120u",       {KEY_X}},
      {"\033[230u",       {kw_char(0x91)}},        // æ
      {"\033[27u",        {KW_ESC}},        // the Esc key itself, said plainly
      {"\033[27;5u",      {KW_ESC}},        // Ctrl-Esc is Esc, Ctrl-Backspace 0E7Fh
      {"\033[27;5;27~",   {KW_ESC}},
      {"\033[127;5u",     {KW_CTRL_BACKSPACE}},
      {"\033[27;5;127~",  {KW_CTRL_BACKSPACE}},
      {"\033[92;5u",      {KW_CTRL_BACKSLASH}}, // Ctrl with \ ] 6 ^ - _ types 28-31
      {"\033[27;5;93~",   {KW_CTRL_RBRACKET}},
      {"\033[54;5u",      {KW_CTRL_6}},
      {"\033[94;5u",      {KW_CTRL_6}},
      {"\033[45;5u",      {KW_CTRL_MINUS}},
      {"\033[27;5;95~",   {KW_CTRL_MINUS}},
      {"\033[32;5u",      {KW_SPACE}},      // Ctrl-Space said plainly: the PC's Space
      {"\033[27;5;32~",   {KW_SPACE}},
      {"\033[27;5;50~",   {KW_CTRL_2}},        // Ctrl-2, Ctrl-@: NUL's key word
      {"\033[64;5u",      {KW_CTRL_2}},
      {"\033[32;3u",      {KW_SPACE}},      // Alt-Space is Space on the PC
      {"\033[27;3;32~",   {KW_SPACE}},
      {"\033[27;3u",      {}},              // Alt-Esc, Ctrl-1, Ctrl-æ, €: nothing
      {"\033[49;5u",      {}},
      {"\033[230;5u",     {}},
      {"\033[8364u",      {}},
      {"\033[97:65;2u",   {}},              // sub-parameters
      {"\033[27;5;121;1~", {}},
  });
  // clang-format on
}

TEST(TermKeysDecoder, UnknownSequencesAreDroppedWhole) {
  const std::string long_csi = "\033[" + std::string(200, '1') + "~";
  const std::string long_osc = "\033]0;" + std::string(5000, 'a') + "\007";
  // clang-format off
  expect_rows({
      {"\033[99~",                 {}},
      {"\033[9;9~",                {}},
      {"\033[1;2;3;4~",            {}},
      {"\033[I",                   {}},   // focus in and out
      {"\033[O",                   {}},
      {"\033[0201~\033[201;2~",   {}},   // not the paste's end marker
      {"\033[<0;10;5M",            {}},   // SGR mouse
      {"\033[<0;10;5m",            {}},
      {"\033[?62;22c",             {}},   // device attributes reply
      {"\033[24;80R",              {}},   // cursor position reply
      {"\033[?2004;1$y",           {}},   // mode reply
      {"\033[201~",                {}},   // paste end without a start
      {"\033[1 q",                 {}},   // intermediate byte
      {"\033Oz",                   {}},
      {"\033O1;2;3A",              {}},
      {"\033]11;rgb:0/0/0\007",    {}},   // OSC with BEL
      {"\033]l title\033\\",       {}},   // OSC with ST
      {"\033P1$r0m\033\\",         {}},   // DCS
      {"\033_app\033\\",           {}},   // APC, PM, SOS
      {"\033^pm\033\\",            {}},
      {"\033Xsos\033\\",           {}},
      {"\xc2\x9d" "0;t\xc2\x9c" "a", {kw_char('a')}},  // 8-bit OSC ended by C1 ST, a key after it
      {long_csi,                   {}},
      {long_osc,                   {}},
      {"\033[1\r",                 {KW_ENTER}},  // a byte no sequence holds ends it
      {"\033P1$r0m\xc2\x9c",      {}},   // DCS ended by C1 ST in UTF-8
  });
  // clang-format on
}

// Every unfinished beginning of a key or mouse sequence, left alone past the pause: never Esc,
// never a character; only the introducer ESC O may stand for Alt-O. (A control string without
// its end was typed: the Alt test has those.)
TEST(TermKeysDecoder, UnfinishedSequencesNeverBecomeEscOrCharacters) {
  const char* sequences[] = {"\033[1;5A", "\033[15;2~",    "\033OP",    "\033[[A",
                             "\033[M !!", "\033[<0;10;5M", "\033[200~", "\033O5P"};
  for (const char* seq : sequences) {
    const std::string bytes = seq;
    for (std::size_t cut = 2; cut < bytes.size(); ++cut) {
      for (uint16_t w : decode(bytes.substr(0, cut), 0)) {
        EXPECT_NE(w, KW_ESC) << hex(bytes.substr(0, cut));
        EXPECT_EQ(w & 0xFF, 0) << hex(bytes.substr(0, cut)) << "gave a character";
      }
    }
  }
  EXPECT_EQ(decode("\033\033[", 0), Words{});  // Alt with an unfinished sequence
  EXPECT_EQ(decode("\033\033[1;5", 0), Words{});
  EXPECT_EQ(decode("\033O", 0), Words{ALT_O});
  EXPECT_EQ(decode("\033P", 0), Words{ALT_P});
}

TEST(TermKeysDecoder, EscIsEscOnlyAfterThePause) {
  term_keys_module_reset();
  std::vector<TermKeyEvent> out;
  EXPECT_EQ(term_keys_timeout_ms(0), -1);
  feed("\033", 1000, out);
  EXPECT_EQ(term_keys_timeout_ms(1000), PAUSE);
  EXPECT_EQ(term_keys_timeout_ms(1100), PAUSE - 100);
  term_keys_expire(1000 + PAUSE - 1, out);
  EXPECT_TRUE(out.empty());
  term_keys_expire(1000 + PAUSE, out);
  EXPECT_EQ(words_of(out), Words{KW_ESC});
  EXPECT_EQ(term_keys_timeout_ms(1000 + PAUSE), -1);

  // A key after the pause was settled: Esc, then the key on its own.
  out.clear();
  feed("\033", 5000, out);
  term_keys_expire(5000 + PAUSE, out);
  feed("x", 5000 + PAUSE, out);
  EXPECT_EQ(words_of(out), (Words{KW_ESC, KEY_X}));

  // The rest of a sequence read late (the host was busy), with no expire in between: still
  // the one key, never Esc and stray characters.
  out.clear();
  feed("\033", 7000, out);
  feed("[B", 7500, out);
  EXPECT_EQ(words_of(out), Words{KW_DOWN});
  EXPECT_EQ(term_keys_timeout_ms(7500), -1);

  // Within the pause: Alt.
  out.clear();
  feed("\033", 9000, out);
  feed("x", 9000 + PAUSE - 1, out);
  EXPECT_EQ(words_of(out), Words{ALT_X});

  // Two Esc keys a pause apart, and Esc behind a key in one read.
  EXPECT_EQ(decode("a\033", 0), (Words{kw_char('a'), KW_ESC}));
  out.clear();
  term_keys_module_reset();
  feed("\033", 0, out);
  term_keys_expire(PAUSE, out);
  feed("\033", PAUSE, out);
  term_keys_expire(2 * PAUSE, out);
  EXPECT_EQ(words_of(out), (Words{KW_ESC, KW_ESC}));
}

TEST(TermKeysDecoder, AltWithAKeyGivesItsAltFormOrNothing) {
  // clang-format off
  expect_rows({
      {"\033a",           {ALT_A}},
      {"\033A",           {ALT_A}},
      {"\033x",           {ALT_X}},
      {"\0331",           {KW_ALT_1}},
      {"\0330",           {ALT_0}},
      {"\033-",           {KW_ALT_MINUS}},
      {"\033=",           {KW_ALT_EQUALS}},
      {"\033\001",        {ALT_A}},           // C-M-a
      {"\033\033OP",      {kw_alt_f(1)}},     // rxvt: ESC before the sequence
      {"\033\033[15~",    {kw_alt_f(5)}},
      {"\033\r",          {}},                // M-Enter, M-Backspace, M-Tab,
      {"\033\177",        {}},                // M-., M-[, M-æ, M-Esc, M-Up: no Alt form
      {"\033\b",          {}},
      {"\033\t",          {}},
      {"\033 ",           {KW_SPACE}},        // Alt-Space: the PC's Space
      {"\033.",           {}},
      {"\033[",           {}},
      {"\033\xc3\xa6",    {}},
      {"\033\033[A",      {}},                // Alt-Up
      {"\033\033",        {KW_ESC, KW_ESC}},  // Esc Esc: two Esc keys, also fast
      {"\033\033\033",    {KW_ESC, KW_ESC, KW_ESC}},
      {"\033\033x",       {KW_ESC, ALT_X}},
      {"\033\033\033[A",  {KW_ESC}},              // Esc, then Alt-Up
      // Shift with the digit row is the digit's key, as the PC reads Alt by the key.
      {"\033!",           {KW_ALT_1}},
      {"\033^",           {ALT_6}},
      {"\033_",           {KW_ALT_MINUS}},
      {"\033+",           {KW_ALT_EQUALS}},
      // The introducers of control strings, typed: Alt with them, and the typing behind them
      // is its own keys (the program asks the terminal for no string).
      {"\033Pab",         {ALT_P, kw_char('a'), kw_char('b')}},
      {"\033Xa\r",        {ALT_X, kw_char('a'), KW_ENTER}},
      {"\033]1",          {kw_char('1')}},          // Alt-] and Alt-[: no key word on a PC
      {"\033^a",          {ALT_6, kw_char('a')}},
      {"\033_a\033[B",    {KW_ALT_MINUS, kw_char('a'), KW_DOWN}},
      {"\033P\033Pa",      {ALT_P, ALT_P, kw_char('a')}},
      {"\033\033Pa",      {KW_ESC, ALT_P, kw_char('a')}},
  });
  // clang-format on
}

TEST(TermKeysDecoder, UtfEightTextAndControls) {
  // clang-format off
  expect_rows({
      {"A",                    {kw_char('A')}},
      {"z",                    {kw_char('z')}},
      {" ",                    {KW_SPACE}},
      {"~",                    {kw_char('~')}},
      {"\r",                   {KW_ENTER}},
      {"\n",                   {KW_ENTER}},
      {"\r\n",                 {KW_ENTER}},       // newline mode, telnet: one Enter
      {"\r\r\n",               {KW_ENTER, KW_ENTER}},
      {"\n\n",                 {KW_ENTER, KW_ENTER}},
      {"\n\r",                 {KW_ENTER, KW_ENTER}},
      {"\r\033[I\n",           {KW_ENTER, KW_ENTER}},  // only an LF right after the CR
      {"\t",                   {KW_TAB}},
      {"\b",                   {KW_BACKSPACE}},
      {"\177",                 {KW_BACKSPACE}},
      {"\031",                 {KW_CTRL_Y}},
      {"\003",                 {KW_CTRL_C}},
      {std::string(1, '\0'), {KW_CTRL_2}},        // Ctrl-2 (Ctrl-Space, Ctrl-@)
      {"\034",                 {KW_CTRL_BACKSLASH}},
      {"\035",                 {KW_CTRL_RBRACKET}},
      {"\036",                 {KW_CTRL_6}},
      {"\037",                 {KW_CTRL_MINUS}},
      {"\xc3\xa6\xc3\xb8\xc3\xa5\xc3\x86\xc3\x98\xc3\x85",
                               chars("\x91\x9b\x86\x92\x9d\x8f")},
      {"\xc3\xa9",             {kw_char(0x82)}},         // é
      {"\xe2\x96\x91",         {kw_char(0xB0)}},         // ░
      {"\xe2\x82\xac",         {}},               // € and 中: not in code page 865
      {"\xe4\xb8\xad",         {}},
      {"\xe2\x86\x90",         {}},               // ← ♪ ◘ ☺: glyphs of control bytes
      {"\xe2\x99\xaa",         {}},
      {"\xe2\x97\x98",         {}},
      {"\xe2\x98\xba",         {}},
      {"\xc2\x85",             {}},               // a C1 control
      {"A\xff" "BCD",          chars("ABCD")},  // malformed bytes alone
      {"\xc3" "B",             {kw_char('B')}},
      {"\xe2\x82" "B",         {kw_char('B')}},
      {"\x80" "B",             {kw_char('B')}},
      {"\xc0\xaf" "B",         {kw_char('B')}},         // overlong
      {"\xed\xa0\x80" "B",     {kw_char('B')}},         // surrogate
      {"\xf4\x90\x80\x80" "B", {kw_char('B')}},         // beyond U+10FFFF
      {"\xc3",                 {}},               // unfinished at the pause
  });
  // clang-format on
}

// The Latin-1 table a single-byte terminal would be given: each byte's code page 865 byte,
// built from the code page's own glyphs (a Latin-1 byte is its code point).
TermKeysConfig latin1_config() {
  TermKeysConfig config;
  config.utf8 = false;
  for (int b = 0x20; b < 0x100; ++b) {
    if (b >= 0x7F && b <= 0x9F) continue;
    const int byte = cp865_from_unicode(static_cast<char32_t>(b));
    config.to_cp865[b] = static_cast<uint8_t>(byte < 0 ? 0 : byte);
  }
  return config;
}

TEST(TermKeysDecoder, LatinOneTextThroughTheCodePageTable) {
  struct LatinRow {
    const char* bytes;
    Words words;
  };
  // clang-format off
  const LatinRow rows[] = {
      {"\xe6\xf8\xe5\xc6\xd8\xc5", chars("\x91\x9b\x86\x92\x9d\x8f")},
      {"\xe9\xfc\xa3",             {kw_char(0x82), kw_char(0x81), kw_char(0x9C)}},  // é ü £
      {"aZ",                       {kw_char('a'), kw_char('Z')}},
      {"\xbe" "B",                 {kw_char('B')}},    // ¾: not in code page 865
      {"\x9b" "A",                 {KW_UP}},     // 8-bit CSI
      {"\x85" "B",                 {kw_char('B')}},    // another C1 control
      {"\033\xe6",                 {}},          // Alt-æ
      {"\033[6~",                  {KW_PGDN}},
  };
  // clang-format on
  for (int gap : GAPS) {
    for (const LatinRow& row : rows) {
      term_keys_module_reset();
      term_keys_configure(latin1_config());
      std::vector<TermKeyEvent> out;
      const std::string bytes = row.bytes;
      int64_t now = 0;
      for (std::size_t i = 0; i < bytes.size(); ++i, now += gap) {
        feed(gap == 0 ? bytes : bytes.substr(i, 1), now, out);
        if (gap == 0) break;
      }
      term_keys_expire(now + PAUSE, out);
      EXPECT_EQ(words_of(out), row.words) << hex(bytes) << "split " << gap << " ms";
    }
  }
}

TEST(TermKeysDecoder, PastesBringCharactersOnlyAndNoneWhenTooLong) {
  const std::string sixty(60, 'q');
  std::string big;
  while (big.size() < 110 * 1024) big += "Lorem ipsum dolor sit amet\r\n";
  struct PasteRow {
    std::string bytes;
    Words words;
  };
  // clang-format off
  const PasteRow rows[] = {
      {"\033[200~Name\r\n\033[201~",               chars("Name")},
      {"\033[200~a\tb\033c\031d\177e\033[Bf\033[201~", chars("abcdef")},  // ESC c: its c
      {"\033[200~" + sixty + "\033[201~",          chars(sixty)},
      {"\033[200~" + sixty + "\r\n\033[201~",      chars(sixty)},
      {"\033[200~" + sixty + "q\033[201~",         {BELL}},
      {"\033[200~" + big + "\033[201~",            {BELL}},
      {"\033[200~\xc3\xa6\xc3\xb8\033[201~\r",     {kw_char(0x91), kw_char(0x9B), KW_ENTER}},
      {"\033[200~\033[200~ab\033[201~",            chars("ab")},
      {"\033[200~\033]0;x\033[201~c",              chars("]0;xc")},
      {"\033[200~\033]0;x\007y\033[201~",          chars("y")},
      {"\033[200~a\033 b\033Pc\033[201~",          chars("a bPc")},
      // No false end marker ends it: what follows stays the paste's, and the key after the
      // true one is a key.
      {"\033[200~a\033[201\rb\033[201~\r",        {kw_char('a'), kw_char('b'), KW_ENTER}},
      {"\033[200~a\033[2\033[201~\r",             {kw_char('a'), KW_ENTER}},
      {"\033[200~a\033[0201~\rb\033[201;5~\033[201~", chars("ab")},
      {"\033[200~a\xc2\x9b" "201~\r\033[201~",    chars("a201~")},
  };
  // clang-format on
  for (int gap : {0, 30, 250}) {
    for (const PasteRow& row : rows) {
      if (gap != 0 && row.bytes.size() > 1000) continue;  // the big paste: whole reads only
      EXPECT_EQ(decode(row.bytes, gap), row.words) << hex(row.bytes.substr(0, 40)) << gap;
    }
  }
}

// Each paste's characters carry its number, counting on from 1 and past 255 back to 1; typed
// keys carry none.
TEST(TermKeysDecoder, PastedCharactersCarryTheirPastesNumber) {
  term_keys_module_reset();
  std::vector<TermKeyEvent> out;
  feed("a\033[200~bc\033[201~d\033[200~e\033[201~", 0, out);
  std::vector<int> marks;
  for (const TermKeyEvent& e : out) marks.push_back(e.paste);
  EXPECT_EQ(words_of(out), chars("abcde"));
  EXPECT_EQ(marks, (std::vector<int>{0, 1, 1, 0, 2}));
  for (int i = 3; i <= 256; ++i) feed("\033[200~e\033[201~", 0, out);
  EXPECT_EQ(out.back().paste, 1);
}

TEST(TermKeysDecoder, AnUnfinishedPasteIsDroppedAfterItsPause) {
  term_keys_module_reset();
  std::vector<TermKeyEvent> out;
  feed("\033[200~abc", 0, out);
  EXPECT_EQ(term_keys_timeout_ms(0), TERM_KEYS_PASTE_PAUSE_MS);
  feed("d", 1500, out);
  term_keys_expire(1500 + TERM_KEYS_PASTE_PAUSE_MS - 1, out);
  EXPECT_TRUE(out.empty());
  term_keys_expire(1500 + TERM_KEYS_PASTE_PAUSE_MS, out);
  EXPECT_EQ(words_of(out), Words{BELL});
  out.clear();
  feed("x", 10000, out);
  EXPECT_EQ(words_of(out), Words{KEY_X});
  EXPECT_EQ(term_keys_timeout_ms(10000), -1);

  // Inside a paste a sequence waits as long as the paste does: an end marker split by a slow
  // link still ends it, and nothing of it turns into keys.
  out.clear();
  feed("\033[200~ab\033[20", 20000, out);
  EXPECT_EQ(term_keys_timeout_ms(20000), TERM_KEYS_PASTE_PAUSE_MS);
  term_keys_expire(20000 + PAUSE, out);
  feed("1~x", 21000, out);
  EXPECT_EQ(words_of(out), (Words{kw_char('a'), kw_char('b'), KEY_X}));
}

// A terminfo entry of our own making, looked up by capability name.
const char* fake_terminfo(const char* name) {
  const std::string cap = name;
  if (cap == "kend") return "\033[K";     // a form no built-in knows
  if (cap == "kf5") return "\033Ot";      // vt100's F5 is keypad 4's form: F5 changes nothing
  if (cap == "ka1") return "\033Oq";      // mlterm's corner names: the DEC keypad still wins
  if (cap == "kf1") return "\033[M";      // putty-sco: F1, no mouse report
  if (cap == "kf42") return "\033[[";     // putty-sco: Ctrl-Shift-F6, not the Linux prefix
  if (cap == "kf15") return "\033[a";     // putty-sco: Shift-F3, not rxvt's Shift-Up
  if (cap == "kf13") return "\033[25~";   // rxvt: a built-in function key stays
  if (cap == "kf14") return "\033[1;2A";  // not a function key built in: Shift-F2
  if (cap == "kpADD") return "\033Ol";    // PuTTY: keypad + and NumLock over SS3 l and P
  if (cap == "kpNUM") return "\033OP";
  if (cap == "khlp") return "\033[28~";  // VT220 Help: no PC key
  if (cap == "kcub1") return "\010";     // BS for Left, and for Backspace too: Backspace
  if (cap == "kbs") return "\010";
  if (cap == "knp")
    return "\233"
           "9~";                          // 8-bit CSI
  if (cap == "khome") return "\033[1@x";  // beside a shorter key string
  if (cap == "kich1") return "\033[1@";
  if (cap == "kdch1") return "\033d";    // two bytes: Del, not Alt-d
  if (cap == "kslt") return "\033dz";    // longer: after ESC d the decoder waits
  if (cap == "kind") return "\033[99~";  // the same string twice: the first read counts
  if (cap == "kri") return "\033[99~";
  return nullptr;
}

TEST(TermKeysDecoder, TerminfoKeyStringsComeFirst) {
  const Words built_in = decode("\033[1;2B", 0);
  ASSERT_EQ(built_in.size(), 1u);
  const uint16_t shift_down = built_in[0];
  TermKeysConfig config;
  config.lookup = fake_terminfo;
  // clang-format off
  const Row rows[] = {
      {"\033[K",     {KW_END}},
      {"\033Ot",     {kw_f(5)}},
      {"\033Oq",     {KW_END}},     // keypad 1 with NumLock off, not Home
      {"\033[M",     {kw_f(1)}},
      {"\033[M!!!",  {kw_f(1), kw_char('!'), kw_char('!'), kw_char('!')}},
      {"\033[[",     {kw_ctrl_f(6)}},
      {"\033[[A",    {kw_ctrl_f(6), kw_char('A')}},
      {"\033[a",     {kw_shift_f(3)}},
      {"\033[25~",   {kw_shift_f(3)}},
      {"\033[1;2A",  {kw_shift_f(2)}},
      {"\033Ol",     {KW_KP_PLUS}}, // keypad +
      {"\033OP",     {}},           // NumLock
      {"\033[28~",   {}},
      {"\033[1@x",   {KW_HOME}},
      {"\033[1@y",   {KW_INS, kw_char('y')}},
      {"\010",       {KW_BACKSPACE}},
      {"\177",       {KW_BACKSPACE}},
      {"\033[9~",    {KW_PGDN}},
      {"\xc2\x9b" "9~", {KW_PGDN}},
      {"\033[1;5P",  {kw_ctrl_f(1)}},
      {"\033[11~",   {kw_f(1)}},
      {"\033d",      {KW_DEL}},
      {"\033dx",     {KW_DEL, kw_char('x')}},
      {"\033dz",     {KW_END}},
      {"\033[99~x",  {shift_down, kw_char('x')}},
  };
  // clang-format on
  for (const Row& row : rows) {
    term_keys_module_reset();
    term_keys_configure(config);
    std::vector<TermKeyEvent> out;
    feed(row.bytes, 0, out);
    term_keys_expire(PAUSE, out);
    EXPECT_EQ(words_of(out), row.words) << hex(row.bytes);
  }
}

// An entry with the shared and control-byte strings real ones have (putty-vt100, Eterm,
// screen.rxvt, cons25, the Wyse and PC-style consoles).
const char* shared_terminfo(const char* name) {
  const std::string cap = name;
  if (cap == "kbs") return "\010";  // cons25, sun: BS is Backspace, DEL is Del
  if (cap == "kdch1") return "\177";
  if (cap == "kf2") return "\033OQ";  // putty-vt100: F2 and keypad /
  if (cap == "kpDIV") return "\033OQ";
  if (cap == "kpNUM") return "\033OP";  // F1 and NumLock
  if (cap == "kf1") return "\033OP";
  if (cap == "kf15") return "\033[28~";  // Eterm: Shift-F5 and Help
  if (cap == "khlp") return "\033[28~";
  if (cap == "kind") return "\033[a";  // screen.rxvt: rxvt's Shift-Up and Shift-Down
  if (cap == "kri") return "\033[b";
  if (cap == "kUP") return "\033[a";
  if (cap == "kf3") return "\033Os";   // keypad 3's bytes as F3: not PgDn
  if (cap == "knp") return "\033On";   // the keypad point's as PgDn: Del, never PgDn
  if (cap == "kb2") return "\033Or";   // PuTTY, mlterm: keypad 2's as the middle key: Down
  if (cap == "kf4") return "\001C\r";  // Wyse
  if (cap == "kcuu1") return "\013";
  if (cap == "kcud1") return "\n";
  if (cap == "khome") return "\200G";  // NUL and the PC's scan code (terminfo writes NUL as 80h)
  return nullptr;
}

TEST(TermKeysDecoder, SharedStringsGiveTheReadingThatChangesNothing) {
  TermKeysConfig config;
  config.lookup = shared_terminfo;
  const Row rows[] = {
      {"\010", {KW_BACKSPACE}},
      {"\177", {KW_DEL}},
      {"\033OQ", {kw_f(2)}},
      {"\033OP", {kw_f(1)}},
      {"\033[28~", {kw_shift_f(5)}},
      {"\033[a", {KW_UP}},
      {"\033[b", {KW_DOWN}},
      {"\033Os", {kw_f(3)}},
      {"\033On", {KW_DEL}},
      {"\033Or", {KW_DOWN}},
      {"\001C\r", {kw_f(4)}},
      {"\001Cx", {kw_ctrl('a'), kw_char('C'), KEY_X}},  // typed fast: Ctrl-A, C and x
      {"\013", {KW_UP}},
      {"\n", {KW_DOWN}},
      {"\r\n", {KW_ENTER}},
      {std::string("\0G", 2), {KW_HOME}},
      {std::string(1, '\0'), {KW_CTRL_2}},
  };
  for (int gap : {0, 300}) {
    for (const Row& row : rows) {
      Words expected = row.words;
      expected.push_back(KEY_X);
      term_keys_module_reset();
      term_keys_configure(config);
      std::vector<TermKeyEvent> out;
      int64_t now = 0;
      for (std::size_t i = 0; i < row.bytes.size(); ++i, now += gap) {
        feed(gap == 0 ? row.bytes : row.bytes.substr(i, 1), now, out);
        if (gap == 0) break;
      }
      term_keys_expire(now + PAUSE, out);
      feed("x", now + PAUSE, out);
      EXPECT_EQ(words_of(out), expected) << hex(row.bytes) << gap << " ms apart";
    }
  }
}

// A mouse click in X10 form (ESC [ M and three bytes, from a terminal an earlier program left
// reporting the mouse) comes in one write, or split by a slow link within a few ms: dropped
// whole. Bytes that come later are keys typed after a bare ESC [ M (st's Ctrl-Delete under
// another TERM): the ESC [ M is dropped alone and the keys count.
TEST(TermKeysDecoder, MouseClickCountsOnlyWhenItsBytesComeAtOnce) {
  struct Chunk {
    std::string bytes;
    int at;  // ms after the first chunk
  };
  struct Case {
    std::vector<Chunk> chunks;
    Words words;
  };
  constexpr int GAP = TERM_KEYS_MOUSE_GAP_MS;
  // clang-format off
  const Case cases[] = {
      {{{"\033[M !!", 0}},                          {}},  // one write
      {{{"\033[M#\xff\xfe", 0}},                    {}},  // beyond column 94 too
      {{{"\033[M a\r", 0}},                         {KW_ENTER}},  // a control byte ends it
      {{{"\033[", 0}, {"M", 2}, {" !", 4}, {"!", 6}}, {}},  // 9600 baud: a byte a ms
      {{{"\033[M", 0}, {" !!", GAP}},                {}},  // the last moment
      {{{"\033", 0}, {"[M", 300}, {" !!", 302}},     {}},  // Esc, then a click in the pause
      {{{"\033[M", 0}, {"abc", 60}},                 chars("abc")},
      {{{"\033[M", 0}, {"a", GAP + 1}},              {kw_char('a')}},
      {{{"\033[M", 0}, {"a", 60}, {"b", 120}, {"c", 180}}, chars("abc")},
      {{{"\033[M", 0}, {"\033[A", 80}},             {KW_UP}},
      {{{"\033[M", 0}, {"\033", 80}},               {KW_ESC}},
      {{{"\033[M ", 0}, {"!!", 100}},                chars("!!")},  // the rest is late
      {{{"\033[M", 0}},                             {}},  // nothing behind it for the pause
  };
  // clang-format on
  for (bool entry : {false, true}) {  // the entry's other key strings change nothing
    for (const Case& c : cases) {
      term_keys_module_reset();
      TermKeysConfig config;
      config.lookup = entry ? shared_terminfo : nullptr;
      term_keys_configure(config);
      std::vector<TermKeyEvent> out;
      std::string sent;
      int64_t now = 1000;
      for (const Chunk& chunk : c.chunks) {
        now = 1000 + chunk.at;
        feed(chunk.bytes, now, out);
        sent += hex(chunk.bytes) + "@" + std::to_string(chunk.at) + " ";
      }
      const int wait = term_keys_timeout_ms(now);
      if (wait >= 0) term_keys_expire(now + wait, out);
      feed("x", now + PAUSE + 1000, out);
      Words expected = c.words;
      expected.push_back(KEY_X);
      EXPECT_EQ(words_of(out), expected) << sent << (entry ? "with an entry" : "");
    }
  }
}

}  // namespace

// Seeded random input made of the bytes sequences are built from: whatever the mix, bytes that
// arrive together never give Esc (only a pause or Esc Esc does), nothing hangs, and after the
// longest pause nothing waits any more (the ASan build watches the memory).
TEST(TermKeysDecoder, RandomInputGivesEscOnlyAfterAPause) {
  const char alphabet[] =
      "\033\033\033[[O;;0123456789~$^@ABCDHFPMZaI<?]\\\007\r\t\x7f\xc3\xa6\x9b\xff";
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 2000; ++round) {
    term_keys_module_reset();
    std::string bytes;
    const int length = 1 + static_cast<int>(next() % 40);
    for (int i = 0; i < length; ++i) bytes += alphabet[next() % (sizeof alphabet - 1)];
    std::vector<TermKeyEvent> out;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t chunk = 1 + next() % 5;
      feed(bytes.substr(at, chunk), 1000, out);
      at += chunk;
    }
    // Only Esc Esc gives Esc at once: never more of them than two ESC bytes in a row.
    std::size_t escs = 0, pairs = 0;
    for (const TermKeyEvent& e : out) escs += e.key_word == KW_ESC ? 1 : 0;
    for (std::size_t i = 1; i < bytes.size(); ++i)
      pairs += bytes.compare(i - 1, 2, "\033\033") == 0;
    ASSERT_LE(escs, pairs) << hex(bytes);
    const int wait = term_keys_timeout_ms(1000);
    ASSERT_LE(wait, TERM_KEYS_PASTE_PAUSE_MS) << hex(bytes);
    term_keys_expire(1000 + TERM_KEYS_PASTE_PAUSE_MS, out);
    ASSERT_EQ(term_keys_timeout_ms(1000 + TERM_KEYS_PASTE_PAUSE_MS), -1) << hex(bytes);
  }
}
