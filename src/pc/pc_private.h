// Services shared between the files of the emulated PC and private to them: the interrupt
// dispatchers, the video geometry that several services read from the data area, and the
// resets that pc_reset runs in each file.
#pragma once

#include <cstdint>

#include "pc/pc.h"

// ---- pc_memory.cpp ----------------------------------------------------------------------------

// True when the adapter keeps the EGA/VGA fields of the data area (84h-89h).
bool pc_adapter_is_ega_class();
// The text video segment of the current mode: B000h for mode 7, B800h otherwise.
uint16_t pc_video_segment();
// Screen rows as the data area gives them: 84h + 1 on EGA/VGA, 25 otherwise.
int pc_video_rows();
// Screen columns from the data area.
int pc_video_columns();
// Stores value in count words from seg:off on, each word's bytes as pc_pokew stores them.
void pc_fill_words(uint16_t segment, uint16_t offset, uint32_t count, uint16_t value);
// The count bytes from seg:off on, to read and write in place, marked written; null when they
// would wrap the segment or the 1 MiB.
uint8_t* pc_write_span(uint16_t segment, uint16_t offset, uint32_t count);

// ---- pc_int10.cpp -----------------------------------------------------------------------------

// The BIOS video service: one call of INT 10h.
void pc_int10(Regs& r);
// The mode a mode request gives on this adapter: the mode itself when the adapter has it,
// otherwise the adapter's default (7 on an MDA, 3 on the others).
uint8_t pc_int10_effective_mode(uint8_t mode);

// ---- pc_int16.cpp -----------------------------------------------------------------------------

// The BIOS keyboard service: one call of INT 16h.
void pc_int16(Regs& r);
// Forgets the paste marks of the ring's keys.
void pc_kbd_reset();

// ---- pc_ports.cpp -----------------------------------------------------------------------------

// Puts the status toggle and the CRT controller registers into their power-on state.
void pc_ports_reset();
// Sets a CRT controller register as the BIOS does when it programs the adapter.
void pc_ports_crtc_store(uint8_t index, uint8_t value);

// ---- pc_host.cpp ------------------------------------------------------------------------------

// Clears the interrupt log, switches logging off and sets the idle wait to UntilInput.
void pc_host_reset();
