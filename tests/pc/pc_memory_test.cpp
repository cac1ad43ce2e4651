// Memory addressing and the power-on state of the emulated PC per adapter and mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/pc.h"
#include "support/scripted_host.h"

namespace {

TEST(PcMemory, AddressesWrapAtOneMebibyte) {
  ScriptedHost host;
  EXPECT_EQ(pc_linear(0xFFFF, 0x0010), 0u);
  EXPECT_EQ(pc_linear(0xFFFF, 0xFFFF), 0x0FFEFu);
  pc_pokeb(0xFFFF, 0x0010, 0x5A);
  EXPECT_EQ(pc_peekb(0x0000, 0x0000), 0x5A);
  EXPECT_EQ(pc_memory()[0], 0x5A);
}

TEST(PcMemory, WordHighByteWrapsWithinItsSegment) {
  ScriptedHost host;
  pc_pokew(0x1000, 0xFFFF, 0xABCD);
  EXPECT_EQ(pc_peekb(0x1000, 0xFFFF), 0xCD);
  EXPECT_EQ(pc_peekb(0x1000, 0x0000), 0xAB);
  EXPECT_EQ(pc_peekb(0x2000, 0x0000), 0x00);  // the next physical byte is untouched
  EXPECT_EQ(pc_peekw(0x1000, 0xFFFF), 0xABCD);
}

// A run of cells lands as pc_pokew would put them one by one: inside a segment, wrapping at
// the segment's end, and at the end of the 1 MiB.
TEST(PcMemory, StoredCellsAreThoseOfWordPokes) {
  struct Case {
    uint16_t segment, offset;
  };
  const Case cases[] = {{0x5000, 0x0000}, {0x5000, 0xFFFA}, {0x5000, 0xFFFB}, {0xFFFF, 0x000A}};
  const char text[] = "cells!";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.segment << ":" << c.offset);
    std::vector<uint8_t> by_words;
    {
      ScriptedHost host;
      for (uint16_t i = 0; i < 6; ++i) {
        pc_pokew(c.segment, static_cast<uint16_t>(c.offset + 2 * i),
                 static_cast<uint16_t>(0x4F00 | static_cast<uint8_t>(text[i])));
      }
      by_words.assign(pc_memory(), pc_memory() + PC_MEMORY_SIZE);
    }
    ScriptedHost host;
    pc_store_cells(c.segment, c.offset, text, 6, 0x4F);
    EXPECT_TRUE(std::equal(by_words.begin(), by_words.end(), pc_memory()));
    // The reset clears what the run wrote (the top of the 1 MiB holds the BIOS's own bytes).
    if (c.segment == 0x5000) {
      pc_reset(Adapter::VGA, 3);
      EXPECT_EQ(pc_peekw(c.segment, c.offset), 0u);
      EXPECT_EQ(pc_peekw(c.segment, static_cast<uint16_t>(c.offset + 10)), 0u);
    }
  }
}

TEST(PcMemory, ResetClearsMemoryAndKeepsHost) {
  ScriptedHost host;
  pc_pokeb(0x5000, 0, 0x77);
  pc_reset(Adapter::CGA, 3);
  EXPECT_EQ(pc_peekb(0x5000, 0), 0);
  EXPECT_EQ(pc_host(), &host);
  EXPECT_EQ(pc_adapter(), Adapter::CGA);
}

// What a booted PC leaves in the data area, per adapter and requested mode.
struct BootCase {
  Adapter adapter;
  uint8_t requested;
  uint8_t mode;         // 49h
  uint16_t columns;     // 4Ah
  uint16_t page_size;   // 4Ch
  uint16_t shape;       // 60h
  uint16_t crtc_base;   // 63h
  uint16_t video_bits;  // equipment bits 4-5
  uint8_t rows_minus1;  // 84h
  uint16_t height;      // 85h
  uint8_t ega_control;  // 87h
};

class PcBoot : public ::testing::TestWithParam<BootCase> {};

TEST_P(PcBoot, DataAreaAsTheBiosLeavesIt) {
  const BootCase& c = GetParam();
  ScriptedHost host(c.adapter, c.requested);
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_VIDEO_MODE), c.mode);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_COLUMNS), c.columns);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_PAGE_SIZE), c.page_size);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_PAGE_OFFSET), 0);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_CURSOR_SHAPE), c.shape);
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE), 0);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_CRTC_BASE), c.crtc_base);
  EXPECT_EQ((pc_peekw(BDA_SEG, BDA_EQUIPMENT) >> 4) & 3, c.video_bits);
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_ROWS), c.rows_minus1);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_CHAR_HEIGHT), c.height);
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_EGA_CONTROL), c.ega_control);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_KBD_HEAD), 0x1E);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_KBD_TAIL), 0x1E);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_KBD_START), 0x1E);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_KBD_END), 0x3E);

  const PcScreen s = pc_screen();
  EXPECT_EQ(s.mode, c.mode);
  EXPECT_EQ(s.columns, c.columns);
  EXPECT_EQ(s.rows, 25);
  EXPECT_EQ(s.base, c.mode == 7 ? 0xB0000u : 0xB8000u);
  EXPECT_TRUE(s.cursor_visible);
  EXPECT_EQ(pc_screen_cell(s, c.columns - 1, 24), 0x0720);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Adapters, PcBoot, ::testing::Values(
    //        adapter       req mode cols  page    shape   crtc   eq rows h     87h
    BootCase{Adapter::MDA, 7,  7,   80, 0x1000, 0x0B0C, 0x3B4, 3, 0,   0,    0x00},
    BootCase{Adapter::MDA, 3,  7,   80, 0x1000, 0x0B0C, 0x3B4, 3, 0,   0,    0x00},
    BootCase{Adapter::CGA, 0,  0,   40, 0x0800, 0x0607, 0x3D4, 1, 0,   0,    0x00},
    BootCase{Adapter::CGA, 3,  3,   80, 0x1000, 0x0607, 0x3D4, 2, 0,   0,    0x00},
    BootCase{Adapter::CGA, 7,  3,   80, 0x1000, 0x0607, 0x3D4, 2, 0,   0,    0x00},
    BootCase{Adapter::EGA, 2,  2,   80, 0x1000, 0x0607, 0x3D4, 2, 24,  0x0E, 0x60},
    BootCase{Adapter::EGA, 7,  7,   80, 0x1000, 0x0B0C, 0x3B4, 3, 24,  0x0E, 0x62},
    BootCase{Adapter::VGA, 1,  1,   40, 0x0800, 0x0607, 0x3D4, 1, 24,  0x10, 0x60},
    BootCase{Adapter::VGA, 3,  3,   80, 0x1000, 0x0607, 0x3D4, 2, 24,  0x10, 0x60},
    BootCase{Adapter::VGA, 7,  7,   80, 0x1000, 0x0B0C, 0x3B4, 3, 24,  0x10, 0x62},
    BootCase{Adapter::VGA, 5,  3,   80, 0x1000, 0x0607, 0x3D4, 2, 24,  0x10, 0x60}));
// clang-format on

}  // namespace
