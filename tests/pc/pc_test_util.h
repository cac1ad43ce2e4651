// Small helpers shared by the emulated PC's tests: raising INT 10h with chosen registers and
// reading cells of the active page by 0-based position.
#pragma once

#include <cstdint>

#include "pc/pc.h"

// Raises INT 10h with these registers and returns them as the BIOS left them.
inline Regs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  pc_int(0x10, r);
  return r;
}

// The cell word at a 0-based column and row of the active page.
inline uint16_t cell(int col, int row) {
  return pc_screen_cell(pc_screen(), col, row);
}

// Stores a cell word at a 0-based column and row of the active page.
inline void put_cell(int col, int row, uint16_t value) {
  const PcScreen s = pc_screen();
  const uint32_t at = s.base + static_cast<uint32_t>((row * s.columns + col) * 2);
  pc_pokew(static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 0xF), value);
}
