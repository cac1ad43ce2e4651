// The keyboard ring and the BIOS keyboard service: capacity, order, the zero-flag rule and the
// runtime's key calls over it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pc/pc.h"
#include "pc/pc_keys.h"
#include "support/scripted_host.h"

namespace {

// INT 16h with AH = function, flags preset to 0202h.
Regs int16(uint8_t function) {
  Regs r;
  r.set_ah(function);
  r.flags = 0x0202;
  pc_int(0x16, r);
  return r;
}

TEST(PcKeyboard, RingHoldsFifteenKeysThenDropsWithBell) {
  ScriptedHost host;
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(pc_kbd_room());
    EXPECT_TRUE(pc_kbd_push(static_cast<uint16_t>(0x1E61 + i)));
  }
  EXPECT_FALSE(pc_kbd_room());
  EXPECT_EQ(pc_kbd_count(), 15);
  EXPECT_FALSE(pc_kbd_push(KW_ENTER));
  EXPECT_EQ(host.bells(), 1);
  EXPECT_EQ(pc_kbd_count(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(int16(0x00).ax, 0x1E61 + i);
  EXPECT_EQ(pc_kbd_count(), 0);
}

TEST(PcKeyboard, RingWrapsAroundItsEnd) {
  ScriptedHost host;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(pc_kbd_push(static_cast<uint16_t>(0x100 + i)));
    ASSERT_TRUE(pc_kbd_push(static_cast<uint16_t>(0x200 + i)));
    EXPECT_EQ(int16(0x00).ax, 0x100 + i);
    EXPECT_EQ(int16(0x00).ax, 0x200 + i);
  }
  const uint16_t head = pc_peekw(BDA_SEG, BDA_KBD_HEAD);
  EXPECT_GE(head, 0x1E);
  EXPECT_LT(head, 0x3E);
}

// Each key keeps its paste mark through the ring, wrapping included; a new PC forgets them.
TEST(PcKeyboard, ReadingAKeyGivesItsPasteMark) {
  {
    ScriptedHost host;
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(pc_kbd_push(static_cast<uint16_t>(0x100 + i), static_cast<uint8_t>(i % 3)));
      ASSERT_TRUE(pc_kbd_push(0x200));
      int16(0x00);
      EXPECT_EQ(pc_kbd_last_paste(), i % 3);
      int16(0x00);
      EXPECT_EQ(pc_kbd_last_paste(), 0);
    }
    pc_kbd_push(0x300, 7);
    int16(0x00);
  }
  ScriptedHost fresh;
  EXPECT_EQ(pc_kbd_last_paste(), 0);
}

// The host's request to leave: whatever the ring held (full, or wrapped round its end), Esc
// alone comes next, as a key typed; the mark stays until the next reset.
TEST(PcKeyboard, ARequestToLeaveLeavesEscAloneInTheRingAndStaysMarked) {
  for (int held : {0, 15, 9}) {
    SCOPED_TRACE(held);
    ScriptedHost host;
    if (held == 9) {  // head and tail past the ring's end
      for (int i = 0; i < 12; ++i) pc_kbd_push(KW_ENTER);
      for (int i = 0; i < 12; ++i) int16(0x00);
    }
    for (int i = 0; i < held; ++i) pc_kbd_push(static_cast<uint16_t>(0x1E61 + i), 3);
    EXPECT_FALSE(pc_kbd_leave_requested());
    pc_kbd_request_leave();
    EXPECT_TRUE(pc_kbd_leave_requested());
    EXPECT_EQ(host.bells(), 0);
    ASSERT_EQ(pc_kbd_count(), 1);
    EXPECT_EQ(int16(0x00).ax, KW_ESC);
    EXPECT_EQ(pc_kbd_last_paste(), 0);
    EXPECT_TRUE(pc_kbd_leave_requested());
    pc_reset(Adapter::VGA, 3);
    EXPECT_FALSE(pc_kbd_leave_requested());
  }
}

TEST(PcKeyboard, KeyAvailableLeavesTheKey) {
  ScriptedHost host;
  EXPECT_TRUE(int16(0x01).zf());
  pc_kbd_push(KW_ESC);
  const Regs r = int16(0x01);
  EXPECT_FALSE(r.zf());
  EXPECT_EQ(r.ax, KW_ESC);
  EXPECT_EQ(pc_kbd_count(), 1);
}

TEST(PcKeyboard, ReadKeySetsZeroFlagWhenRingEndsEmpty) {
  ScriptedHost host;
  pc_kbd_push(KW_UP);
  pc_kbd_push(KW_DOWN);
  const Regs first = int16(0x00);
  EXPECT_EQ(first.ax, KW_UP);
  EXPECT_FALSE(first.zf());
  const Regs second = int16(0x00);
  EXPECT_EQ(second.ax, KW_DOWN);
  EXPECT_TRUE(second.zf());
}

TEST(PcKeyboard, BioskeyGivesFfffForZeroWordWithMoreWaiting) {
  ScriptedHost host;
  pc_kbd_push(KW_CTRL_BREAK);
  EXPECT_EQ(pc_bioskey(0), 0x0000);
  pc_kbd_push(KW_CTRL_BREAK);
  pc_kbd_push(KW_ENTER);
  EXPECT_EQ(pc_bioskey(0), 0xFFFF);
  EXPECT_EQ(pc_bioskey(0), KW_ENTER);
}

TEST(PcKeyboard, Int86CopiesFlagsBack) {
  ScriptedHost host;
  Regs r;
  r.ax = 0x0100;
  r.flags = 0x0202;
  pc_int86(0x16, r);
  EXPECT_TRUE(r.zf());
  EXPECT_EQ(r.flags & FLAG_IF, FLAG_IF);
  pc_kbd_push(KW_TAB);
  pc_int86(0x16, r);
  EXPECT_FALSE(r.zf());
  EXPECT_EQ(r.ax, KW_TAB);
}

TEST(PcKeyboard, ReadKeyWaitsThroughTheHost) {
  ScriptedHost host;
  host.key(KW_PGDN);
  uint16_t got = 0;
  const auto out = host.run([&] { got = pc_bioskey(0); });
  EXPECT_FALSE(out.stalled);
  EXPECT_EQ(got, KW_PGDN);
  EXPECT_EQ(host.waits(), 1);
}

TEST(PcKeyboard, IdleCallPassesTheChosenWait) {
  // A host that records the wait kinds it was asked for.
  struct Recorder : PcHost {
    std::vector<PcWait> waits;
    void idle(PcWait w) override { waits.push_back(w); }
    void bell() override {}
    [[noreturn]] void exit_program(int) override { std::abort(); }
  };
  ScriptedHost host;
  Recorder rec;
  pc_set_host(&rec);
  Regs r;
  pc_int(0x28, r);
  pc_set_idle_wait(PcWait::OneTick);
  pc_int(0x28, r);
  pc_set_host(&host);
  ASSERT_EQ(rec.waits.size(), 2u);
  EXPECT_EQ(rec.waits[0], PcWait::UntilInput);
  EXPECT_EQ(rec.waits[1], PcWait::OneTick);
}

}  // namespace
