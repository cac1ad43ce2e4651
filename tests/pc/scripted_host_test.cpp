// The scripted host: feeding the script through the ring, pauses, callbacks, stalls, exits,
// the screen as text and the interrupt log.
#include "support/scripted_host.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "pc/pc_keys.h"

namespace {

// One pass of a keyboard wait loop: idle call, then key test; true when a key is waiting.
bool idle_and_test() {
  Regs r;
  pc_int(0x28, r);
  Regs test;
  // Function 01h only looks: the key stays in the ring, so a later pc_bioskey(0) still gets it.
  test.ax = 0x0100;
  pc_int86(0x16, test);
  return !test.zf();
}

TEST(ScriptedHost, ProgramWaitingWithNothingScriptedStalls) {
  ScriptedHost host;
  bool after = false;
  const auto out = host.run([&] {
    pc_bioskey(0);
    after = true;
  });
  EXPECT_TRUE(out.stalled);
  EXPECT_FALSE(out.exited);
  // The stall leaves the program's code from inside pc_bioskey, so the statement after the call
  // never runs.
  EXPECT_FALSE(after);
  EXPECT_EQ(host.waits(), 1);
}

TEST(ScriptedHost, TerminateEndsTheRunWithItsCode) {
  ScriptedHost host;
  bool after = false;
  const auto out = host.run([&] {
    pc_terminate(255);
    after = true;
  });
  EXPECT_TRUE(out.exited);
  EXPECT_EQ(out.exit_code, 255);
  EXPECT_FALSE(out.stalled);
  EXPECT_FALSE(after);
  // The same host can run again, and the earlier exit doesn't carry over into the new outcome.
  EXPECT_FALSE(host.run([] {}).exited);
}

TEST(ScriptedHost, LongScriptArrivesWholeAndInOrder) {
  ScriptedHost host;
  const std::string text = "Skriveren heter Epson FX-80, marg 10 og tab 8: æøå ÆØÅ!";
  host.type(text);
  host.key(KW_ESC);
  std::string got;
  const auto out = host.run([&] {
    for (;;) {
      const uint16_t k = pc_bioskey(0);
      // Esc is the script's end mark, compared as a whole key word before the low byte is taken as
      // text.
      if (k == KW_ESC) return;
      got += static_cast<char>(k & 0xFF);
    }
  });
  EXPECT_FALSE(out.stalled);
  // Each Norwegian letter is two bytes in the UTF-8 script but arrives as one code page byte, æ as
  // 91h for example.
  EXPECT_EQ(got, "Skriveren heter Epson FX-80, marg 10 og tab 8: \x91\x9B\x86 \x92\x9D\x8F!");
  EXPECT_EQ(host.bells(), 0);  // feeding never overfills the ring
  EXPECT_EQ(host.pending(), 0u);
}

TEST(ScriptedHost, TypeGivesScanCodesForAsciiOnly) {
  ScriptedHost host;
  host.type("æb");
  std::vector<uint16_t> got;
  host.run([&] {
    got.push_back(pc_bioskey(0));
    got.push_back(pc_bioskey(0));
  });
  // The high byte is the scan code: æ has 00h with character 91h, b has 30h with 62h.
  EXPECT_EQ(got, (std::vector<uint16_t>{0x0091, 0x3062}));
}

TEST(ScriptedHost, PauseGivesEmptyPassesThenTheKey) {
  ScriptedHost host;
  host.pause(3);
  host.key(KW_ENTER);
  pc_set_idle_wait(PcWait::OneTick);
  int empty_passes = 0;
  const auto out = host.run([&] {
    while (!idle_and_test()) ++empty_passes;
  });
  EXPECT_FALSE(out.stalled);
  EXPECT_EQ(empty_passes, 3);
  // The loop ended on a key test, which removes nothing, so Enter is still there to read after the
  // run.
  EXPECT_EQ(pc_bioskey(0), KW_ENTER);
}

TEST(ScriptedHost, BackgroundWaitWithNothingLeftStalls) {
  ScriptedHost host;
  pc_set_idle_wait(PcWait::OneTick);
  const auto out = host.run([&] {
    // The loop has no way out of its own; only the stall can make run return.
    for (;;) idle_and_test();
  });
  EXPECT_TRUE(out.stalled);
}

TEST(ScriptedHost, CallbackSeesScreenAndAddsKeysBeforeFeeding) {
  ScriptedHost host;
  std::string seen;
  host.on_wait([&] {
    seen = host.row_text(1);
    // waits() already counts the wait in progress, so the key is added on the first one only.
    if (host.waits() == 1) host.key(kw_f(1));
  });
  // A cell word holds the attribute in its high byte and the character in its low byte: 07h and
  // 91h, shown as æ.
  pc_pokew(VIDEO_SEG_COLOUR, 0, 0x0791);
  pc_pokew(VIDEO_SEG_COLOUR, 2, 0x0701);
  uint16_t got = 0;
  const auto out = host.run([&] { got = pc_bioskey(0); });
  EXPECT_FALSE(out.stalled);
  EXPECT_EQ(got, kw_f(1));
  EXPECT_EQ(seen.rfind("æ☺ ", 0), 0u) << seen;
}

TEST(ScriptedHost, ScreenQueriesAreOneBased) {
  ScriptedHost host(Adapter::MDA, 7);
  // The last cell of the page, at byte offset 3998.
  pc_pokew(VIDEO_SEG_MONO, (24 * 80 + 79) * 2, 0x7041);
  Regs r;
  r.ax = 0x0200;
  // DH is row 18h (24) and DL column 4, both 0-based, so the host reports row 25 and column 5.
  r.dx = 0x1804;
  pc_int(0x10, r);
  r.ax = 0x0100;
  // Bit 5 of CH (2Bh) hides the cursor.
  r.cx = 0x2B0C;
  pc_int(0x10, r);
  EXPECT_EQ(host.columns(), 80);
  EXPECT_EQ(host.rows(), 25);
  EXPECT_EQ(host.char_at(80, 25), 'A');
  EXPECT_EQ(host.attr_at(80, 25), 0x70);
  EXPECT_EQ(host.cursor_col(), 5);
  EXPECT_EQ(host.cursor_row(), 25);
  EXPECT_FALSE(host.cursor_visible());
  EXPECT_EQ(host.screen_text().size(), 25u);
  EXPECT_EQ(host.row_text(25), std::string(79, ' ') + "A");
}

TEST(ScriptedHost, LogKeepsCallOrderWithNotes) {
  ScriptedHost host;
  host.key(KW_ENTER);
  host.on_wait([] { pc_log_note(300); });
  pc_log_enable(true);
  host.run([] {
    idle_and_test();
    pc_bioskey(0);
  });
  const auto& log = pc_log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].number, 0x28);
  // The note falls between the idle call and the key test because the wait callback runs during
  // the idle call.
  EXPECT_EQ(log[1].number, 300);
  EXPECT_EQ(log[2].number, 0x16);
  EXPECT_EQ(log[2].in.ax, 0x0100);
  EXPECT_EQ(log[2].out.ax, KW_ENTER);
  EXPECT_EQ(log[3].number, 0x16);
  EXPECT_EQ(log[3].in.ax, 0x0000);
  EXPECT_TRUE(log[3].out.zf());
}

TEST(ScriptedHost, DestructorUninstallsItself) {
  {
    ScriptedHost host;
    EXPECT_EQ(pc_host(), &host);
  }
  EXPECT_EQ(pc_host(), nullptr);
}

}  // namespace
