// The key decoder against real terminfo entries: every key string an entry names decodes to
// its PC key, with nothing left behind. An entry missing from this system is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

struct CapExpect {
  const char* capname;
  uint16_t key_word;  // 0: a key the PC's key call does not have; dropped; KEYPAD: see below
};

// Expected for the keypad corners and centre: the keypad key their string names.
constexpr uint16_t KEYPAD = 0xFFFF;

// clang-format off
const CapExpect CAPS[] = {
    {"kcuu1", KW_UP},
    {"kcud1", KW_DOWN},
    {"kcuf1", KW_RIGHT},
    {"kcub1", KW_LEFT},
    {"khome", KW_HOME},
    {"kend",  KW_END},
    {"kpp",   KW_PGUP},
    {"knp",   KW_PGDN},
    {"kich1", KW_INS},
    {"kdch1", KW_DEL},
    {"kf1",   kw_f(1)},
    {"kf2",   kw_f(2)},
    {"kf3",   kw_f(3)},
    {"kf4",   kw_f(4)},
    {"kf5",   kw_f(5)},
    {"kf6",   kw_f(6)},
    {"kf7",   kw_f(7)},
    {"kf8",   kw_f(8)},
    {"kf9",   kw_f(9)},
    {"kf10",  kw_f(10)},
    {"kf11",  0},
    {"kf12",  0},
    {"kcbt",  0x0F00},
    {"kent",  KW_ENTER},
    {"kfnd",  KW_HOME},
    {"kslt",  KW_END},
    {"kHOM",  KW_HOME},
    {"kEND",  KW_END},
    {"kLFT",  KW_LEFT},
    {"kRIT",  KW_RIGHT},
    {"kNXT",  KW_PGDN},
    {"kPRV",  KW_PGUP},
    {"ka1",   KEYPAD},
    {"ka3",   KEYPAD},
    {"kb2",   KEYPAD},
    {"kc1",   KEYPAD},
    {"kc3",   KEYPAD},
};

// The key word of a keypad key's SS3 form (ESC O j to ESC O y), whatever capability holds it
// (vt100's kf5-kf10 are ESC O t to ESC O y); 0 for any other string.
uint16_t keypad_word(const std::string& bytes) {
  // ESC O j k l m n o p q r s t u v w x y: * + , - . / 0-9 of the keypad
  const uint16_t words[] = {0x372A, 0x4E2B, 0x332C, 0x4A2D, 0x532E, 0x352F, 0x5230, 0x4F31,
                            0x5032, 0x5133, 0x4B34, 0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939};
  if (bytes.size() != 3 || bytes[1] != 'O' || bytes[2] < 'j' || bytes[2] > 'y') return 0;
  return words[bytes[2] - 'j'];
}
// clang-format on

constexpr uint16_t KEY_X = 0x2D78;

// Loads an entry by name; false when this system lacks it.
bool load_entry(const char* name) {
  const int fd = open("/dev/null", O_WRONLY);
  int error = 0;
  const bool ok = setupterm(name, fd, &error) == 0;
  close(fd);
  return ok;
}

TEST(TermKeysTerminfo, EveryKeyStringOfCommonEntriesDecodes) {
  const char* entries[] = {"xterm-256color", "tmux-256color", "screen", "vt100", "vt220",
                           "linux",          "rxvt",          "ansi",   "putty", "konsole"};
  int loaded = 0;
  for (const char* entry : entries) {
    if (!load_entry(entry)) {
      std::printf("terminfo entry %s is not installed: skipped\n", entry);
      continue;
    }
    ++loaded;
    TermKeysConfig config;
    config.lookup = loaded_string;
    std::vector<std::string> seen;
    for (const CapExpect& cap : CAPS) {
      const char* value = loaded_string(cap.capname);
      if (value == nullptr || value[0] != '\033') continue;
      const std::string bytes = value;
      bool twice = false;  // a string two capabilities share decodes as the first
      for (const std::string& s : seen) twice = twice || s == bytes;
      seen.push_back(bytes);
      if (twice) continue;
      term_keys_module_reset();
      term_keys_configure(config);
      std::vector<TermKeyEvent> out;
      term_keys_feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, out);
      term_keys_expire(10 * TERM_KEYS_ESC_PAUSE_MS, out);
      term_keys_feed(reinterpret_cast<const uint8_t*>("x"), 1, 10 * TERM_KEYS_ESC_PAUSE_MS, out);
      std::vector<uint16_t> words;
      for (const TermKeyEvent& e : out) words.push_back(e.key_word);
      std::vector<uint16_t> expected;
      const uint16_t keypad = keypad_word(bytes);
      const uint16_t want = keypad != 0 ? keypad : cap.key_word == KEYPAD ? 0 : cap.key_word;
      if (want != 0) expected.push_back(want);
      expected.push_back(KEY_X);
      EXPECT_EQ(words, expected) << entry << " " << cap.capname;
    }
    del_curterm(cur_term);
  }
  if (loaded == 0) GTEST_SKIP() << "no terminfo entry of the list is installed";
}

}  // namespace
