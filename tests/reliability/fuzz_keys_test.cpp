// Seeded random-keystroke runs of the whole program on the scripted host.
//
// Each run writes a varied KVIL.DTA into a scratch directory (random bytes, texts without a
// NUL, numbers at their limits, sometimes a file longer than the record), starts the program
// there and feeds it one random key at each wait, so that every key is read in the field where
// the cursor stands at that wait (one run in eight types ahead instead). The fields that held
// the cursor are the fields the user reached; after the run the file is held against the
// original member by member. The runs go
// on until the keys the program consumed reach a total (1,000,000 unless DIRIRUDE_FUZZ_KEYS
// says otherwise); DIRIRUDE_FUZZ_SEED replays a single run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if DIRIRUDE_SANITIZE
#include <sanitizer/common_interface_defs.h>
#endif

#include "app/app_data.h"
#include "pc/pc_keys.h"
#include "support/fixture.h"
#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr long FUZZ_DEFAULT_KEYS = 1'000'000;
constexpr uint64_t FUZZ_BASE_SEED = 0x6469726972756465;  // "dirirude"
constexpr int FUZZ_MAX_FAILED_RUNS = 5;

// One input field of an edit page: where the cursor stands while it is edited and the bytes
// of the record it edits.
struct FuzzField {
  int page;
  int column;
  int row;
  int width;
  std::size_t offset;
  std::size_t size;
  bool text;
};

// Both pages' input fields; a text of N characters has an N + 1 byte buffer.
std::vector<FuzzField> fuzz_fields() {
  std::vector<FuzzField> f;
  const auto text = [&](int page, int col, int row, int width, std::size_t offset) {
    f.push_back({page, col, row, width, offset, static_cast<std::size_t>(width) + 1, true});
  };
  const auto number = [&](int page, int col, int row, int width, std::size_t offset) {
    f.push_back({page, col, row, width, offset, 2, false});
  };
  text(1, 19, 3, 30, offsetof(PrinterData, printer_name));
  number(1, 19, 5, 3, offsetof(PrinterData, top_margin));
  number(1, 19, 6, 3, offsetof(PrinterData, bottom_margin));
  number(1, 19, 7, 3, offsetof(PrinterData, left_margin));
  number(1, 19, 8, 3, offsetof(PrinterData, right_margin));
  number(1, 19, 9, 3, offsetof(PrinterData, tab_size));
  text(1, 20, 13, 60, offsetof(PrinterData, code_american));
  text(1, 20, 14, 60, offsetof(PrinterData, code_norwegian));
  text(1, 20, 15, 60, offsetof(PrinterData, code_reset));
  text(1, 20, 16, 60, offsetof(PrinterData, code_flush));
  for (int i = 0; i < 6; ++i)
    text(1, 20, 18 + i, 60, offsetof(PrinterData, letter_codes) + 61 * static_cast<std::size_t>(i));
  const std::size_t flags[] = {
      offsetof(PrinterData, reset_after_use), offsetof(PrinterData, norwegian_after_use),
      offsetof(PrinterData, page_numbers),    offsetof(PrinterData, line_numbers),
      offsetof(PrinterData, file_header),     offsetof(PrinterData, replace_ibm_frames),
      offsetof(PrinterData, form_feed)};
  for (int i = 0; i < 7; ++i) number(1, 75, 5 + i, 3, flags[i]);
  for (int i = 0; i < FONT_COUNT; ++i) {
    const std::size_t base = offsetof(PrinterData, fonts) + sizeof(FontEntry) * i;
    const int r = 2 * i + 3;
    text(2, 11, r, 30, base + offsetof(FontEntry, name));
    number(2, 48, r, 3, base + offsetof(FontEntry, tpl));
    number(2, 58, r, 3, base + offsetof(FontEntry, lps));
    text(2, 11, r + 1, 60, base + offsetof(FontEntry, code));
  }
  number(2, 23, 24, 3, offsetof(PrinterData, standard_font));
  return f;
}

// A small fast generator (splitmix64), so a seed gives the same run on every machine.
struct FuzzRandom {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  // A number from 0 to n - 1.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  uint8_t byte() { return static_cast<uint8_t>(next()); }
};

// Every key the keyboard can give, by kind.
struct FuzzKeys {
  std::vector<uint16_t> typing;      // printable ASCII and every code page 865 byte 80h-FFh
  std::vector<uint16_t> editing;     // keys that work inside a field
  std::vector<uint16_t> navigation;  // keys that move between fields
  std::vector<uint16_t> other;       // function keys, Alt- and Ctrl-letters, Tab, Ctrl-Break
};

// Builds the key table.
FuzzKeys fuzz_keys() {
  FuzzKeys k;
  for (int c = 0x20; c <= 0x7E; ++c) k.typing.push_back(kw_char(static_cast<uint8_t>(c)));
  for (int c = 0x80; c <= 0xFF; ++c) k.typing.push_back(kw_char(static_cast<uint8_t>(c)));
  k.editing = {KW_LEFT, KW_RIGHT, KW_HOME, KW_END, KW_INS, KW_DEL, KW_BACKSPACE, KW_CTRL_Y};
  k.navigation = {KW_UP, KW_DOWN, KW_ENTER, KW_PGUP};
  for (int n = 1; n <= 10; ++n) {
    k.other.push_back(kw_f(n));
    k.other.push_back(kw_shift_f(n));
    k.other.push_back(kw_ctrl_f(n));
    k.other.push_back(kw_alt_f(n));
  }
  for (char c = 'a'; c <= 'z'; ++c) {
    k.other.push_back(kw_alt(c));
    k.other.push_back(kw_ctrl(c));
  }
  k.other.push_back(KW_TAB);
  k.other.push_back(KW_CTRL_C);
  k.other.push_back(KW_CTRL_BREAK);
  k.other.push_back(KW_SPACE);
  return k;
}

// How one run chooses its keys: chances per 100,000 of the keys that end a page.
struct FuzzProfile {
  uint32_t esc;
  uint32_t pgdn;
};

// A 16-bit value from the edges of the range or anywhere.
uint16_t fuzz_number(FuzzRandom& rng) {
  static constexpr uint16_t edges[] = {0, 1, 0xFFFF, 0x7FFF, 0x8000, 9, 10, 999, 1000, 0xFC18};
  return rng.below(3) == 0 ? static_cast<uint16_t>(rng.next()) : edges[rng.below(std::size(edges))];
}

// A text buffer: a NUL-terminated text of some length with leftovers after it, or a buffer
// with no NUL at all, of printable, code page 865, control or any bytes.
void fuzz_text(FuzzRandom& rng, uint8_t* buffer, std::size_t size) {
  const uint32_t style = rng.below(4);
  const auto one = [&]() -> uint8_t {
    switch (style) {
      case 0:
        return static_cast<uint8_t>(0x20 + rng.below(0x5F));
      case 1:
        return static_cast<uint8_t>(0x80 | rng.byte());
      case 2:
        return static_cast<uint8_t>(1 + rng.below(0x1F));  // C0 controls, ESC among them
      default:
        return static_cast<uint8_t>(1 + rng.below(255));
    }
  };
  for (std::size_t i = 0; i < size; ++i) buffer[i] = one();
  if (rng.below(3) != 0) buffer[rng.below(static_cast<uint32_t>(size))] = 0;
}

// A record for one run, and sometimes bytes beyond it.
std::vector<uint8_t> fuzz_file(FuzzRandom& rng, const std::vector<FuzzField>& fields) {
  std::vector<uint8_t> file(PRINTER_DATA_SIZE);
  for (uint8_t& b : file) b = rng.byte();
  if (rng.below(5) != 0) {  // else random bytes in every member
    for (const FuzzField& f : fields) {
      if (f.text) {
        fuzz_text(rng, &file[f.offset], f.size);
      } else {
        const uint16_t v = fuzz_number(rng);
        file[f.offset] = static_cast<uint8_t>(v);
        file[f.offset + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
  if (rng.below(10) == 0) {
    const uint32_t extra = 1 + rng.below(600);
    for (uint32_t i = 0; i < extra; ++i) file.push_back(rng.byte());
  }
  return file;
}

// True when a member the user never reached is as it was in the file: byte for byte, except
// that a text buffer that came without a NUL may have been given one in its last byte.
bool fuzz_unreached_kept(const uint8_t* now, const uint8_t* was, const FuzzField& f) {
  if (std::memcmp(now, was, f.size) == 0) return true;
  return f.text && std::memchr(was, 0, f.size) == nullptr &&
         std::memcmp(now, was, f.size - 1) == 0 && now[f.size - 1] == 0;
}

// The next key of a run; bursts of navigation come as runs of navigation keys.
struct FuzzKeySource {
  const FuzzKeys& keys;
  FuzzRandom& rng;
  FuzzProfile profile;
  int burst = 0;

  uint16_t next() {
    const uint32_t roll = rng.below(100'000);
    if (roll < profile.esc) return KW_ESC;
    if (roll < profile.esc + profile.pgdn) return KW_PGDN;
    if (burst > 0) {
      --burst;
      return pick(burst % 3 == 0 ? keys.editing : keys.navigation);
    }
    const uint32_t kind = rng.below(100);
    if (kind < 50) return pick(keys.typing);
    if (kind < 75) return pick(keys.editing);
    if (kind < 85) return pick(keys.navigation);
    if (kind < 88) {
      burst = 5 + static_cast<int>(rng.below(30));
      return pick(keys.navigation);
    }
    return pick(keys.other);
  }
  uint16_t pick(const std::vector<uint16_t>& from) {
    return from[rng.below(static_cast<uint32_t>(from.size()))];
  }
};

// Video memory the program may not touch: everything of both text segments outside the
// active page's 80x25 cells, and one more block above them.
struct FuzzCanary {
  struct Range {
    uint16_t segment;
    uint32_t begin;
    uint32_t end;
  };
  std::vector<Range> ranges;

  static uint8_t pattern(uint32_t i) { return static_cast<uint8_t>(0xA5 ^ (i * 7)); }
  void fill() const {
    for (const Range& r : ranges)
      for (uint32_t i = r.begin; i < r.end; ++i)
        pc_pokeb(r.segment, static_cast<uint16_t>(i), pattern(i));
  }
  // The first changed address, or 0 when all is as filled.
  uint32_t first_change() const {
    const uint8_t* mem = pc_memory();
    for (const Range& r : ranges)
      for (uint32_t i = r.begin; i < r.end; ++i)
        if (mem[pc_linear(r.segment, static_cast<uint16_t>(i))] != pattern(i))
          return pc_linear(r.segment, static_cast<uint16_t>(i));
    return 0;
  }
};

// The seed of the run in progress, for the watchdog's message.
volatile uint64_t fuzz_current_seed = 0;

// Ends the test binary when one run takes far too long: a loop that never waits.
void fuzz_watchdog(int) {
  char line[80];
  const int n = std::snprintf(line, sizeof line, "\nfuzz: run hung, DIRIRUDE_FUZZ_SEED=%llu\n",
                              static_cast<unsigned long long>(fuzz_current_seed));
  if (n > 0) {
    [[maybe_unused]] const ssize_t written =
        write(STDERR_FILENO, line, static_cast<std::size_t>(n));
  }
  std::abort();
}

#if DIRIRUDE_SANITIZE
// Tells which run a sanitizer finding came from, before the sanitizer ends the binary.
void fuzz_on_sanitizer_death() {
  std::fprintf(stderr, "\nfuzz: sanitizer finding, replay with DIRIRUDE_FUZZ_SEED=%llu\n",
               static_cast<unsigned long long>(fuzz_current_seed));
}
#endif

// Thrown from the wait callback when the program waits far more often than keys were given.
struct FuzzTooManyWaits {};

// Counts over all runs.
struct FuzzTotals {
  long runs = 0;
  long keys = 0;
  long saves = 0;
  long aborts = 0;
  long stalls = 0;
  long failed = 0;
  long typeahead = 0;
};

// Failures recorded so far in the running test.
int fuzz_failure_parts() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

class FuzzKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.made()); }

  // One run with this seed; records failures with the seed and adds to the totals.
  void run_one(uint64_t seed, FuzzTotals& totals);

  ScratchDir scratch_{"dirirude-fuzz"};
  const fs::path& dir_ = scratch_.path();
  std::vector<FuzzField> fields_ = fuzz_fields();
  FuzzKeys keys_ = fuzz_keys();
};

void FuzzKeysTest::run_one(uint64_t seed, FuzzTotals& totals) {
  SCOPED_TRACE("DIRIRUDE_FUZZ_SEED=" + std::to_string(seed));
  fuzz_current_seed = seed;
  FuzzRandom rng{seed};
  const int parts_before = fuzz_failure_parts();

  // The record and the file.
  const std::vector<uint8_t> original = fuzz_file(rng, fields_);
  const fs::path file = dir_ / "KVIL.DTA";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(original.data()),
              static_cast<std::streamsize>(original.size()));
  }

  // The machine: mostly a VGA in mode 3, sometimes a monochrome or 40-column start.
  static constexpr struct {
    Adapter adapter;
    uint8_t mode;
  } machines[] = {{Adapter::VGA, 3}, {Adapter::VGA, 3}, {Adapter::VGA, 3}, {Adapter::MDA, 7},
                  {Adapter::CGA, 3}, {Adapter::EGA, 3}, {Adapter::VGA, 1}, {Adapter::CGA, 0}};
  const auto& machine = machines[rng.below(std::size(machines))];
  static constexpr FuzzProfile profiles[] = {{30, 400}, {150, 30}, {0, 0}, {60, 200}, {5, 1000}};
  const FuzzProfile profile = profiles[rng.below(std::size(profiles))];
  const long budget = 50 + rng.below(3000);

  ScriptedHost host(machine.adapter, machine.mode);
  reset_console_modules();
  reset_form_modules();
  reset_app_modules();

  // Canary: the page is at offset 0 of B000h (mode 7) or B800h; a mode switch at start blanks
  // all of B800h, so then only the other segment is watched.
  FuzzCanary canary;
  const bool mono = machine.mode == 7;
  const bool switches = machine.mode < 2;
  if (mono) {
    canary.ranges = {{VIDEO_SEG_MONO, 4000, 0x8000}, {VIDEO_SEG_COLOUR, 0, 0x8000}};
  } else if (switches) {
    canary.ranges = {{VIDEO_SEG_MONO, 0, 0x8000}};
  } else {
    canary.ranges = {{VIDEO_SEG_COLOUR, 4000, 0x8000}, {VIDEO_SEG_MONO, 0, 0x8000}};
  }
  canary.ranges.push_back({0xA000, 0, 0x1000});
  canary.fill();

  // Mostly one key per wait, so each key is read in the field that held the cursor at that
  // wait; now and then typed ahead, up to 24 keys at once (the ring takes 15, the host keeps
  // the rest), where the cursor no longer tells which fields were passed.
  const bool typeahead = rng.below(8) == 0;
  FuzzKeySource source{keys_, rng, profile};
  std::vector<bool> reached(fields_.size(), false);
  long fed = 0;
  long waits = 0;
  host.on_wait([&] {
    if (++waits > 2 * budget + 50) throw FuzzTooManyWaits{};
    // Which page runs, from the size of the form table (the labels on screen can be
    // overwritten by a text holding CR or LF).
    const int count = frm_count();
    const int page = count == 47 ? 1 : count == 42 ? 2 : 0;
    const int col = host.cursor_col();
    const int row = host.cursor_row();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const FuzzField& f = fields_[i];
      if (f.page == page && f.row == row && col >= f.column && col <= f.column + f.width)
        reached[i] = true;
    }
    if (pc_kbd_count() == 0) {
      const long burst = typeahead ? 1 + static_cast<long>(rng.below(24)) : 1;
      for (long n = 0; n < burst && fed < budget; ++n, ++fed) host.key(source.next());
    }
  });

  alarm(60);
  bool too_many_waits = false;
  ScriptedHost::Outcome out;
  try {
    out = host.run([] { pc_terminate(app_main()); });
  } catch (const FuzzTooManyWaits&) {
    too_many_waits = true;
  }
  alarm(0);

  const long consumed = fed - static_cast<long>(host.pending()) - pc_kbd_count();
  totals.keys += consumed;
  ++totals.runs;
  if (typeahead) ++totals.typeahead;

  EXPECT_FALSE(too_many_waits) << waits << " waits for " << fed << " keys";
  EXPECT_EQ(canary.first_change(), 0u) << "a write outside the active page";

  // The directory holds the data file and nothing else.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"KVIL.DTA"}) << "a stray file";

  const std::vector<uint8_t> now = read_file(file);
  const std::string row3 = host.row_text(3);
  const std::string row4 = host.row_text(4);
  if (out.stalled) {
    ++totals.stalls;
    EXPECT_EQ(now, original) << "the file changed before the run ended";
  } else if (out.exited && row3.starts_with("Avbrutt av bruker.")) {
    ++totals.aborts;
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(now, original) << "ESC changed the file";
  } else if (out.exited && row3.starts_with("Lagrer endringer.") && row4.starts_with("OK ")) {
    ++totals.saves;
    EXPECT_EQ(out.exit_code, 0);
    ASSERT_EQ(now.size(), PRINTER_DATA_SIZE);
    EXPECT_TRUE(typeahead || reached[0]) << "page 1 did not start on the printer name";
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + 21, original.begin())) << "head changed";
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const FuzzField& f = fields_[i];
      const bool kept = fuzz_unreached_kept(&now[f.offset], &original[f.offset], f);
      if (typeahead) {
        // A changed text was passed by the user, so it holds a NUL.
        EXPECT_TRUE(!f.text || kept || std::memchr(&now[f.offset], 0, f.size) != nullptr)
            << "changed text at column " << f.column << ", row " << f.row << " of page " << f.page
            << " left without a NUL";
      } else if (!reached[i]) {
        EXPECT_TRUE(kept) << "field at column " << f.column << ", row " << f.row << " of page "
                          << f.page << " changed, though never reached";
      } else if (f.text) {
        EXPECT_NE(std::memchr(&now[f.offset], 0, f.size), nullptr)
            << "text at column " << f.column << ", row " << f.row << " of page " << f.page
            << " left without a NUL";
      }
    }
  } else {
    ADD_FAILURE() << "unexpected end: exited " << out.exited << ", code " << out.exit_code
                  << ", row 3 \"" << row3 << "\", row 4 \"" << row4 << "\"";
  }
  if (fuzz_failure_parts() != parts_before) ++totals.failed;
}

// Many seeded runs, up to the key total; every invariant after every run.
TEST_F(FuzzKeysTest, RandomKeysKeepFileAndScreenSound) {
  struct sigaction action {};
  action.sa_handler = fuzz_watchdog;
  sigaction(SIGALRM, &action, nullptr);
#if DIRIRUDE_SANITIZE
  __sanitizer_set_death_callback(fuzz_on_sanitizer_death);
#endif

  FuzzTotals totals;
  if (const char* replay = std::getenv("DIRIRUDE_FUZZ_SEED")) {
    run_one(std::strtoull(replay, nullptr, 0), totals);
  } else {
    const char* wanted = std::getenv("DIRIRUDE_FUZZ_KEYS");
    const long target = wanted != nullptr ? std::atol(wanted) : FUZZ_DEFAULT_KEYS;
    FuzzRandom seeds{FUZZ_BASE_SEED};
    while (totals.keys < target && totals.failed < FUZZ_MAX_FAILED_RUNS) {
      const uint64_t seed = seeds.next();
      const long failed_before = totals.failed;
      run_one(seed, totals);
      if (totals.failed != failed_before)
        std::printf("fuzz: failed run, replay with DIRIRUDE_FUZZ_SEED=%llu\n",
                    static_cast<unsigned long long>(seed));
    }
    if (wanted == nullptr) {
      EXPECT_GE(totals.keys, FUZZ_DEFAULT_KEYS);
    }
  }
  std::printf(
      "fuzz: %ld runs (%ld typed ahead), %ld keys consumed, %ld saved, %ld abandoned, %ld "
      "stalled, %ld failed\n",
      totals.runs, totals.typeahead, totals.keys, totals.saves, totals.aborts, totals.stalls,
      totals.failed);
  RecordProperty("runs", std::to_string(totals.runs));
  RecordProperty("keys", std::to_string(totals.keys));
  signal(SIGALRM, SIG_DFL);
}

}  // namespace
