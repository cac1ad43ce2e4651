// Whole runs of the program on the scripted host, each in a fresh temporary directory that is
// the current directory: the fixed screens, the outcomes of saving and abandoning with the
// data file checked byte by byte, the failure rows, and the start-up modes and colours.
// Keys are fed one group per wait, so every screen the program waits on can be looked at.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pc/pc_keys.h"
#include "support/fixture.h"
#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr std::size_t NAME_AT = offsetof(PrinterData, printer_name);
constexpr std::size_t FONT1_NAME_AT = offsetof(PrinterData, fonts) + offsetof(FontEntry, name);

// The introduction page, row by row from row 3 (blank rows empty).
const std::vector<std::string> INTRO_ROWS = {
    "    Dette programmet gir mulighet for å endre skriveroppsettet til KVIL.COM.",
    "    For at det skal være mulig,  må man ha tilgang til  skriverens kontroll-",
    "    koder, samt vite litt om hvordan KVIL arbeider. Det siste forklares kort",
    "    her:",
    "",
    "    Når KVIL starter,  vil skriveren settes til  amerikansk tegnsett.  Koden",
    "    for dette må endres så den passer til skriveren. Når et norsk tegn (æøå)",
    "    skal  skrives  ut,  byttes det først til norsk tegnsett med angitt kode.",
    "    Deretter  sendes  koden  for  det norske  tegnet, før  det igjen  byttes",
    "    tilbake til amerikansk tegnsett.",
    "",
    "    Alle  skriverkoder  angis som under  printerprogrammet til  Word Perfect",
    "    versjon 4.1, dvs. på følgende måte:",
    "",
    "        Tallkoder angis mellom < og >. Feks er koden for ESC <27>.",
    "        Bokstavkoder angis ved å skrive bokstaven direkte.",
    "",
    "        Slik skrives altså koden for å resette de fleste skrivere:  <27>@",
    "",
    "    Det er viktig at det ikke  legges inn blanke tegn i kodene.  Disse vil i",
    "    tilfelle regnes med og skrives ut.",
};

// The key-help page, row by row from row 3.
const std::vector<std::string> HELP_ROWS = {
    "    Følgende taster brukes under redigering:",
    "",
    "    ESC           - Avbryt HELE programmet (utelate endringer)",
    "    PgDn          - Godta skjermsiden (dvs. gå til neste bilde)",
    "    Piler opp/ned - Gå fra felt til felt på skjermen",
    "    Ctrl-Y        - Slett nåværende tekstfelt",
    "",
    "    Innenfor feltene gjelder vanlig redigeringskommandoer, feks:",
    "    Del, Ins, Pil høyre/venstre, BackSpace osv.",
    "",
    "",
    "    OBS: Programmet foretar INGEN sjekking av det som tastes inn.",
    "         Vær derfor nøye med alle tall og koder !!",
};

// A record of varied bytes whose texts end in mid-buffer; size beyond 1648 makes it longer.
Bytes sample_bytes(std::size_t size = PRINTER_DATA_SIZE) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 53 + 7);
  const auto put_text = [&](std::size_t at, const char* text) {
    std::memcpy(&bytes[at], text, std::strlen(text) + 1);
  };
  put_text(NAME_AT, "Gammel skriver");
  for (int i = 0; i < FONT_COUNT; ++i) {
    const std::size_t font = offsetof(PrinterData, fonts) + sizeof(FontEntry) * i;
    put_text(font + offsetof(FontEntry, name), "Pica");
    put_text(font + offsetof(FontEntry, code), "<27>P");
  }
  for (std::size_t at :
       {offsetof(PrinterData, code_american), offsetof(PrinterData, code_norwegian),
        offsetof(PrinterData, code_reset), offsetof(PrinterData, code_flush)})
    put_text(at, "<27>R<0>");
  for (int k = 0; k < 6; ++k) put_text(offsetof(PrinterData, letter_codes) + 61 * k, "{");
  bytes[offsetof(PrinterData, standard_font)] = 2;
  bytes[offsetof(PrinterData, standard_font) + 1] = 0;
  return bytes;
}

// A text member as a field editor leaves it: text, NUL, blanks to the last cell, NUL.
void lay_out_text(Bytes& bytes, std::size_t at, std::size_t width, const std::string& text) {
  std::memcpy(&bytes[at], text.c_str(), text.size() + 1);
  std::fill(bytes.begin() + at + text.size() + 1, bytes.begin() + at + width, ' ');
  bytes[at + width] = 0;
}

// What the screen showed at one wait of the program.
struct Snapshot {
  std::vector<std::string> rows;  // rows[0] is row 1, trimmed
  bool cursor_visible = false;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.made()); }

  void TearDown() override { host_.reset(); }

  // Starts a fresh PC with this adapter and mode, every module at its program-start state.
  ScriptedHost& boot(Adapter adapter = Adapter::VGA, uint8_t mode = 3) {
    host_.reset();
    host_ = std::make_unique<ScriptedHost>(adapter, mode);
    reset_console_modules();
    reset_form_modules();
    reset_app_modules();
    return *host_;
  }

  // Runs the whole program. At wait n the screen is recorded, before(n) runs if given, and
  // the keys of steps[n] are fed; a wait past the steps ends the run as stalled.
  ScriptedHost::Outcome run_program(std::vector<std::vector<uint16_t>> steps,
                                    std::function<void(std::size_t)> before = nullptr) {
    if (!host_) boot();
    ScriptedHost& host = *host_;
    host.on_wait([this, &host, steps, before] {
      const std::size_t n = snapshots_.size();
      Snapshot shot;
      for (int r = 1; r <= host.rows(); ++r) shot.rows.push_back(trimmed(host.row_text(r)));
      shot.cursor_visible = host.cursor_visible();
      snapshots_.push_back(shot);
      if (before) before(n);
      if (n < steps.size())
        for (uint16_t key : steps[n]) host.key(key);
    });
    return host.run([] { pc_terminate(app_main()); });
  }

  std::string row(int r) const { return trimmed(host_->row_text(r)); }

  // True when every row from first to last is blank.
  bool rows_blank(int first, int last) const {
    for (int r = first; r <= last; ++r)
      if (!row(r).empty()) return false;
    return true;
  }

  std::unique_ptr<ScriptedHost> host_;
  std::vector<Snapshot> snapshots_;
  ScratchDir scratch_{"dirirude-run"};
  const fs::path& root_ = scratch_.path();
};

const uint16_t ANY = 0x1E61;  // 'a'

TEST_F(ProgramTest, BannerIntroductionAndKeyHelpScreens) {
  write_file("KVIL.DTA", sample_bytes());
  ScriptedHost& host = boot();
  // ESC and a function key at the two waits only go on; ESC on page 1 abandons.
  std::vector<uint8_t> prompt_attrs;
  const auto out = run_program({{KW_ESC}, {kw_f(1)}, {KW_ESC}}, [&](std::size_t n) {
    if (n < 2)
      for (int col = 34; col <= 48; ++col) prompt_attrs.push_back(host.attr_at(col, 25));
  });
  ASSERT_TRUE(out.exited);
  EXPECT_EQ(out.exit_code, 0);
  ASSERT_GE(snapshots_.size(), 3u);

  for (std::size_t n : {0u, 1u}) {
    SCOPED_TRACE(n == 0 ? "introduction" : "key help");
    const Snapshot& shot = snapshots_[n];
    const auto& text = n == 0 ? INTRO_ROWS : HELP_ROWS;
    EXPECT_EQ(shot.rows[0].rfind("DIRIRUDE v5.5", 0), 0u) << shot.rows[0];
    EXPECT_NE(shot.rows[0].find("30/6-1991"), std::string::npos);
    EXPECT_EQ(shot.rows[1], "");
    for (std::size_t r = 0; r < 22; ++r)
      EXPECT_EQ(shot.rows[2 + r], r < text.size() ? text[r] : "") << "row " << 3 + r;
    EXPECT_EQ(shot.rows[24], std::string(34, ' ') + "Trykk en tast");
    EXPECT_FALSE(shot.cursor_visible);
    for (int col = 34; col <= 48; ++col)
      EXPECT_EQ(prompt_attrs[n * 15 + (col - 34)], (col == 34 || col == 48) ? 0x07 : 0x87)
          << "column " << col;
  }
  // Page 1 blanked the prompt.
  EXPECT_EQ(snapshots_[2].rows[24], "");
}

// A paste at either "Trykk en tast" counts as one key: the rest of it is dropped, so none of it
// turns the next page or lands in page 1's first field.
TEST_F(ProgramTest, PasteAtAPromptIsOneKey) {
  for (std::size_t prompt : {0u, 1u}) {
    SCOPED_TRACE(prompt == 0 ? "introduction" : "key help");
    const Bytes original = sample_bytes();
    write_file("KVIL.DTA", original);
    snapshots_.clear();
    ScriptedHost& host = boot();
    std::vector<std::vector<uint16_t>> steps = {{ANY}, {ANY}, {KW_ESC}};
    steps[prompt].clear();
    const auto out = run_program(steps, [&](std::size_t n) {
      if (n == prompt) host.paste("xyz", 1);
    });
    ASSERT_TRUE(out.exited);
    ASSERT_EQ(snapshots_.size(), 3u);
    EXPECT_EQ(snapshots_[1].rows[2], HELP_ROWS[0]);
    EXPECT_EQ(snapshots_[2].rows[2], "   Skrivernavn:   Gammel skriver");
    EXPECT_EQ(read_file("KVIL.DTA"), original);
  }
}

// Esc on either page abandons, and so does the host's request to leave (Esc at its size
// notice), at either "Trykk en tast" (where Esc itself only goes on) or on a page with edits
// typed.
TEST_F(ProgramTest, EscapeOnEitherPageOrALeaveRequestWritesNothing) {
  constexpr std::size_t NO_REQUEST = 99;
  struct Case {
    const char* name;
    std::vector<std::vector<uint16_t>> steps;
    bool page2_shown;
    std::size_t leave_at = NO_REQUEST;  // the wait at which the host asks to leave
  };
  const std::vector<Case> cases = {
      {"page 1", {{ANY}, {ANY}, {KW_CTRL_Y, kw_char('Q'), KW_ESC}}, false},
      {"page 2", {{ANY}, {ANY}, {KW_CTRL_Y, kw_char('Q'), KW_PGDN}, {kw_char('Z'), KW_ESC}}, true},
      {"request at the introduction", {}, false, 0},
      {"request at the key help", {{ANY}}, false, 1},
      {"request on page 1", {{ANY}, {ANY}, {kw_char('Q')}}, false, 3},
      {"request on page 2", {{ANY}, {ANY}, {KW_PGDN}, {kw_char('Z')}}, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes original = sample_bytes();
    write_file("KVIL.DTA", original);
    snapshots_.clear();
    ScriptedHost& host = boot();

    const auto out = run_program(c.steps, [&](std::size_t n) {
      if (n == c.leave_at) pc_kbd_request_leave();
    });
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_code, 0);
    if (c.leave_at != NO_REQUEST) {
      EXPECT_EQ(snapshots_.size(), c.leave_at + 1) << "a screen after the request";
    }
    bool page2_seen = false;
    for (const Snapshot& shot : snapshots_)
      page2_seen = page2_seen || shot.rows[2].find(" 1 Navn:") != std::string::npos;
    EXPECT_EQ(page2_seen, c.page2_shown);
    EXPECT_EQ(read_file("KVIL.DTA"), original);
    EXPECT_EQ(listing("."), std::set<std::string>{"KVIL.DTA"});
    EXPECT_EQ(row(1).rfind("DIRIRUDE v5.5", 0), 0u);
    EXPECT_TRUE(rows_blank(2, 2));
    EXPECT_EQ(row(3), "Avbrutt av bruker.");
    EXPECT_TRUE(rows_blank(4, 25));
    EXPECT_EQ(host.cursor_col(), 1);
    EXPECT_EQ(host.cursor_row(), 5);
    EXPECT_TRUE(host.cursor_visible());
  }
}

TEST_F(ProgramTest, SaveWritesRecordBackToWhereItWasFound) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // each made from the sample
    std::size_t size;                // of each file
    std::string path_env;            // "$T" stands for the test's directory
    std::string written;             // the file expected to change
  };
  const std::vector<Case> cases = {
      {"current directory wins over PATH", {"KVIL.DTA", "p/KVIL.DTA"}, 1648, "$T/p", "KVIL.DTA"},
      {"only along PATH", {"p/KVIL.DTA"}, 1648, "$T/q:$T/p", "p/KVIL.DTA"},
      {"longer file", {"KVIL.DTA"}, 1900, "$T/p", "KVIL.DTA"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = root_ / ("case" + std::to_string(number++));
    fs::create_directories(dir);
    fs::current_path(dir);
    std::string path_env = c.path_env;
    for (auto at = path_env.find("$T"); at != std::string::npos; at = path_env.find("$T"))
      path_env.replace(at, 2, dir.string());
    setenv("PATH", path_env.c_str(), 1);
    const Bytes original = sample_bytes(c.size);
    for (const auto& file : c.files) write_file(file, original);
    snapshots_.clear();
    ScriptedHost& host = boot();

    // Page 1: blank the printer name and type a new one; page 2 accepted at once.
    std::vector<uint16_t> edit = {KW_CTRL_Y};
    for (char ch : std::string("Ny skriver")) edit.push_back(kw_char(static_cast<uint8_t>(ch)));
    edit.push_back(KW_PGDN);
    const auto out = run_program({{ANY}, {ANY}, edit, {KW_PGDN}});
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_code, 0);

    Bytes expected(original.begin(), original.begin() + PRINTER_DATA_SIZE);
    lay_out_text(expected, NAME_AT, 30, "Ny skriver");
    lay_out_text(expected, FONT1_NAME_AT, 30, "Pica");  // passed through on page 2
    EXPECT_EQ(read_file(c.written), expected);
    for (const auto& file : c.files) {
      if (file != c.written) {
        EXPECT_EQ(read_file(file), original) << file;
      }
    }

    EXPECT_EQ(row(3), "Lagrer endringer.");
    EXPECT_EQ(row(4), "OK");
    EXPECT_TRUE(rows_blank(5, 25));
    EXPECT_EQ(host.cursor_col(), 1);
    EXPECT_EQ(host.cursor_row(), 6);
    EXPECT_TRUE(host.cursor_visible());
  }
}

TEST_F(ProgramTest, DataFileFailuresShowTheirMessageAndExit255) {
  const Bytes original = sample_bytes();
  rlimit saved_limit{};
  getrlimit(RLIMIT_FSIZE, &saved_limit);
  auto* saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<void()> before_save;  // runs while page 2 waits
    int row;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"nowhere", [] {}, nullptr, 2, "Finner ikke skriverdatafilen KVIL.DTA."},
      {"not openable for reading", [] { fs::create_directory("KVIL.DTA"); }, nullptr, 2,
       "Feil under åpning av skriverdatafilen KVIL.DTA."},
      {"short file",
       [&] { write_file("KVIL.DTA", Bytes(original.begin(), original.begin() + 100)); }, nullptr, 2,
       "Feil under lesing fra skriverdatafilen KVIL.DTA."},
      {"not openable for writing", [&] { write_file("d/KVIL.DTA", original); },
       [] { fs::rename("d", "moved"); }, 4, "Feil under åpning av skriverdatafilen KVIL.DTA."},
      {"short write", [&] { write_file("KVIL.DTA", original); },
       [&] {
         rlimit small = saved_limit;
         small.rlim_cur = 1000;
         setrlimit(RLIMIT_FSIZE, &small);
       },
       4, "Feil under skriving til skriverdatafilen KVIL.DTA."},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = root_ / ("case" + std::to_string(number++));
    fs::create_directories(dir);
    fs::current_path(dir);
    setenv("PATH", "d", 1);
    c.make();
    const auto before = listing(".");
    snapshots_.clear();
    ScriptedHost& host = boot();

    const auto out = run_program({{ANY}, {ANY}, {KW_PGDN}, {KW_PGDN}}, [&](std::size_t n) {
      if (n == 3 && c.before_save) c.before_save();
    });
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_code, 255);
    EXPECT_EQ(row(c.row), c.message);
    EXPECT_TRUE(rows_blank(c.row + 1, 25));
    EXPECT_TRUE(host.cursor_visible());
    if (c.row == 2) {
      EXPECT_TRUE(snapshots_.empty());
      EXPECT_EQ(listing("."), before);
    } else {
      EXPECT_EQ(row(3), "Lagrer endringer.");
      const fs::path file = fs::exists("moved") ? "moved/KVIL.DTA" : "KVIL.DTA";
      EXPECT_EQ(read_file(file), original);
      EXPECT_EQ(listing(file.parent_path().empty() ? "." : file.parent_path()),
                std::set<std::string>{"KVIL.DTA"});
    }
  }
  std::signal(SIGXFSZ, saved_handler);
}

TEST_F(ProgramTest, StartUpModeAndColours) {
  struct Case {
    Adapter adapter;
    uint8_t start_mode;
    uint8_t mode;         // after start-up, kept to the end
    uint8_t banner_attr;  // row 1
  };
  const std::vector<Case> cases = {
      {Adapter::CGA, 0, 2, 0x0F}, {Adapter::CGA, 1, 3, 0x0E}, {Adapter::VGA, 0, 2, 0x0F},
      {Adapter::EGA, 1, 3, 0x0E}, {Adapter::VGA, 3, 3, 0x0E}, {Adapter::MDA, 7, 7, 0x0F},
  };
  write_file("KVIL.DTA", sample_bytes());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << int(c.start_mode) << " adapter " << int(c.adapter));
    snapshots_.clear();
    ScriptedHost& host = boot(c.adapter, c.start_mode);
    uint8_t intro_mode = 0xFF;
    uint8_t intro_text_attr = 0;
    const auto out = run_program({{ANY}, {ANY}, {KW_ESC}}, [&](std::size_t n) {
      if (n != 0) return;
      intro_mode = pc_peekb(BDA_SEG, BDA_VIDEO_MODE);
      intro_text_attr = host.attr_at(5, 3);
    });
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(intro_mode, c.mode);
    EXPECT_EQ(intro_text_attr, 0x07);
    EXPECT_EQ(pc_peekb(BDA_SEG, BDA_VIDEO_MODE), c.mode);
    EXPECT_EQ(host.columns(), 80);
    EXPECT_EQ(host.attr_at(1, 1), c.banner_attr);
    EXPECT_EQ(host.attr_at(1, 3), 0x07);
    EXPECT_EQ(row(3), "Avbrutt av bruker.");
  }
}

}  // namespace

TEST_F(ProgramTest, TextWithoutTerminatorShowsItsWidthAndIsTerminatedOnlyWhenPassed) {
  // The printer name and the code for "amr. tegnsett:" fill their whole buffers, NUL-less.
  Bytes original = sample_bytes();
  const std::size_t american = offsetof(PrinterData, code_american);
  std::fill(original.begin() + NAME_AT, original.begin() + NAME_AT + 31, 'X');
  std::fill(original.begin() + american, original.begin() + american + 61, 'Y');
  struct Case {
    const char* name;
    std::vector<std::vector<uint16_t>> steps;
    bool saved;
  };
  // Enter passes the printer name; PgDn leaves the code unreached; page 2 is accepted.
  const std::vector<Case> cases = {
      {"abandoned", {{ANY}, {ANY}, {KW_ESC}}, false},
      {"saved", {{ANY}, {ANY}, {KW_ENTER, KW_PGDN}, {KW_PGDN}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("KVIL.DTA", original);
    snapshots_.clear();
    boot();
    const auto out = run_program(c.steps);
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_code, 0);
    ASSERT_GE(snapshots_.size(), 3u);
    // Page 1 shows the first 30 and 60 characters, nothing of the neighbouring members.
    EXPECT_EQ(snapshots_[2].rows[2], "   Skrivernavn:   " + std::string(30, 'X'));
    EXPECT_EQ(snapshots_[2].rows[12].substr(19), std::string(60, 'Y'));
    Bytes expected = original;
    if (c.saved) {
      expected[NAME_AT + 30] = 0;  // passed: the editor's terminator in the last byte
      // Page 2's first field, the name of font 1, was passed too.
      const std::size_t font1 = offsetof(PrinterData, fonts);
      lay_out_text(expected, font1, 30, "Pica");
      expected[offsetof(PrinterData, standard_font)] = 2;
    }
    EXPECT_EQ(read_file("KVIL.DTA"), expected);
  }
}
