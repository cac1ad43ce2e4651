// The key decoder against real terminfo entries: every key string an entry names decodes to
// its PC key, with nothing left behind. An entry missing from this system is skipped.
#include "term/term_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/pc_keys.h"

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
  uint16_t key_word;  // 0: a key the PC's key call does not have; dropped
};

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
};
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
      term_keys_feed(reinterpret_cast<const uint8_t*>("x"), 1, 10 * TERM_KEYS_ESC_PAUSE_MS, out);
      std::vector<uint16_t> words;
      for (const TermKeyEvent& e : out) words.push_back(e.key_word);
      std::vector<uint16_t> expected;
      if (cap.key_word != 0) expected.push_back(cap.key_word);
      expected.push_back(KEY_X);
      EXPECT_EQ(words, expected) << entry << " " << cap.capname;
    }
    del_curterm(cur_term);
  }
  if (loaded == 0) GTEST_SKIP() << "no terminfo entry of the list is installed";
}

}  // namespace
