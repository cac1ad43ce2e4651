// The I/O ports of the emulated display adapter.
//
// The CRT controller answers at the index/data pair named by the data area's CRTC base (3B4h/
// 3B5h in mode 7, 3D4h/3D5h otherwise) and the status register at base + 6 (3BAh or 3DAh).
// The controller's registers are write-only on the real adapters, so they are kept here, not in
// memory; reading the status register toggles its retrace bits (3 and 0), so a program that
// waits for retrace always sees it come. Ports of an absent adapter read FFh.
#include "pc/pc.h"
#include "pc/pc_private.h"

namespace {

struct PortState {
  uint8_t status = 0;      // last status value read: bits 3 and 0 toggle on every read
  uint8_t crtc_index = 0;  // register selected through the index port
  uint8_t crtc[256] = {};  // value last written to each register
};

PortState port_state;

// The CRT controller index port of the current mode.
uint16_t crtc_base() {
  return pc_peekw(BDA_SEG, BDA_CRTC_BASE);
}

}  // namespace

// Reads a port: the status register toggles; the CRTC data port gives the selected register.
uint8_t pc_inb(uint16_t port) {
  const uint16_t base = crtc_base();
  if (port == base + 6) {
    port_state.status ^= 0x09;
    return port_state.status;
  }
  if (port == base) return port_state.crtc_index;
  if (port == base + 1) return port_state.crtc[port_state.crtc_index];
  return 0xFF;
}

// Writes a port: the CRTC index selects a register, the data port sets it.
void pc_outb(uint16_t port, uint8_t value) {
  const uint16_t base = crtc_base();
  if (port == base) {
    port_state.crtc_index = value;
  } else if (port == base + 1) {
    port_state.crtc[port_state.crtc_index] = value;
  }
}

// A word output: the low byte to port, the high byte to port + 1.
void pc_outw(uint16_t port, uint16_t value) {
  pc_outb(port, static_cast<uint8_t>(value));
  pc_outb(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

// The value last written to a CRT controller register.
uint8_t pc_crtc_register(uint8_t index) {
  return port_state.crtc[index];
}

// Power-on state: nothing selected, every register zero.
void pc_ports_reset() {
  port_state = PortState{};
}

// Sets a register as the BIOS does when it programs the controller.
void pc_ports_crtc_store(uint8_t index, uint8_t value) {
  port_state.crtc[index] = value;
}
