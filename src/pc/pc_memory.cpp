// Real-mode memory of the emulated PC and its power-on state.
//
// The memory is one 1 MiB byte image; seg:off addresses byte seg * 16 + off, wrapped at 1 MiB
// like an 8086. Words are little-endian and their second byte sits at offset + 1 within the
// same segment, so a word at offset FFFFh takes its high byte from offset 0000h. Everything the
// BIOS knows about the screen and the keyboard lives in the data area at 0040:0000; only the
// kind of display adapter is kept outside memory, since a real PC has it in hardware.
#include <cstring>

#include "pc/pc.h"
#include "pc/pc_private.h"

namespace {

constexpr uint32_t PAGE_SHIFT = 12;

struct MemoryState {
  uint8_t bytes[PC_MEMORY_SIZE] = {};
  // Every reset sets it. Zero, like every other member, so that the record (and with it the
  // megabyte of memory) is left to .bss instead of being carried in the executable.
  Adapter adapter{};
  // Pages of 4 KiB that may hold a non-zero byte: a reset clears only those, so untouched
  // memory is never brought in and a reset costs what the last run wrote.
  bool dirty[PC_MEMORY_SIZE >> PAGE_SHIFT] = {};
};

MemoryState mem_state;

}  // namespace

// ---- memory ---------------------------------------------------------------------------------

// The physical address of seg:off, wrapped at 1 MiB.
uint32_t pc_linear(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) & (PC_MEMORY_SIZE - 1);
}

// Reads one byte.
uint8_t pc_peekb(uint16_t segment, uint16_t offset) {
  return mem_state.bytes[pc_linear(segment, offset)];
}

// Reads one little-endian word, the high byte at offset + 1 in the same segment.
uint16_t pc_peekw(uint16_t segment, uint16_t offset) {
  const uint8_t lo = pc_peekb(segment, offset);
  const uint8_t hi = pc_peekb(segment, static_cast<uint16_t>(offset + 1));
  return static_cast<uint16_t>(lo | (hi << 8));
}

// Writes one byte.
void pc_pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t at = pc_linear(segment, offset);
  mem_state.bytes[at] = value;
  mem_state.dirty[at >> PAGE_SHIFT] = true;
}

// Writes one little-endian word, the high byte at offset + 1 in the same segment.
void pc_pokew(uint16_t segment, uint16_t offset, uint16_t value) {
  pc_pokeb(segment, offset, static_cast<uint8_t>(value));
  pc_pokeb(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

// Stores value in count words from seg:off on, offsets wrapping within the segment; one pass
// over the image instead of a call per byte (a mode set blanks all video memory).
void pc_fill_words(uint16_t segment, uint16_t offset, uint32_t count, uint16_t value) {
  if (count == 0) return;
  const auto lo = static_cast<uint8_t>(value);
  const auto hi = static_cast<uint8_t>(value >> 8);
  const uint32_t start = pc_linear(segment, offset);
  if (count <= (0x10000u - offset) / 2 && start + 2 * count <= PC_MEMORY_SIZE) {
    // The common case: one run of memory that wraps neither the segment nor the 1 MiB.
    uint8_t* cell = mem_state.bytes + start;
    for (uint32_t i = 0; i < count; ++i, cell += 2) cell[0] = lo, cell[1] = hi;
    const uint32_t last = (start + 2 * count - 1) >> PAGE_SHIFT;
    for (uint32_t page = start >> PAGE_SHIFT; page <= last; ++page) mem_state.dirty[page] = true;
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const auto at = static_cast<uint16_t>(offset + 2 * i);
    pc_pokeb(segment, at, lo);
    pc_pokeb(segment, static_cast<uint16_t>(at + 1), hi);
  }
}

// The bytes from seg:off on for writing, count of them, the pages they lie on marked written;
// null when the run would wrap the segment or the 1 MiB (the caller then goes byte by byte).
uint8_t* pc_write_span(uint16_t segment, uint16_t offset, uint32_t count) {
  const uint32_t start = pc_linear(segment, offset);
  if (count == 0 || count > 0x10000u - offset || start + count > PC_MEMORY_SIZE) return nullptr;
  const uint32_t last = (start + count - 1) >> PAGE_SHIFT;
  for (uint32_t page = start >> PAGE_SHIFT; page <= last; ++page) mem_state.dirty[page] = true;
  return mem_state.bytes + start;
}

// Stores count cells from seg:off on, each a character of text in attribute attr, offsets
// wrapping within the segment; one pass over the image for a run of text.
void pc_store_cells(uint16_t segment, uint16_t offset, const char* text, uint32_t count,
                    uint8_t attr) {
  if (count == 0) return;
  const uint32_t start = pc_linear(segment, offset);
  if (count <= (0x10000u - offset) / 2 && start + 2 * count <= PC_MEMORY_SIZE) {
    uint8_t* cell = mem_state.bytes + start;
    for (uint32_t i = 0; i < count; ++i, cell += 2) {
      cell[0] = static_cast<uint8_t>(text[i]);
      cell[1] = attr;
    }
    const uint32_t last = (start + 2 * count - 1) >> PAGE_SHIFT;
    for (uint32_t page = start >> PAGE_SHIFT; page <= last; ++page) mem_state.dirty[page] = true;
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    pc_pokew(segment, static_cast<uint16_t>(offset + 2 * i),
             static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(text[i])));
  }
}

// The whole memory image, read-only.
const uint8_t* pc_memory() {
  return mem_state.bytes;
}

// ---- display adapters and power-on state -----------------------------------------------------

// Zeroes memory, fills the data area as the power-on self test leaves it, then sets the mode.
void pc_reset(Adapter adapter, uint8_t mode) {
  for (uint32_t page = 0; page < (PC_MEMORY_SIZE >> PAGE_SHIFT); ++page) {
    if (!mem_state.dirty[page]) continue;
    std::memset(mem_state.bytes + (page << PAGE_SHIFT), 0, 1u << PAGE_SHIFT);
    mem_state.dirty[page] = false;
  }
  mem_state.adapter = adapter;
  pc_ports_reset();
  pc_host_reset();
  pc_kbd_reset();

  const uint8_t boot_mode = pc_int10_effective_mode(mode);
  // Equipment word: one diskette drive (bit 0); initial video in bits 4-5 as the monitor
  // switches say: 11b monochrome, 10b colour 80 columns, 01b colour 40 columns.
  const uint16_t video_bits = boot_mode == 7 ? 3 : boot_mode <= 1 ? 1 : 2;
  pc_pokew(BDA_SEG, BDA_EQUIPMENT, static_cast<uint16_t>(0x0001 | (video_bits << 4)));
  pc_pokew(BDA_SEG, BDA_KBD_HEAD, BDA_KBD_BUFFER);
  pc_pokew(BDA_SEG, BDA_KBD_TAIL, BDA_KBD_BUFFER);
  pc_pokew(BDA_SEG, BDA_KBD_START, BDA_KBD_BUFFER);
  pc_pokew(BDA_SEG, BDA_KBD_END, BDA_KBD_BUFFER_END);
  pc_pokew(BDA_SEG, BDA_CRTC_BASE, boot_mode == 7 ? 0x3B4 : 0x3D4);

  Regs r;
  r.ax = boot_mode;  // AH = 00h: set mode
  pc_int10(r);
  pc_log_clear();
}

// The adapter chosen by the last reset.
Adapter pc_adapter() {
  return mem_state.adapter;
}

// True for EGA and VGA, which keep the rows, font height and control fields of the data area.
bool pc_adapter_is_ega_class() {
  return mem_state.adapter == Adapter::EGA || mem_state.adapter == Adapter::VGA;
}

// B000h for mode 7, B800h for the colour text modes.
uint16_t pc_video_segment() {
  return pc_peekb(BDA_SEG, BDA_VIDEO_MODE) == 7 ? VIDEO_SEG_MONO : VIDEO_SEG_COLOUR;
}

// 84h + 1 on EGA/VGA, 25 on MDA/CGA.
int pc_video_rows() {
  return pc_adapter_is_ega_class() ? pc_peekb(BDA_SEG, BDA_ROWS) + 1 : 25;
}

// The column count of word 4Ah.
int pc_video_columns() {
  return pc_peekw(BDA_SEG, BDA_COLUMNS);
}

// ---- the visible screen -----------------------------------------------------------------------

// The active page, its size and its cursor as the data area describes them.
PcScreen pc_screen() {
  PcScreen s;
  s.mode = pc_peekb(BDA_SEG, BDA_VIDEO_MODE);
  s.columns = pc_video_columns();
  s.rows = pc_video_rows();
  s.base = (static_cast<uint32_t>(pc_video_segment()) * 16 + pc_peekw(BDA_SEG, BDA_PAGE_OFFSET)) &
           (PC_MEMORY_SIZE - 1);
  const uint8_t page = pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE) & 7;
  const uint16_t pos = pc_peekw(BDA_SEG, static_cast<uint16_t>(BDA_CURSOR_POS + 2 * page));
  s.cursor_col = pos & 0xFF;
  s.cursor_row = pos >> 8;
  s.cursor_visible = (pc_peekw(BDA_SEG, BDA_CURSOR_SHAPE) & 0x2000) == 0;
  return s;
}

// One cell of the active page, read with wrapping at 1 MiB.
uint16_t pc_screen_cell(const PcScreen& screen, int col, int row) {
  const uint32_t at = screen.base + static_cast<uint32_t>((row * screen.columns + col) * 2);
  const uint8_t lo = mem_state.bytes[at & (PC_MEMORY_SIZE - 1)];
  const uint8_t hi = mem_state.bytes[(at + 1) & (PC_MEMORY_SIZE - 1)];
  return static_cast<uint16_t>(lo | (hi << 8));
}
