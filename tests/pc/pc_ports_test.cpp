// The display adapter's ports: the retrace status toggle and the CRT controller registers.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "pc_test_util.h"
#include "support/scripted_host.h"

namespace {

// Reads a status port until bit 3 shows; the number of reads, or -1 past 10.
int reads_until_retrace(uint16_t port) {
  for (int n = 1; n <= 10; ++n)
    if (pc_inb(port) & 0x08) return n;
  return -1;
}

TEST(PcPorts, StatusToggleEndsEveryRetraceWait) {
  ScriptedHost host(Adapter::CGA, 3);
  const uint8_t a = pc_inb(0x3DA);
  const uint8_t b = pc_inb(0x3DA);
  EXPECT_EQ(a ^ b, 0x09);
  for (int i = 0; i < 5; ++i) EXPECT_NE(reads_until_retrace(0x3DA), -1);
}

TEST(PcPorts, MonochromeStatusAndMissingColourPort) {
  ScriptedHost host(Adapter::MDA, 7);
  EXPECT_EQ(pc_inb(0x3DA), 0xFF);
  EXPECT_EQ(pc_inb(0x3BA) ^ pc_inb(0x3BA), 0x09);
}

TEST(PcPorts, WordOutputSetsIndexAndData) {
  ScriptedHost host(Adapter::VGA, 3);
  EXPECT_EQ(pc_crtc_register(0x14), 0x1F);  // the mode set programs the underline row
  pc_outw(0x3D4, 0x0714);
  EXPECT_EQ(pc_crtc_register(0x14), 0x07);
  pc_outb(0x3D4, 0x0A);
  pc_outb(0x3D5, 0x20);
  EXPECT_EQ(pc_crtc_register(0x0A), 0x20);
  EXPECT_EQ(pc_inb(0x3D5), 0x20);
}

TEST(PcPorts, ControllerAnswersAtTheModesBase) {
  ScriptedHost host(Adapter::MDA, 7);
  pc_outw(0x3D4, 0x0714);  // no colour controller on an MDA
  EXPECT_EQ(pc_crtc_register(0x14), 0x00);
  pc_outw(0x3B4, 0x0714);
  EXPECT_EQ(pc_crtc_register(0x14), 0x07);
}

}  // namespace
